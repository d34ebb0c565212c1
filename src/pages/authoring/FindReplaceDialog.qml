import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// Find and replace over the body the editor shows; the steps and their status live in
// FindReplaceState. Each opening starts with empty fields.
KitDialog {
    id: dialog
    objectName: "editor.findDialog"
    required property PostEditorState editor
    width: Math.min(parent ? parent.width - 48 : 568, 568)
    heading: "查找与替换"
    onAboutToShow: finder.reset()
    onOpened: findField.forceActiveFocus()

    FindReplaceState {
        id: finder
        editor: dialog.editor
    }

    KitTextField {
        id: findField
        objectName: "editor.find"
        width: parent.width
        label: "查找文字"
        maximumLength: finder.maxFind
        text: finder.findText
        onTextEdited: finder.findText = text
        Keys.onReturnPressed: finder.run("find")
        Keys.onEnterPressed: finder.run("find")
    }
    Item { width: 1; height: 12 }
    KitTextField {
        objectName: "editor.replace"
        width: parent.width
        label: "替换为"
        maximumLength: finder.maxReplacement
        text: finder.replacement
        onTextEdited: finder.replacement = text
    }
    Item { width: 1; height: 12 }
    KitText {
        objectName: "editor.findStatus"
        width: parent.width
        text: finder.status
        color: Theme.onSurfaceVariant
    }

    actions: [
        KitButton { kind: "text"; text: "关闭"; onClicked: dialog.close() },
        KitButton { objectName: "editor.findNext"; kind: "text"; text: "查找下一个"; onClicked: finder.run("find") },
        KitButton { objectName: "editor.replaceOne"; kind: "text"; text: "替换当前"; onClicked: finder.run("one") },
        KitButton { objectName: "editor.replaceAll"; text: "全部替换"; onClicked: finder.run("all") }
    ]
}
