import QtQuick
import Velmora.Ui
import Velmora.Panel

// The small level bar: a fixed green-to-red gradient uncovered from the left
// to the level's width.
MiniVUMeter {
    id: meter

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Theme.paper
    }
    Item {
        objectName: "miniVUFill"
        width: meter.filledWidth
        height: meter.height
        clip: true
        Behavior on width { NumberAnimation { duration: 80; easing.type: Easing.Linear } }

        Rectangle {
            width: meter.width
            height: meter.height
            radius: height / 2
            gradient: Gradient {
                orientation: Gradient.Horizontal
                // Bright desktop colours: the named CSS green is a dull #008000.
                GradientStop { position: 0; color: "#34C759" }
                GradientStop { position: 0.6; color: "#34C759" }
                GradientStop { position: 0.78; color: "#FFCC00" }
                GradientStop { position: 0.9; color: "#FF9500" }
                GradientStop { position: 1.0; color: "#FF3B30" }
            }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: "transparent"
        border.color: Theme.ink
        border.width: 1
    }
}
