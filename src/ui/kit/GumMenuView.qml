import QtQuick
import Velmora.Ui

// A scrolling list of menu rows; the behaviour is the GumMenuModel's. At
// least 230 wide, at most 380 high; longer menus scroll.
Flickable {
    id: view

    required property GumMenuModel menu
    readonly property real padding: 6
    readonly property real minimumWidth: 230
    readonly property real maximumWidth: 340
    readonly property real maximumHeight: 380

    implicitWidth: Math.min(Math.max(minimumWidth, widestRow() + 2 * padding), maximumWidth)
    implicitHeight: Math.min(rows.implicitHeight + 2 * padding, maximumHeight)
    contentWidth: width
    contentHeight: rows.implicitHeight + 2 * padding
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    function widestRow() {
        let widest = 0
        for (let i = 0; i < repeater.count; ++i) {
            const row = repeater.itemAt(i)
            if (row) widest = Math.max(widest, row.implicitWidth)
        }
        return widest
    }

    Column {
        id: rows
        x: view.padding
        y: view.padding
        width: view.width - 2 * view.padding
        spacing: 1

        Repeater {
            id: repeater
            model: view.menu

            // The rows' components read the delegate by id. Qt 6.4 cannot load
            // bound components (pragma ComponentBehavior: Bound), so its linter
            // cannot follow those ids.
            // qmllint disable unqualified
            delegate: Loader {
                id: entry
                required property int index
                required property int kind
                required property string title
                required property string symbol
                required property image icon
                required property bool hasIcon
                required property bool checked
                required property bool playing
                required property bool enabled
                required property bool expandable
                required property bool expanded
                required property bool deletable
                required property int indent
                required property string shortcut

                width: rows.width
                // Set here rather than left to the loader, which would follow
                // the header's height only once its window draws.
                height: implicitHeight
                sourceComponent: kind === GumMenuModel.Separator ? separator
                               : kind === GumMenuModel.Header ? header : actionRow

                Component {
                    id: separator
                    Item {
                        objectName: "gumMenuSeparator" + entry.index
                        implicitHeight: 1.5 + 8
                        Rectangle {
                            x: 4; y: 4
                            width: parent.width - 8
                            height: 1.5
                            color: Theme.ink
                        }
                    }
                }
                Component {
                    id: header
                    Text {
                        objectName: "gumMenuHeader" + entry.index
                        text: entry.title.toUpperCase()
                        font: Theme.textFont(10, Font.Bold, 0.6)
                        color: Theme.ink60
                        leftPadding: 10; rightPadding: 10; topPadding: 6; bottomPadding: 2
                        elide: Text.ElideRight
                    }
                }
                Component {
                    id: actionRow
                    GumMenuRow {
                        objectName: "gumMenuRow" + entry.index
                        title: entry.title
                        symbol: entry.symbol
                        icon: entry.icon
                        hasIcon: entry.hasIcon
                        checked: entry.checked
                        playing: entry.playing
                        enabled: entry.enabled
                        expandable: entry.expandable
                        isExpanded: entry.expanded
                        deletable: entry.deletable
                        indent: entry.indent
                        shortcut: entry.shortcut
                        onTap: view.menu.tap(entry.index)
                        onDeleteTap: view.menu.deleteTap(entry.index)
                    }
                }
            }
            // qmllint enable unqualified
        }
    }

    // A thin scroll indicator, only when the menu scrolls.
    Rectangle {
        visible: view.contentHeight > view.height
        x: view.width - 5
        y: view.contentY + view.visibleArea.yPosition * view.height
        width: 3
        height: view.visibleArea.heightRatio * view.height
        radius: 1.5
        color: Theme.ink40
    }
}
