import QtQuick
import Lyrano.App

// The post editor's dialogs: open(kind, option) makes the kind's dialog afresh over the window
// and drops it once it has closed, so no dialog remembers its input. Kinds: "link", "embed" (a
// web image), "code", "downloadCard", "externalLink", "table", "collapse", "symbol" (option
// {set: "emoji"} or the kinds "emoji" / "special"), "font", "lineHeight", "randomName",
// "imageEdit" (option {start, end, section}), "poll", "lottery", and "rainbow" / "blackbar",
// which are written without a dialog. The editor's own kind names ("fontFamily",
// "randomFileName") are taken too.
Item {
    id: host
    property PostEditorState editor
    readonly property var dialogs: ({
        link: linkDialog,
        code: codeDialog,
        externalLink: externalDialog,
        downloadCard: downloadDialog,
        symbol: symbolDialog,
        choice: choiceDialog,
        collapse: collapseDialog,
        randomName: randomNameDialog,
        table: tableDialog,
        image: imageDialog,
        reference: referenceDialog
    })

    function open(kind, option) {
        const plan = dispatch.plan(kind, option || {})
        // A map from C++ is a JavaScript object here; the 6.4 lint sees a QVariantMap.
        const name = plan["dialog"] // qmllint disable type
        const component = name ? host.dialogs[name] : undefined
        if (!component) return null
        const dialog = component.createObject(host, { editor: host.editor })
        dialog.closed.connect(() => dialog.destroy())
        dialog.start(plan["option"])
        return dialog
    }

    EditorDialogsState {
        id: dispatch
        editor: host.editor
    }

    Component { id: linkDialog; LinkDialog {} }
    Component { id: codeDialog; CodeDialog {} }
    Component { id: externalDialog; ExternalLinkDialog {} }
    Component { id: downloadDialog; DownloadCardDialog {} }
    Component { id: symbolDialog; SymbolDialog {} }
    Component { id: choiceDialog; ChoiceDialog {} }
    Component { id: collapseDialog; CollapseDialog {} }
    Component { id: randomNameDialog; RandomNameDialog {} }
    Component { id: tableDialog; TableDialog {} }
    Component { id: imageDialog; ImageDialog {} }
    Component { id: referenceDialog; ReferenceDialog {} }
}
