import QtQuick
import QtQuick.Layouts
import Velmora.Ui
import Velmora.Panel

// The decibel fader: the slider on the gain's position and the value label;
// a double click on either resets to 0 dB.
RowLayout {
    id: root

    required property BalanceFaderModel fader

    spacing: 8

    FaderSlider {
        objectName: root.objectName + "Slider"
        Layout.fillWidth: true
        thumbSize: 16
        position: root.fader.position
        onMoved: position => root.fader.position = position
        onResetRequested: root.fader.reset()
    }
    Text {
        objectName: root.objectName + "Label"
        Layout.preferredWidth: 40
        horizontalAlignment: Text.AlignRight
        text: root.fader.label
        font: Theme.monoFont(10.5)
        color: Theme.ink60

        TapHandler { onDoubleTapped: root.fader.reset() }
    }
}
