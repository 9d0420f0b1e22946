import QtQuick
import QtQuick.Layouts
import Velmora.Ui

// One action row of a menu: check mark, icon, title (shortened in the
// middle), playing dot, shortcut text, chevron of an expandable row, delete
// button.
Item {
    id: row

    property string title
    property string symbol
    property image icon
    property bool hasIcon: false
    property bool checked: false
    property bool playing: false
    property bool expandable: false
    property bool isExpanded: false
    property bool deletable: false
    property real indent: 0
    property string shortcut
    readonly property bool hovering: hover.hovered && row.enabled
    readonly property color textColor: row.enabled ? Theme.ink : Theme.ink40

    signal tap()
    signal deleteTap()

    implicitWidth: content.implicitWidth + 16 + indent
    implicitHeight: content.implicitHeight + 12

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: row.hovering ? Theme.shore : "transparent"
    }

    // Not the mouse area's containsMouse: rows made under the pointer and
    // then moved (a menu taking its place) stayed lit after it left them.
    HoverHandler {
        id: hover
    }
    MouseArea {
        anchors.fill: parent
        enabled: row.enabled
        onClicked: row.tap()
    }

    RowLayout {
        id: content
        x: 8 + row.indent
        y: 6
        width: row.width - 16 - row.indent
        spacing: 8

        SymbolIcon {
            objectName: "checkmark"
            name: "checkmark"
            size: 10
            weight: Font.Bold
            color: row.textColor
            opacity: row.checked ? 1 : 0
            Layout.preferredWidth: 12
        }
        SymbolIcon {
            visible: row.symbol !== ""
            name: row.symbol
            size: 12
            weight: Font.DemiBold
            color: row.textColor
            Layout.preferredWidth: 16
        }
        BitmapIcon {
            visible: row.symbol === "" && row.hasIcon
            image: row.icon
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
        }
        Text {
            objectName: "title"
            text: row.title
            font: Theme.textFont(12.5, Font.DemiBold)
            color: row.textColor
            elide: Text.ElideMiddle
            maximumLineCount: 1
            Layout.fillWidth: true
            // Layouts round widths down to whole pixels; rounding up here
            // keeps a title that fits from being shortened.
            Layout.preferredWidth: Math.ceil(implicitWidth)
            Layout.maximumWidth: Math.ceil(implicitWidth)
        }
        Rectangle {
            objectName: "playingDot"
            visible: row.playing
            width: 7
            height: 7
            radius: 3.5
            color: Theme.palm
            border.color: Theme.ink
            border.width: 1
        }
        Item {
            Layout.fillWidth: true
        }
        Text {
            objectName: "shortcut"
            visible: row.shortcut !== ""
            text: row.shortcut
            font: Theme.textFont(12, Font.DemiBold)
            color: Theme.ink40
        }
        SymbolIcon {
            objectName: "chevron"
            visible: row.expandable
            name: row.isExpanded ? "chevron.down" : "chevron.right"
            size: 9
            weight: Font.Bold
            color: Theme.ink60
        }
        SymbolIcon {
            objectName: "gumMenuDelete"
            visible: row.deletable
            name: "xmark"
            size: 9
            weight: Font.Bold
            color: Theme.ink40

            // Its own button: a click here does not choose the row.
            MouseArea {
                anchors.fill: parent
                anchors.margins: -4
                enabled: row.enabled
                onClicked: row.deleteTap()
            }
        }
    }
}
