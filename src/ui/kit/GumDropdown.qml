import QtQuick
import Velmora.Ui

// A compact pop-up button choosing one of (tag, label) options; `picked`
// reports the chosen tag. The behaviour is the GumDropdownModel's.
Item {
    id: dropdown

    property alias options: behaviour.options
    property alias current: behaviour.current
    readonly property alias model: behaviour

    signal picked(string tag)

    implicitWidth: face.implicitWidth + 1.5
    implicitHeight: face.implicitHeight + 1.5

    GumDropdownModel {
        id: behaviour
        onPicked: tag => dropdown.picked(tag)
    }

    Rectangle {
        x: 1.5; y: 1.5
        width: face.width; height: face.height
        radius: 9
        color: Theme.ink
    }
    Rectangle {
        id: face
        objectName: "gumDropdownButton"
        implicitWidth: label.implicitWidth + 20
        implicitHeight: label.implicitHeight + 8
        width: dropdown.width - 1.5
        height: dropdown.height - 1.5
        radius: 9
        color: Theme.paper
        border.color: Theme.ink
        border.width: 2

        Row {
            id: label
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 5
            Text {
                objectName: "gumDropdownLabel"
                text: behaviour.label
                font: Theme.textFont(12.5, Font.Bold)
                color: Theme.ink
                maximumLineCount: 1
                anchors.verticalCenter: parent.verticalCenter
            }
            SymbolIcon {
                name: "chevron.up.chevron.down"
                size: 8
                weight: Font.Bold
                color: Theme.ink
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        MouseArea {
            anchors.fill: parent
            onClicked: behaviour.toggle()
        }
    }

    GumPopover {
        objectName: "gumDropdownPopover"
        control: face
        menu: behaviour.menu
        open: behaviour.open
        onDismissed: behaviour.open = false
    }
}
