// Not a bound file: components here are built by a Loader, outside their creation context, which Qt
// 6.4 refuses for a bound component. The lint cannot follow the file's ids into them; they are
// marked for it (qmllint disable unqualified).
import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The workbench as a modal dialog. show(options) opens it afresh on the given tool over the
// given post ({title, body, tool, sources, guideKind, thumb, categories, postId}); a click outside
// does not close it. `applied(change)` hands the confirmed change back and closes the dialog;
// closing it any other way hands nothing back.
T.Dialog {
    id: dialog
    property AppState appState
    // The item whose scope opens the post a duplicate row names.
    property Item opener: null
    property var options: ({})
    readonly property SubmissionWorkbench view: loader.item as SubmissionWorkbench
    readonly property SubmissionWorkbenchState bench: view ? view.bench : null
    signal applied(var change)

    function show(opening) {
        options = opening || {}
        loader.active = false
        loader.active = true
        open()
    }

    parent: T.Overlay.overlay
    modal: true
    // The keyboard is the dialog's while it is open: Esc closes it, not the page beneath.
    focus: true
    anchors.centerIn: parent
    width: Math.min(1120, parent ? parent.width - (parent.width < 640 ? 20 : 48) : 1120)
    height: parent ? parent.height * 0.9 : 740
    padding: parent && parent.width < 640 ? 14 : 22
    closePolicy: T.Popup.CloseOnEscape
    T.Overlay.modal: Rectangle { color: Theme.scrim }
    background: Rectangle {
        radius: 24
        color: Theme.background
        border.width: Theme.dark ? 1 : 0
        border.color: Theme.outlineVariant
    }
    onClosed: loader.active = false

    // A Templates control has no default content to skip: ids in this one defer nothing.
    contentItem: Loader { // qmllint disable deferred-property-id
        id: loader
        active: false
        // qmllint disable unqualified
        sourceComponent: SubmissionWorkbench {
            appState: dialog.appState
            opener: dialog.opener
            title: dialog.options.title || ""
            body: dialog.options.body || ""
            tool: dialog.options.tool || "command"
            sources: dialog.options.sources || []
            guideKind: dialog.options.guideKind || "other"
            thumb: dialog.options.thumb || ""
            categories: dialog.options.categories || []
            postId: dialog.options.postId || 0
            onApplied: change => {
                dialog.close()
                dialog.applied(change)
            }
            onBackRequested: dialog.close()
            onCloseRequested: dialog.close()
        }
        // qmllint enable unqualified
    }
}
