import QtQuick
import Velmora.Ui
import Velmora.Panel

// The horizontal slider: track, filled part, outline and a thumb with a hard
// shadow. The input and the geometry are FaderSliderInput's.
FaderSliderInput {
    id: slider

    implicitHeight: 18
    implicitWidth: 120

    Rectangle {
        width: slider.width; height: 7
        anchors.verticalCenter: parent.verticalCenter
        radius: height / 2
        color: Theme.paper
    }
    Rectangle {
        width: slider.fillWidth; height: 7
        anchors.verticalCenter: parent.verticalCenter
        radius: height / 2
        color: Theme.ocean
    }
    Rectangle {
        width: slider.width; height: 7
        anchors.verticalCenter: parent.verticalCenter
        radius: height / 2
        color: "transparent"
        border.color: Theme.ink
        border.width: 1.5
    }
    Rectangle {
        x: slider.thumbX + 1.5
        y: (slider.height - height) / 2 + 1.5
        width: slider.thumbSize; height: width
        radius: width / 2
        color: Theme.ink
    }
    Rectangle {
        objectName: "thumb"
        x: slider.thumbX
        y: (slider.height - height) / 2
        width: slider.thumbSize; height: width
        radius: width / 2
        color: Theme.paper
        border.color: Theme.ink
        border.width: 2
    }
}
