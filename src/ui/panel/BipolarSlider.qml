import QtQuick
import Velmora.Ui
import Velmora.Panel

// The centre-detented slider: track, centre mark and thumb, highlighted away
// from the centre. The input and the geometry are BipolarSliderInput's.
BipolarSliderInput {
    id: slider

    implicitHeight: 16
    implicitWidth: 120

    Rectangle {
        width: slider.width; height: 6
        anchors.verticalCenter: parent.verticalCenter
        radius: height / 2
        color: Theme.paper
        border.color: Theme.ink
        border.width: 1.5
    }
    Rectangle {
        width: 1.5; height: 12
        anchors.centerIn: parent
        color: Theme.ink40
    }
    Rectangle {
        objectName: "thumb"
        x: slider.thumbX
        y: (slider.height - height) / 2
        width: slider.thumbSize; height: width
        radius: width / 2
        color: slider.offCentre ? Theme.ocean : Theme.paper
        border.color: Theme.ink
        border.width: 1.5
    }
}
