import QtQuick
import QtQuick.Layouts
import Velmora.Ui
import Velmora.Panel

// One output volume: its icon mutes and unmutes it, then its fader.
RowLayout {
    id: root

    required property VolumeRowModel row

    spacing: 10

    Item {
        objectName: root.objectName + "Mute"
        Layout.preferredWidth: 20
        Layout.preferredHeight: 20

        SymbolIcon {
            anchors.centerIn: parent
            name: root.row.icon
            size: 14
            color: root.row.muted ? Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.25)
                                  : Theme.ink60
        }
        MuteSlash {
            anchors.centerIn: parent
            width: 16; height: 16
            visible: root.row.muted
        }
        TapHandler { onTapped: root.row.toggleMute() }
    }
    BalanceFader {
        objectName: root.objectName + "Fader"
        Layout.fillWidth: true
        spacing: 10
        fader: root.row.fader
    }
}
