import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The assistant as the editor opens it: a modal dialog that a click outside does not close, with
// the sections "资料与翻译" and "编辑与检查". show(values) opens it over the editor's values; the
// editor gets the import (an AiImportPtr) with `finished`.
T.Dialog {
    id: dialog
    property AppState appState
    // The item whose scope opens routes from inside the assistant (the editor page).
    property Item opener: null
    readonly property AiAssistantHubState hub: loader.item ? (loader.item as AiAssistantHubView).hub : null
    readonly property real margin: parent && parent.width < 640 ? 10 : 24
    signal finished(bool imported, var result)

    function show(values) {
        loader.active = false
        loader.active = true
        if (dialog.hub) dialog.hub.openWith(values)
        open()
    }

    parent: T.Overlay.overlay
    modal: true
    // The keyboard is the dialog's while it is open: Esc closes it, not the page beneath.
    focus: true
    anchors.centerIn: parent
    width: Math.min(1140, parent ? parent.width - margin * 2 : 1140)
    height: parent ? parent.height * 0.94 : 760
    padding: parent && parent.width < 640 ? 12 : 20
    closePolicy: T.Popup.NoAutoClose
    T.Overlay.modal: Rectangle { color: Theme.scrim }
    background: Rectangle {
        radius: 24
        color: Theme.background
        border.width: Theme.dark ? 1 : 0
        border.color: Theme.outlineVariant
    }
    onClosed: loader.active = false

    // The hub's state lives with its content: every opening starts afresh.
    // A Templates control has no default content to skip: ids in this one defer nothing.
    contentItem: Loader { // qmllint disable deferred-property-id
        id: loader
        active: false
        sourceComponent: AiAssistantHubView {
            appState: dialog.appState // qmllint disable unqualified
            opener: dialog.opener // qmllint disable unqualified
            onFinished: imported => {
                const result = imported ? hub.takeResult() : undefined
                dialog.finished(imported, result)
                dialog.close()
            }
        }
    }
}
