import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The assistant as the editor opens it: a modal dialog that a click outside does not close. The
// editor takes the import from `hub.result` when `finished(true)` arrives.
T.Dialog {
    id: dialog
    property AppState appState
    readonly property alias hub: hubState
    readonly property real margin: parent && parent.width < 640 ? 10 : 24

    modal: true
    anchors.centerIn: parent
    width: Math.min(1140, parent ? parent.width - margin * 2 : 1140)
    height: parent ? parent.height * 0.94 : 760
    padding: 20
    closePolicy: T.Popup.NoAutoClose
    T.Overlay.modal: Rectangle { color: Theme.scrim }
    background: Rectangle {
        radius: 24
        color: Theme.background
        border.width: Theme.dark ? 1 : 0
        border.color: Theme.outlineVariant
    }

    AiAssistantHubState {
        id: hubState
        appState: dialog.appState
        context: dialog.contentItem
        onFinished: dialog.close()
    }

    // A Templates control has no default content to skip: ids in this one defer nothing.
    contentItem: Item { // qmllint disable deferred-property-id
        AiAssistantHeader {
            id: header
            width: parent.width
            onCloseRequested: hubState.dismiss()
        }
        AiAssistantDialog {
            anchors { left: parent.left; right: parent.right; top: header.bottom; topMargin: 12; bottom: parent.bottom }
            assistant: hubState.dialog
        }
    }
}
