import QtQuick
import QtQuick.Layouts
import Velmora.Ui
import Velmora.Panel

// The row of one source: icon (mute), status dot, name or picker, direct
// mute, effects and remove buttons; under it the fader and meter, and the
// effects panel while open. The behaviour is the SourceStripModel's.
ColumnLayout {
    id: root

    required property SourceStripModel strip
    // What the strip shows as the source's name.
    property Component label
    // Distinguishes the objectNames of several strips: "strip" + index.
    property string name: "strip"

    spacing: 4

    readonly property color quaternary: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.25)

    RowLayout {
        Layout.fillWidth: true
        spacing: 9

        Item {
            objectName: root.name + "Mute"
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            enabled: root.strip.canMute

            BitmapIcon {
                anchors.fill: parent
                visible: root.strip.hasAppIcon
                image: root.strip.appIcon
                opacity: root.strip.muted ? 0.35 : 1.0
            }
            SymbolIcon {
                objectName: root.name + "Symbol"
                anchors.centerIn: parent
                visible: !root.strip.hasAppIcon
                name: root.strip.symbol
                size: 14
                color: root.strip.muted ? root.quaternary : Theme.ink60
            }
            MuteSlash {
                anchors.fill: parent
                visible: root.strip.muted
            }
            TapHandler { onTapped: root.strip.toggleMute() }
        }
        Rectangle {
            objectName: root.name + "Status"
            Layout.preferredWidth: 8
            Layout.preferredHeight: 8
            radius: 4
            color: root.strip.absent ? Theme.coral
                 : root.strip.statusLit ? Theme.palm : Theme.shore
            border.color: Theme.ink
            border.width: 1.2
        }
        Loader {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            sourceComponent: root.label
        }
        Item {
            objectName: root.name + "DirectMute"
            visible: root.strip.showDirectMute
            Layout.preferredWidth: 14
            Layout.preferredHeight: 18
            SymbolIcon {
                anchors.centerIn: parent
                name: root.strip.directMute ? "speaker.slash.fill" : "speaker.wave.2"
                size: 10
                weight: Font.DemiBold
                color: root.strip.directMute ? Theme.ocean : Theme.ink40
            }
            TapHandler { onTapped: root.strip.toggleDirectMute() }
        }
        Item {
            objectName: root.name + "FX"
            visible: root.strip.showFXButton
            Layout.preferredWidth: 16
            Layout.preferredHeight: 18
            SymbolIcon {
                anchors.centerIn: parent
                name: "slider.horizontal.3"
                size: 10
                weight: Font.DemiBold
                color: root.strip.showFX || root.strip.fxActive ? Theme.ocean : Theme.ink40
            }
            TapHandler { onTapped: root.strip.toggleFX() }
        }
        Item {
            objectName: root.name + "Remove"
            visible: root.strip.removable
            Layout.preferredWidth: 14
            Layout.preferredHeight: 18
            SymbolIcon {
                anchors.centerIn: parent
                name: "xmark"
                size: 9
                weight: Font.DemiBold
                color: Theme.ink40
            }
            TapHandler { onTapped: root.strip.remove() }
        }
    }

    // The loaded rows read the strip by id. Qt 6.4 cannot load bound
    // components (pragma ComponentBehavior: Bound), so its linter cannot
    // follow those ids.
    // qmllint disable unqualified
    Loader {
        Layout.fillWidth: true
        Layout.leftMargin: 33
        active: root.strip.hasGain
        visible: active
        sourceComponent: RowLayout {
            spacing: 8
            BalanceFader {
                objectName: root.name + "Fader"
                Layout.fillWidth: true
                fader: root.strip.fader
            }
            MiniVU {
                objectName: root.name + "Meter"
                Layout.preferredWidth: 54
                Layout.preferredHeight: 6
                level: root.strip.level
            }
        }
    }

    // The effects panel fades in and out with a short ease-out; it stays
    // loaded until it has faded out.
    Loader {
        id: effects
        readonly property bool wanted: root.strip.showFX
        // True from opening until the fade-out has ended.
        property bool shown: false
        Component.onCompleted: shown = wanted
        Layout.fillWidth: true
        Layout.leftMargin: 33
        Layout.topMargin: 2
        active: shown && root.strip.effects !== null
        visible: active
        sourceComponent: EffectsPanel {
            objectName: root.name + "Effects"
            fx: root.strip.effects
        }
        // qmllint enable unqualified
        onLoaded: {
            item.opacity = 0;
            fadeIn.restart();
        }
        onWantedChanged: {
            if (wanted) {
                fadeOut.stop();
                shown = true;
                if (item) fadeIn.restart();
            } else if (item) {
                fadeOut.restart();
            } else {
                shown = false;
            }
        }
        NumberAnimation {
            id: fadeIn
            target: effects.item
            property: "opacity"
            to: 1
            duration: 150
            easing.type: Easing.OutQuad
        }
        NumberAnimation {
            id: fadeOut
            target: effects.item
            property: "opacity"
            to: 0
            duration: 150
            easing.type: Easing.OutQuad
            onFinished: effects.shown = false
        }
    }
}
