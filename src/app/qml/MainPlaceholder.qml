import QtQuick
import Velmora.Ui

// The main window's content until the main panel takes its place: the
// engine switch and the waveform of the mix.
Rectangle {
    id: panel

    required property var engine
    required property var sources
    required property var presetStore
    required property var settings

    width: 300
    implicitHeight: column.implicitHeight
    color: Theme.paper

    Column {
        id: column
        width: parent.width
        topPadding: 12
        bottomPadding: 12
        spacing: 8

        Item {
            x: 14
            width: parent.width - 28
            height: engineSwitch.height
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Velmora"
                font: Theme.displayFont(16, Font.ExtraBold)
                color: Theme.ink
            }
            GumSwitchStyle {
                id: engineSwitch
                objectName: "engineSwitch"
                anchors.right: parent.right
                width: 44
                height: 26
                checked: panel.engine.isRunning
                onToggled: panel.engine.isRunning ? panel.engine.stop() : panel.engine.start()
            }
        }
        WaveformView {
            x: 14
            width: parent.width - 28
            height: 34
            active: panel.engine.isRunning
            level: panel.engine.level
        }
        Text {
            x: 14
            width: parent.width - 28
            visible: text !== ""
            text: panel.engine.lastError
            wrapMode: Text.Wrap
            font: Theme.textFont(11, Font.DemiBold)
            color: Theme.coral
        }
    }
}
