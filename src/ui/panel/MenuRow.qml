import QtQuick
import Velmora.Ui

// A plain text row with a shortcut hint, highlighted under the pointer.
Rectangle {
    id: row

    property string title
    property string shortcut
    signal triggered()

    implicitHeight: titleText.implicitHeight + 14
    color: hover.hovered ? Theme.shore : "transparent"

    Text {
        id: titleText
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        text: row.title
        font: Theme.textFont(13, Font.DemiBold)
        color: Theme.ink
    }
    Text {
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: row.shortcut
        font: Theme.textFont(12, Font.DemiBold)
        color: Theme.ink40
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: row.triggered() }
}
