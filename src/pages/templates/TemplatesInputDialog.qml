import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The text dialogs of the templates page: a source link, download material, or the site post to
// link a task with. The typed text (empty when cancelled) goes back once the dialog has closed.
KitDialog {
    id: dialog
    objectName: "templates.input"
    parent: T.Overlay.overlay
    required property DynamicTemplatesPageState pageState
    property string kind: "source"
    property var typedText: null
    readonly property bool post: kind === "post"
    width: Math.min(parent ? parent.width - 48 : 500, post ? 480 : 500)
    heading: kind === "download" ? "添加下载信息" : post ? "关联已提交作品" : "添加作品来源"

    function ask(which) {
        kind = which
        typedText = null
        area.text = ""
        field.text = ""
        open()
    }
    onOpened: (post ? field : area).forceActiveFocus()

    KitTextArea {
        id: area
        objectName: "templates.input.area"
        visible: !dialog.post
        width: parent.width
        height: Math.min(Math.max(implicitHeight, 80), 4 * 24 + 32)
        counted: false
        placeholderText: dialog.kind === "download" ? "粘贴网盘链接、提取码、解压密码"
                                                    : "粘贴 Steam、DLsite、游戏官网或其他公开网页链接"
    }
    KitTextField {
        id: field
        objectName: "templates.input.field"
        visible: dialog.post
        width: parent.width
        label: "官网作品链接或投稿编号"
        onAccepted: addButton.clicked()
    }
    KitText {
        visible: dialog.post
        width: parent.width
        text: "在“投稿与管理”找到作品后复制链接，仅能关联自己的作品"
        role: "bodySmall"
        color: Theme.onSurfaceVariant
    }
    actions: [
        KitButton { kind: "text"; text: "取消"; onClicked: dialog.close() },
        KitButton {
            id: addButton
            objectName: "templates.input.add"
            kind: "filled"
            text: dialog.post ? "关联" : "添加"
            onClicked: {
                if (dialog.post) {
                    if (dialog.pageState.checkPostNumber(field.text) < 1) return
                    dialog.typedText = field.text
                } else {
                    dialog.typedText = area.text
                }
                dialog.close()
            }
        }
    ]
    onClosed: pageState.answer(typedText === null ? "" : typedText)
}
