import QtQuick
import QtQuick.Templates as T
import Velmora.Ui

// A popover below its parent control, with an arrow pointing at it. The
// content decides the size.
T.Popup {
    id: popover

    readonly property real arrowSize: 7
    // Where the arrow's tip is: under the control's centre, also when the
    // popover had to move to stay inside the window.
    property real arrowX: width / 2

    x: Math.round((parent.width - width) / 2)
    y: parent.height + 2
    padding: 0
    margins: 6
    topPadding: arrowSize
    implicitWidth: contentWidth + leftPadding + rightPadding
    implicitHeight: contentHeight + topPadding + bottomPadding
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
    focus: true
    onOpened: {
        const centre = parent.mapToItem(background, parent.width / 2, 0).x
        arrowX = Math.max(16, Math.min(width - 16, centre))
    }

    background: Item {
        Rectangle {
            width: popover.arrowSize * 1.6
            height: width
            rotation: 45
            x: popover.arrowX - width / 2
            y: popover.arrowSize - height / 2 + 1
            color: Theme.paper
            border.color: Theme.ink
            border.width: 2
        }
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: popover.arrowSize
            radius: 10
            color: Theme.paper
            border.color: Theme.ink
            border.width: 2
        }
        // Hides the body's outline under the arrow, joining the two shapes.
        Rectangle {
            width: popover.arrowSize * 1.6 * 1.1
            height: 4
            x: popover.arrowX - width / 2
            y: popover.arrowSize - 1
            color: Theme.paper
        }
    }
}
