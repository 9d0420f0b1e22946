import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Ui
import Velmora.Panel

// Asks for the name under which the current setup is saved: message,
// explanation, a name field with the keyboard focus, then "Enregistrer"
// (the default) and "Annuler".
Popup {
    id: prompt

    required property MainPanelModel panel

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    visible: panel.presetPromptOpen
    closePolicy: Popup.CloseOnEscape
    padding: 16
    onOpened: {
        nameField.text = panel.presetPromptName
        nameField.forceActiveFocus()
    }
    onClosed: if (panel.presetPromptOpen) panel.finishPresetPrompt(false, "")

    component PromptButton: Rectangle {
        id: button
        property string title
        property bool primary
        signal triggered()
        implicitWidth: buttonLabel.implicitWidth + 24
        implicitHeight: buttonLabel.implicitHeight + 10
        radius: height / 2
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
        TapHandler { onTapped: button.triggered() }
    }

    background: Rectangle {
        color: Theme.paper
        radius: 12
        border.color: Theme.ink
        border.width: 2
    }

    ColumnLayout {
        spacing: 10
        width: 260

        Text {
            Layout.preferredWidth: 260
            text: qsTr("Enregistrer le setup actuel")
            font: Theme.textFont(13, Font.Bold)
            color: Theme.ink
            wrapMode: Text.Wrap
        }
        Text {
            Layout.preferredWidth: 260
            text: qsTr("Sources, balances et volumes seront rappelés d'un clic. Un nom déjà utilisé met à jour ce preset.")
            font: Theme.textFont(11, Font.Normal)
            color: Theme.ink60
            wrapMode: Text.Wrap
        }
        TextField {
            id: nameField
            objectName: "presetNameField"
            Layout.preferredWidth: 220
            Layout.preferredHeight: 24
            placeholderText: qsTr("Nom du preset")
            font: Theme.textFont(12, Font.Normal)
            color: Theme.ink
            placeholderTextColor: Theme.ink40
            background: Rectangle {
                color: Theme.paper
                border.color: Theme.ink
                border.width: 1.5
                radius: 6
            }
            onAccepted: prompt.panel.finishPresetPrompt(true, text)
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            // The default button last, at the right.
            PromptButton {
                objectName: "presetCancel"
                title: qsTr("Annuler")
                onTriggered: prompt.panel.finishPresetPrompt(false, "")
            }
            PromptButton {
                objectName: "presetSave"
                title: qsTr("Enregistrer")
                primary: true
                onTriggered: prompt.panel.finishPresetPrompt(true, nameField.text)
            }
        }
    }
}
