import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import Velmora.Ui
import Velmora.Panel

// The main panel, 300 wide: header with the engine switch, waveform, preset
// row, the sources section, and the two output volumes. The behaviour is
// the MainPanelModel's.
Rectangle {
    id: root

    required property MainPanelModel panel
    // False gives the variant with its own settings and quit rows.
    property bool isWindow: true
    signal openSettings()
    signal quit()

    // The tallest the window may be (the screen's available height): past it
    // the sources section scrolls, the header and both volume rows stay.
    property real maximumHeight: Infinity

    width: 300
    implicitHeight: top.implicitHeight + sourcesView.height + bottom.implicitHeight
    color: Theme.paper

    // Every time the window shows the panel, not only the first: the source
    // lists are read again (the preset store restores once per run itself).
    readonly property bool shown: Window.visibility !== Window.Hidden
    onShownChanged: if (shown) panel.appeared()

    ColumnLayout {
        id: top
        width: parent.width
        spacing: 0

        // Header
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 12
            Layout.bottomMargin: 6
            spacing: 9

            RoundLogo {
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
            }
            Row {
                Text {
                    id: firstRun
                    text: "Vel"
                    font: Theme.displayFont(16, Font.Black)
                    color: Theme.ink
                }
                GradientText {
                    implicitWidth: implicitTextWidth
                    implicitHeight: firstRun.implicitHeight
                    text: "mora"
                    font: Theme.displayFont(16, Font.Black)
                    from: Theme.ocean
                    to: Theme.lagoon
                }
            }
            Item { Layout.fillWidth: true }
            // Without a tray: the application's menu.
            Item {
                id: appMenuButton
                objectName: "appMenuButton"
                visible: root.panel.hasAppMenu
                Layout.preferredWidth: 22
                Layout.preferredHeight: 22
                SymbolIcon {
                    anchors.centerIn: parent
                    name: "gearshape"
                    size: 15
                    weight: Font.DemiBold
                    color: Theme.ink60
                }
                TapHandler { onTapped: root.panel.openAppMenu() }
                GumPopover {
                    objectName: "appMenuPopover"
                    control: appMenuButton
                    menu: root.panel.appMenu
                    open: root.panel.showAppMenu
                    onDismissed: root.panel.showAppMenu = false
                }
            }
            GumSwitchStyle {
                objectName: "engineSwitch"
                implicitWidth: 44
                implicitHeight: 26
                checked: root.panel.isRunning
                onToggled: root.panel.toggleEngine()
            }
        }

        // Waveform
        WaveformView {
            objectName: "waveform"
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.preferredHeight: 34
            active: root.panel.isRunning
            level: root.panel.level
        }

        // Preset row
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 8

            Item {
                id: presetSelector
                objectName: "presetSelector"
                implicitWidth: Math.min(presetContent.implicitWidth + 18, 180) + 1.5
                implicitHeight: presetContent.implicitHeight + 7 + 1.5

                Rectangle {
                    x: 1.5; y: 1.5
                    width: parent.width - 1.5; height: parent.height - 1.5
                    radius: height / 2
                    color: Theme.ink
                }
                Rectangle {
                    width: parent.width - 1.5; height: parent.height - 1.5
                    radius: height / 2
                    color: Theme.shore
                    border.color: Theme.ink
                    border.width: 1.5
                    RowLayout {
                        id: presetContent
                        x: 9
                        width: parent.width - 18
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        Text {
                            objectName: "presetLabel"
                            Layout.fillWidth: true
                            Layout.maximumWidth: 180 - 18 - 12
                            text: root.panel.presetLabel
                            font: Theme.textFont(11.5, Font.Bold)
                            color: root.panel.presetActive ? Theme.ink : Theme.ink60
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        SymbolIcon {
                            name: "chevron.up.chevron.down"
                            size: 8
                            weight: Font.DemiBold
                            color: Theme.ink60
                        }
                    }
                }
                TapHandler { onTapped: root.panel.openPresetsMenu() }

                GumPopover {
                    objectName: "presetsPopover"
                    control: presetSelector
                    leading: true
                    menu: root.panel.presetsMenu
                    open: root.panel.showPresetsMenu
                    onDismissed: root.panel.showPresetsMenu = false
                }
            }
            Item { Layout.fillWidth: true }
            Item {
                objectName: "bypassButton"
                visible: root.panel.showBypass
                Layout.preferredWidth: 16
                Layout.preferredHeight: 18
                SymbolIcon {
                    anchors.centerIn: parent
                    name: "slider.horizontal.3"
                    size: 11
                    weight: Font.DemiBold
                    color: root.panel.fxBypassed ? Theme.ink40 : Theme.ocean
                }
                MuteSlash {
                    anchors.centerIn: parent
                    width: 14; height: 14
                    visible: root.panel.fxBypassed
                }
                TapHandler { onTapped: root.panel.toggleBypass() }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 8
            implicitHeight: 1.5
            color: Theme.ink
        }
    }

    // Sources section
    Flickable {
        id: sourcesView
        objectName: "sourcesView"
        y: top.implicitHeight
        width: parent.width
        height: Math.min(sourcesBox.implicitHeight,
                         Math.max(0, root.maximumHeight - top.implicitHeight
                                     - bottom.implicitHeight))
        contentWidth: width
        contentHeight: sourcesBox.implicitHeight
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        clip: true

        Rectangle {
            id: sourcesBox
            width: sourcesView.width
            implicitHeight: sources.implicitHeight + 20
            height: implicitHeight
            color: Theme.sand

            ColumnLayout {
                id: sources
                x: 14; y: 10
                width: parent.width - 28
                spacing: 10
                opacity: root.panel.isRunning ? 1.0 : 0.55

                SourceStrip {
                    Layout.fillWidth: true
                    name: "strip0"
                    strip: root.panel.primaryStrip
                    // The strips load their labels, which read ids of this file. Qt 6.4
                    // cannot load bound components (pragma ComponentBehavior: Bound), so
                    // its linter cannot follow those ids.
                    // qmllint disable unqualified
                    label: Component {
                        Item {
                            id: picker
                            objectName: "sourcePicker"
                            implicitWidth: pickerContent.implicitWidth
                            implicitHeight: pickerContent.implicitHeight
                            RowLayout {
                                id: pickerContent
                                width: Math.min(implicitWidth, picker.width)
                                spacing: 4
                                Text {
                                    objectName: "sourcePickerTitle"
                                    Layout.fillWidth: true
                                    text: root.panel.primaryTitle
                                    font: Theme.textFont(13, Font.Bold)
                                    color: Theme.ink
                                    elide: Text.ElideMiddle
                                    maximumLineCount: 1
                                }
                                SymbolIcon {
                                    name: "chevron.up.chevron.down"
                                    size: 9
                                    weight: Font.DemiBold
                                    color: Theme.ink60
                                }
                            }
                            TapHandler { onTapped: root.panel.openPrimarySourceMenu() }
                            GumPopover {
                                objectName: "primarySourcePopover"
                                control: picker
                                leading: true
                                menu: root.panel.primarySourceMenu
                                open: root.panel.showPrimarySourceMenu
                                onDismissed: root.panel.showPrimarySourceMenu = false
                            }
                        }
                    }
                    // qmllint enable unqualified
                }

                Repeater {
                    model: root.panel.extraStrips
                    delegate: SourceStrip {
                        id: extraStrip
                        required property SourceStripModel modelData
                        required property int index
                        Layout.fillWidth: true
                        name: "strip" + (index + 1)
                        strip: modelData
                        // qmllint disable unqualified
                        label: Component {
                            Text {
                                text: extraStrip.modelData.name
                                font: Theme.textFont(12.5, Font.DemiBold)
                                color: Theme.ink
                                elide: Text.ElideMiddle
                                maximumLineCount: 1
                            }
                        }
                        // qmllint enable unqualified
                    }
                }

                AddSourceRow {
                    id: addSourceRow
                    objectName: "addSourceRow"
                    onTriggered: root.panel.openExtraSourceMenu()
                    GumPopover {
                        objectName: "extraSourcePopover"
                        control: addSourceRow
                        leading: true
                        menu: root.panel.extraSourceMenu
                        open: root.panel.showExtraSourceMenu
                        onDismissed: root.panel.showExtraSourceMenu = false
                    }
                }

                Text {
                    objectName: "errorText"
                    visible: root.panel.lastError !== ""
                    Layout.fillWidth: true
                    text: root.panel.lastError
                    font: Theme.textFont(11, Font.DemiBold)
                    color: Theme.coral
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    ColumnLayout {
        id: bottom
        y: sourcesView.y + sourcesView.height
        width: parent.width
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1.5
            color: Theme.ink
        }

        // Volumes
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: volumes.implicitHeight + 20
            color: Theme.sand
            ColumnLayout {
                id: volumes
                x: 14; y: 10
                width: parent.width - 28
                spacing: 12
                opacity: root.panel.isRunning ? 1.0 : 0.55
                VolumeRow {
                    objectName: "headphoneVolume"
                    Layout.fillWidth: true
                    row: root.panel.headphoneRow
                }
                VolumeRow {
                    objectName: "streamVolume"
                    Layout.fillWidth: true
                    row: root.panel.streamRow
                }
            }
        }

        Item {
            visible: root.isWindow
            implicitHeight: 6
        }
        Rectangle {
            visible: !root.isWindow
            Layout.fillWidth: true
            implicitHeight: 1.5
            color: Theme.ink
        }
        Rectangle {
            visible: !root.isWindow
            Layout.fillWidth: true
            implicitHeight: menuRows.implicitHeight + 8
            color: Theme.sand
            Column {
                id: menuRows
                y: 4
                width: parent.width
                MenuRow {
                    width: parent.width
                    title: qsTr("Réglages…")
                    shortcut: "⌘,"
                    onTriggered: root.openSettings()
                }
                MenuRow {
                    width: parent.width
                    title: qsTr("Quitter Velmora")
                    shortcut: "⌘Q"
                    onTriggered: root.quit()
                }
            }
        }
    }

    // The window of "Choisir une application…".
    ApplicationChooserWindow {
        panel: root.panel
    }

    // The name prompt of "Enregistrer le setup actuel…".
    PresetPrompt {
        panel: root.panel
    }
}
