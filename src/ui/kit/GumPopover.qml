import QtQuick
import Velmora.Ui

// A menu in a popup window of its own, so that it is not squeezed into its
// control's window: below the control with an arrow pointing at it, above it
// when the screen has no room below. Where it goes and when it closes are
// the GumPopoverModel's.
Window {
    id: popover

    required property Item control
    required property GumMenuModel menu
    property bool open: false
    // The left edges line up instead of the centres.
    property alias leading: behaviour.leading
    readonly property alias above: behaviour.above
    readonly property alias arrowX: behaviour.arrowX

    signal dismissed()

    flags: Qt.Popup | Qt.FramelessWindowHint | Qt.NoDropShadowWindowHint
    color: "transparent"

    GumPopoverModel {
        id: behaviour
        window: popover
        control: popover.control
        open: popover.open
        contentWidth: view.implicitWidth
        contentHeight: view.contentHeight
        onDismissed: popover.dismissed()
    }

    Item {
        id: shape
        anchors.fill: parent

        readonly property real arrowSize: behaviour.arrowSize
        readonly property real bodyY: behaviour.above ? 0 : arrowSize
        // Where the body's edge meets the arrow.
        readonly property real edgeY: behaviour.above ? behaviour.bodyHeight : arrowSize

        Rectangle {
            width: shape.arrowSize * 1.6
            height: width
            rotation: 45
            x: behaviour.arrowX - width / 2
            y: shape.edgeY + (behaviour.above ? -1 : 1) - height / 2
            color: Theme.paper
            border.color: Theme.ink
            border.width: 2
        }
        Rectangle {
            y: shape.bodyY
            width: parent.width
            height: behaviour.bodyHeight
            radius: 10
            color: Theme.paper
            border.color: Theme.ink
            border.width: 2
        }
        // Hides the body's outline under the arrow, joining the two shapes.
        Rectangle {
            width: shape.arrowSize * 1.6 * 1.1
            height: 4
            x: behaviour.arrowX - width / 2
            y: behaviour.above ? shape.edgeY - 3 : shape.edgeY - 1
            color: Theme.paper
        }
        GumMenuView {
            id: view
            objectName: "gumPopoverMenu"
            y: shape.bodyY
            width: parent.width
            height: behaviour.bodyHeight
            menu: popover.menu
        }
    }
}
