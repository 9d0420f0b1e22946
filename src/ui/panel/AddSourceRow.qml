import QtQuick
import QtQuick.Shapes
import Velmora.Ui

// The button that opens the menu for an additional source: only as wide as
// its content, drawn with a dashed outline under the pointer.
Item {
    id: row

    signal triggered()
    readonly property bool hovering: hover.hovered

    implicitWidth: content.implicitWidth + 12
    implicitHeight: content.implicitHeight + 6

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: row.hovering ? Theme.shore : "transparent"
    }
    Shape {
        anchors.fill: parent
        visible: row.hovering
        ShapePath {
            id: dash
            strokeColor: Theme.ink40
            strokeWidth: 1.5
            strokeStyle: ShapePath.DashLine
            dashPattern: [4 / 1.5, 3 / 1.5]
            fillColor: "transparent"
            readonly property real l: 0.75
            readonly property real t: 0.75
            readonly property real r: row.width - 0.75
            readonly property real b: row.height - 0.75
            readonly property real k: 8
            startX: l + k; startY: t
            PathLine { x: dash.r - dash.k; y: dash.t }
            PathArc { x: dash.r; y: dash.t + dash.k; radiusX: dash.k; radiusY: dash.k }
            PathLine { x: dash.r; y: dash.b - dash.k }
            PathArc { x: dash.r - dash.k; y: dash.b; radiusX: dash.k; radiusY: dash.k }
            PathLine { x: dash.l + dash.k; y: dash.b }
            PathArc { x: dash.l; y: dash.b - dash.k; radiusX: dash.k; radiusY: dash.k }
            PathLine { x: dash.l; y: dash.t + dash.k }
            PathArc { x: dash.l + dash.k; y: dash.t; radiusX: dash.k; radiusY: dash.k }
        }
    }
    Row {
        id: content
        x: 6; y: 3
        spacing: 6
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "plus"
            size: 11
            weight: Font.DemiBold
            color: row.hovering ? Theme.ink : Theme.ink60
        }
        Text {
            objectName: row.objectName + "Label"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Ajouter une source")
            font: Theme.textFont(12, Font.DemiBold)
            color: row.hovering ? Theme.ink : Theme.ink60
        }
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: row.triggered() }
}
