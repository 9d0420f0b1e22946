pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora.Ui
import Velmora.Panel

// The settings window's content, 420 wide: the tab bar, a rule, and the
// cards of the selected tab. The behaviour is the SettingsModel's.
Rectangle {
    id: root

    required property SettingsModel settings
    // The tallest the window may be (the screen's available height): past it
    // the selected tab's cards scroll, the tab bar stays.
    property real maximumHeight: Infinity

    width: 420
    implicitHeight: tabBar.implicitHeight + tabView.height
    color: Theme.paper

    Component.onCompleted: settings.appeared()

    component Rule: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1.5
        color: Theme.ink
    }

    component SettingsRow: RowLayout {
        id: row
        property string label
        default property alias control: slot.data
        Layout.fillWidth: true
        Layout.leftMargin: 15
        Layout.rightMargin: 15
        Layout.topMargin: 11
        Layout.bottomMargin: 11
        spacing: 10
        Text {
            objectName: row.objectName + "Label"
            // Takes the room the control leaves, wrapping when it is short.
            Layout.fillWidth: true
            text: row.label
            font: Theme.textFont(13, Font.DemiBold)
            color: Theme.ink
            wrapMode: Text.WordWrap
        }
        Row {
            id: slot
            spacing: 10
        }
    }

    component ErrorLine: Text {
        Layout.fillWidth: true
        Layout.leftMargin: 15
        Layout.rightMargin: 15
        font: Theme.textFont(11, Font.DemiBold)
        color: Theme.coral
        wrapMode: Text.Wrap
    }

    component Card: Item {
        id: card
        default property alias rows: rowsColumn.data
        Layout.fillWidth: true
        implicitHeight: rowsColumn.implicitHeight + 3
        Rectangle {
            x: 3; y: 3
            width: card.width - 3; height: card.height - 3
            radius: 14
            color: Theme.ink
        }
        Rectangle {
            width: card.width - 3; height: card.height - 3
            radius: 14
            color: Theme.paper
            border.color: Theme.ink
            border.width: 2
        }
        ColumnLayout {
            id: rowsColumn
            width: card.width - 3
            spacing: 0
        }
    }

    component TabButton: Item {
        id: tabButton
        property int index
        property string symbol
        property string label
        readonly property bool selected: root.settings.tab === index
        implicitWidth: tabContent.implicitWidth + 30
        implicitHeight: tabContent.implicitHeight + 12
        Rectangle {
            x: 2; y: 2
            width: parent.width; height: parent.height
            radius: 11
            color: tabButton.selected ? Theme.ink : "transparent"
        }
        Rectangle {
            anchors.fill: parent
            radius: 11
            color: tabButton.selected ? Theme.shore : "transparent"
            border.color: tabButton.selected ? Theme.ink : "transparent"
            border.width: 2
        }
        Column {
            id: tabContent
            anchors.centerIn: parent
            spacing: 3
            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: tabButton.symbol
                size: 15
                weight: Font.DemiBold
                color: tabButton.selected ? Theme.ink : Theme.ink60
            }
            Text {
                objectName: tabButton.objectName + "Label"
                anchors.horizontalCenter: parent.horizontalCenter
                text: tabButton.label
                font: Theme.textFont(11, Font.Bold)
                color: tabButton.selected ? Theme.ink : Theme.ink60
            }
        }
        TapHandler { onTapped: root.settings.tab = tabButton.index }
    }

    ColumnLayout {
        id: tabBar
        width: parent.width
        spacing: 0

        Row {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 8
            TabButton {
                objectName: "tabGeneral"
                index: 0
                symbol: "gearshape"
                label: qsTr("Général")
            }
            TabButton {
                objectName: "tabAudio"
                index: 1
                symbol: "slider.vertical.3"
                label: "Audio"
            }
        }
        Rule {}
    }

    Flickable {
        id: tabView
        objectName: "tabView"
        y: tabBar.implicitHeight
        width: parent.width
        height: Math.min(tabBox.implicitHeight,
                         Math.max(0, root.maximumHeight - tabBar.implicitHeight))
        contentWidth: width
        contentHeight: tabBox.implicitHeight
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        clip: true

        // Another tab shows from its top.
        Connections {
            target: root.settings
            function onTabChanged() { tabView.contentY = 0 }
        }

        Rectangle {
            id: tabBox
            width: tabView.width
            implicitHeight: cards.implicitHeight + 32
            height: implicitHeight
            color: Theme.sand

            ColumnLayout {
                id: cards
                x: 16; y: 16
                width: parent.width - 32
                spacing: 14

                // General
                Card {
                    visible: root.settings.tab === 0
                    SettingsRow {
                        objectName: "rowLaunchAtLogin"
                        label: qsTr("Lancer à l'ouverture de session")
                        GumSwitchStyle {
                            objectName: "launchAtLoginSwitch"
                            width: 38; height: 23
                            checked: root.settings.launchAtLogin
                            onToggled: requested => root.settings.setLaunchAtLogin(requested)
                        }
                    }
                    Rule { visible: root.settings.loginError !== "" }
                    ErrorLine {
                        objectName: "loginError"
                        visible: root.settings.loginError !== ""
                        Layout.topMargin: 9
                        Layout.bottomMargin: 9
                        text: root.settings.loginError
                    }
                    Rule {}
                    SettingsRow {
                        objectName: "rowAppearance"
                        label: qsTr("Apparence")
                        GumDropdown {
                            objectName: "appearanceMenu"
                            options: root.settings.appearanceOptions
                            current: root.settings.appearance
                            onPicked: tag => root.settings.pickAppearance(tag)
                        }
                    }
                    Rule {}
                    SettingsRow {
                        objectName: "rowLanguage"
                        label: qsTr("Langue")
                        GumDropdown {
                            objectName: "languageMenu"
                            options: root.settings.languageOptions
                            current: root.settings.language
                            onPicked: tag => root.settings.pickLanguage(tag)
                        }
                    }
                }
                Card {
                    visible: root.settings.tab === 0
                    SettingsRow {
                        label: "Version"
                        Text {
                            objectName: "versionText"
                            text: root.settings.versionText
                            font: Theme.textFont(12.5, Font.DemiBold)
                            color: Theme.ink60
                        }
                    }
                }

                // Audio
                Card {
                    visible: root.settings.tab === 1
                    SettingsRow {
                        objectName: "rowMonitoring"
                        label: "Monitoring"
                        GumDropdown {
                            objectName: "monitoringMenu"
                            options: root.settings.monitoringOptions
                            current: root.settings.monitoring
                            onPicked: tag => root.settings.pickMonitoring(tag)
                        }
                    }
                    Rule {}
                    SettingsRow {
                        objectName: "rowDAW"
                        label: "Mode DAW"
                        GumDropdown {
                            objectName: "dawInterfaceMenu"
                            visible: root.settings.dawEnabled
                            options: root.settings.dawInterfaceOptions
                            current: root.settings.dawInterface
                            onPicked: tag => root.settings.pickDAWInterface(tag)
                        }
                        GumSwitchStyle {
                            objectName: "dawSwitch"
                            width: 38; height: 23
                            checked: root.settings.dawEnabled
                            onToggled: requested => root.settings.setDawEnabled(requested)
                        }
                    }
                    ErrorLine {
                        objectName: "dawError"
                        visible: root.settings.dawError !== ""
                        Layout.bottomMargin: 9
                        text: root.settings.dawError
                    }
                    Rule {}
                    SettingsRow {
                        objectName: "rowEffects"
                        label: qsTr("Effets par source (EQ, comp., reverb)")
                        Text {
                            text: qsTr("Sur chaque tranche source")
                            font: Theme.textFont(12, Font.Bold)
                            color: Theme.ink60
                        }
                    }
                    ErrorLine {
                        objectName: "audioNote"
                        visible: root.settings.audioNote !== ""
                        Layout.bottomMargin: 9
                        color: Theme.ink60
                        text: qsTr(root.settings.audioNote)
                    }
                }
            }
        }
    }
}
