import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Velmora.Ui
import Velmora.Panel

// Lists the installed applications with a search field: a row is chosen by
// a tap (or the arrow keys) and confirmed with "Choisir" (or Return); "Annuler"
// and Escape close it without a choice.
Window {
    id: chooser

    required property MainPanelModel panel

    title: qsTr("Choisir une application")
    width: 360
    height: 440
    minimumWidth: 280
    minimumHeight: 240
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    color: Theme.paper
    // Not a binding: closing the window by its title bar would break it.
    Connections {
        target: chooser.panel
        function onChooserOpenChanged() { chooser.visible = chooser.panel.chooserOpen }
    }
    onVisibleChanged: {
        if (!visible) {
            panel.finishChooser("")
            return
        }
        searchField.text = ""
        list.currentIndex = 0
        searchField.forceActiveFocus()
    }

    function confirm() {
        panel.finishChooser(panel.applications.pathAt(list.currentIndex))
    }

    component ChooserButton: Rectangle {
        id: button
        property string title
        property bool primary
        property bool enabledButton: true
        signal triggered()
        implicitWidth: buttonLabel.implicitWidth + 24
        implicitHeight: buttonLabel.implicitHeight + 10
        radius: height / 2
        opacity: enabledButton ? 1 : 0.4
        color: primary ? Theme.ocean : Theme.shore
        border.color: Theme.ink
        border.width: 1.5
        Text {
            id: buttonLabel
            anchors.centerIn: parent
            text: button.title
            font: Theme.textFont(12, Font.Bold)
            color: button.primary ? "white" : Theme.ink
        }
        TapHandler { onTapped: if (button.enabledButton) button.triggered() }
    }

    Shortcut {
        sequence: "Escape"
        onActivated: chooser.panel.finishChooser("")
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        TextField {
            id: searchField
            objectName: "chooserSearch"
            Layout.fillWidth: true
            Layout.preferredHeight: 26
            leftPadding: 8
            rightPadding: 8
            placeholderText: qsTr("Rechercher")
            font: Theme.textFont(12, Font.Normal)
            color: Theme.ink
            placeholderTextColor: Theme.ink40
            background: Rectangle {
                color: Theme.paper
                border.color: Theme.ink
                border.width: 1.5
                radius: 6
            }
            onTextChanged: {
                chooser.panel.applications.filter = text
                list.currentIndex = 0
            }
            onAccepted: chooser.confirm()
            Keys.onDownPressed: list.incrementCurrentIndex()
            Keys.onUpPressed: list.decrementCurrentIndex()
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Theme.sand
            radius: 8
            border.color: Theme.ink
            border.width: 1.5
            clip: true

            ListView {
                id: list
                objectName: "chooserList"
                anchors.fill: parent
                anchors.margins: 4
                model: chooser.panel.applications
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                delegate: Rectangle {
                    id: row
                    required property int index
                    required property string name
                    required property var icon
                    objectName: "chooserRow:" + name
                    width: ListView.view.width
                    height: 32
                    radius: 6
                    color: ListView.isCurrentItem ? Theme.ocean : "transparent"

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        spacing: 8
                        BitmapIcon {
                            Layout.preferredWidth: 24
                            Layout.preferredHeight: 24
                            image: row.icon
                        }
                        Text {
                            Layout.fillWidth: true
                            text: row.name
                            elide: Text.ElideRight
                            font: Theme.textFont(12, Font.Normal)
                            color: row.ListView.isCurrentItem ? "white" : Theme.ink
                        }
                    }
                    TapHandler { onTapped: row.ListView.view.currentIndex = row.index }
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            // The default button last, at the right.
            ChooserButton {
                objectName: "chooserCancel"
                title: qsTr("Annuler")
                onTriggered: chooser.panel.finishChooser("")
            }
            ChooserButton {
                objectName: "chooserChoose"
                title: qsTr("Choisir")
                primary: true
                enabledButton: list.count > 0
                onTriggered: chooser.confirm()
            }
        }
    }
}
