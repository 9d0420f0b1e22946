import QtQuick
import Velmora.Ui

// The stroke over a muted icon, from the top-left to the bottom-right corner
// of the item it fills.
Item {
    Rectangle {
        width: Math.hypot(parent.width, parent.height)
        height: 1.5
        anchors.centerIn: parent
        rotation: Math.atan2(parent.height, parent.width) * 180 / Math.PI
        antialiasing: true
        color: Theme.ink40
    }
}
