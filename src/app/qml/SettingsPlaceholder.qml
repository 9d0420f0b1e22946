import QtQuick
import Velmora.Ui

// The settings window's content until the settings view takes its place:
// appearance and language.
Rectangle {
    id: view

    required property var engine
    required property var sources
    required property var settings
    required property var dawMode

    width: 420
    implicitHeight: column.implicitHeight
    color: Theme.sand

    component SettingRow: Item {
        property alias label: title.text
        default property alias control: slot.data
        width: column.width - 32
        x: 16
        height: Math.max(title.implicitHeight, slot.childrenRect.height) + 22
        Text {
            id: title
            anchors.verticalCenter: parent.verticalCenter
            font: Theme.textFont(13, Font.DemiBold)
            color: Theme.ink
        }
        Item {
            id: slot
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
    }

    Column {
        id: column
        width: parent.width
        topPadding: 8
        bottomPadding: 8

        SettingRow {
            label: qsTr("Apparence")
            GumDropdown {
                objectName: "appearance"
                options: [{tag: "auto", label: "Auto"}, {tag: "light", label: qsTr("Clair")},
                          {tag: "dark", label: qsTr("Sombre")}]
                current: view.settings.appearance
                onPicked: tag => view.settings.appearance = tag
            }
        }
        SettingRow {
            label: qsTr("Langue")
            GumDropdown {
                objectName: "language"
                options: [{tag: "fr", label: "Français"}, {tag: "en", label: "English"}]
                current: view.settings.language
                onPicked: tag => view.settings.language = tag
            }
        }
    }
}
