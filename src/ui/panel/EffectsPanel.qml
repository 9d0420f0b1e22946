pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora.Ui
import Velmora.Panel

// The compact editor of one source's effects: an accordion of five sections,
// two switch rows and, while any effect is set, the reset button. The
// behaviour is the EffectsPanelModel's.
ColumnLayout {
    id: panel

    required property EffectsPanelModel fx

    spacing: 0

    component Hairline: Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        implicitHeight: 1
        color: Theme.ink15
    }

    component Segmented: Row {
        id: segmented
        property string section
        property list<string> labels
        property int selection: -1
        signal chosen(int index)
        spacing: 4
        Repeater {
            model: segmented.labels
            delegate: Rectangle {
                id: segment
                required property int index
                required property string modelData
                objectName: "fxSegment_" + segmented.section + "_" + index
                readonly property bool selected: index === segmented.selection
                implicitWidth: segmentLabel.implicitWidth + 16
                implicitHeight: segmentLabel.implicitHeight + 6
                radius: 7
                color: selected ? Theme.shore : Theme.paper
                border.color: selected ? Theme.ink : Theme.ink40
                border.width: selected ? 1.5 : 1
                Text {
                    id: segmentLabel
                    anchors.centerIn: parent
                    text: segment.modelData
                    font: Theme.textFont(10.5, Font.Bold)
                    color: Theme.ink
                }
                TapHandler { onTapped: segmented.chosen(segment.index) }
            }
        }
    }

    component Section: ColumnLayout {
        id: section
        property string sectionId
        property string title
        property string summary
        default property alias content: body.data
        readonly property bool open: panel.fx.expanded === sectionId
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        Layout.topMargin: 6
        Layout.bottomMargin: 6
        spacing: 0

        Item {
            objectName: "fxSection_" + section.sectionId
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight
            RowLayout {
                id: header
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 6
                SymbolIcon {
                    objectName: "fxChevron_" + section.sectionId
                    Layout.preferredWidth: 8
                    name: "chevron.right"
                    size: 8
                    weight: Font.Bold
                    color: Theme.ink60
                    rotation: section.open ? 90 : 0
                    Behavior on rotation { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
                }
                Text {
                    text: section.title
                    font: Theme.textFont(11.5, Font.Bold)
                    color: section.open ? Theme.ocean : Theme.ink
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "fxSummary_" + section.sectionId
                    visible: !section.open
                    text: section.summary
                    font: Theme.monoFont(10.5, Font.DemiBold)
                    color: Theme.ink60
                }
            }
            TapHandler { onTapped: panel.fx.toggleSection(section.sectionId) }
        }
        // Opens and closes with a short ease-out, the body clipped meanwhile.
        // The gap under the header is part of the body, so that it comes
        // and goes with it instead of at the ends of the animation.
        Item {
            objectName: "fxBody_" + section.sectionId
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.preferredHeight: section.open ? body.y + body.implicitHeight : 0
            Behavior on Layout.preferredHeight {
                NumberAnimation { duration: 150; easing.type: Easing.OutQuad }
            }
            visible: section.open || Layout.preferredHeight > 0
            clip: true
            ColumnLayout {
                id: body
                y: 6
                width: parent.width
                spacing: 8
            }
        }
    }

    component SwitchRow: RowLayout {
        id: switchRow
        property string name
        property string title
        property bool on
        signal toggled(bool requested)
        Layout.fillWidth: true
        Layout.leftMargin: 8 + 14
        Layout.rightMargin: 8
        Layout.topMargin: 6
        Layout.bottomMargin: 6
        spacing: 6
        Text {
            text: switchRow.title
            font: Theme.textFont(11.5, Font.Bold)
            color: switchRow.on ? Theme.ocean : Theme.ink
        }
        Item { Layout.fillWidth: true }
        GumSwitchStyle {
            objectName: "fxSwitch_" + switchRow.name
            implicitWidth: 34
            implicitHeight: 20
            checked: switchRow.on
            onToggled: requested => switchRow.toggled(requested)
        }
    }

    Section {
        sectionId: "lowcut"
        title: qsTr("Coupe-bas")
        summary: panel.fx.lowcutSummary
        Segmented {
            section: "lowcut"
            labels: panel.fx.lowcutLabels
            selection: panel.fx.lowcut
            onChosen: index => panel.fx.lowcut = index
        }
    }
    Hairline {}
    Section {
        sectionId: "tilt"
        title: qsTr("Tonalité")
        summary: panel.fx.tiltSummary
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            SymbolIcon { name: "moon.fill"; size: 10; color: Theme.ink60 }
            BipolarSlider {
                objectName: "fxTiltSlider"
                Layout.fillWidth: true
                range: 1
                thumbSize: 14
                value: panel.fx.tilt
                onEdited: value => panel.fx.tilt = value
            }
            SymbolIcon { name: "sun.max.fill"; size: 11; color: Theme.ink60 }
        }
    }
    Hairline {}
    Section {
        sectionId: "comp"
        title: "Compression"
        summary: panel.fx.compSummary
        Segmented {
            section: "comp"
            labels: panel.fx.compLabels
            selection: panel.fx.comp
            onChosen: index => panel.fx.comp = index
        }
    }
    Hairline {}
    Section {
        sectionId: "reverb"
        title: qsTr("Réverbération")
        summary: panel.fx.reverbSummary
        Segmented {
            section: "reverb"
            labels: panel.fx.reverbLabels
            selection: panel.fx.reverbChar
            onChosen: index => panel.fx.reverbChar = index
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            FaderSlider {
                objectName: "fxReverbMix"
                Layout.fillWidth: true
                thumbSize: 16
                position: panel.fx.reverbMix
                onMoved: position => panel.fx.reverbMix = position
                onResetRequested: panel.fx.reverbMix = 0
            }
            Text {
                Layout.preferredWidth: 40
                horizontalAlignment: Text.AlignRight
                text: panel.fx.reverbMixLabel
                font: Theme.monoFont(10.5, Font.DemiBold)
                color: Theme.ink60
            }
        }
    }
    Hairline {}
    SwitchRow {
        name: "plosive"
        title: qsTr("Anti-plosives")
        on: panel.fx.plosive
        onToggled: requested => panel.fx.plosive = requested
    }
    Hairline {}
    SwitchRow {
        name: "denoise"
        title: qsTr("Réduction de bruit")
        on: panel.fx.denoise
        onToggled: requested => panel.fx.denoise = requested
    }
    Hairline {}
    Section {
        sectionId: "gain"
        title: "Gain"
        summary: panel.fx.gainSummary
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Text {
                text: "Auto"
                font: Theme.textFont(11.5, Font.DemiBold)
                color: Theme.ink
            }
            GumSwitchStyle {
                objectName: "fxSwitch_autoGain"
                implicitWidth: 34
                implicitHeight: 20
                checked: panel.fx.autoGain
                onToggled: requested => panel.fx.autoGain = requested
            }
            BipolarSlider {
                objectName: "fxGainSlider"
                visible: !panel.fx.autoGain
                Layout.fillWidth: true
                range: 12
                thumbSize: 14
                value: panel.fx.manualDB
                onEdited: value => panel.fx.manualDB = value
            }
            Text {
                visible: !panel.fx.autoGain
                Layout.preferredWidth: 44
                horizontalAlignment: Text.AlignRight
                text: panel.fx.manualDBLabel
                font: Theme.monoFont(10.5, Font.DemiBold)
                color: Theme.ink60
            }
            Item { visible: panel.fx.autoGain; Layout.fillWidth: true }
        }
    }
    // The reset row appears and goes with a short ease-out, clipped meanwhile.
    Item {
        id: resetRow
        objectName: "fxResetRow"
        Layout.fillWidth: true
        Layout.preferredHeight: panel.fx.showReset ? resetColumn.implicitHeight : 0
        opacity: panel.fx.showReset ? 1 : 0
        visible: Layout.preferredHeight > 0
        clip: true
        Behavior on Layout.preferredHeight {
            NumberAnimation { duration: 150; easing.type: Easing.OutQuad }
        }
        Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }

        ColumnLayout {
            id: resetColumn
            width: parent.width
            spacing: 0
            Hairline { }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                Layout.topMargin: 6
                Layout.bottomMargin: 6
                Item { Layout.fillWidth: true }
                Rectangle {
                    objectName: "fxReset"
                    implicitWidth: resetContent.implicitWidth + 16
                    implicitHeight: resetContent.implicitHeight + 6
                    radius: height / 2
                    color: Theme.shore
                    border.color: Theme.ink
                    border.width: 1.5
                    Row {
                        id: resetContent
                        anchors.centerIn: parent
                        spacing: 4
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "arrow.uturn.backward"
                            size: 9
                            weight: Font.Bold
                            color: Theme.ink
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Rétablir")
                            font: Theme.textFont(11, Font.Bold)
                            color: Theme.ink
                        }
                    }
                    TapHandler { onTapped: panel.fx.reset() }
                }
            }
        }
    }
}
