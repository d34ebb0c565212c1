import QtQuick
import Lyrano.App

// "从网页学习模板": a link or pasted text; "提取模板" closes only when one of them is filled.
KitDialog {
    id: dialog
    property LearnTemplateForm form
    property bool accepted: false
    signal finished(bool yes)

    objectName: "templates.learnDialog"
    heading: "从网页学习模板"
    width: Math.min(parent ? parent.width - 32 : 550, 550)

    Flickable {
        id: scroller
        width: parent.width
        height: Math.min(content.height, Math.max(160, (dialog.parent ? dialog.parent.height - 48 : content.height + 200)
                                                     - dialog.topPadding - dialog.bottomPadding - 120))
        contentHeight: content.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            width: scroller.width
            spacing: 12
            KitTextField {
                objectName: "learn.link"
                width: parent.width
                label: "投稿范例或投稿须知链接"
                iconName: "link"
                text: dialog.form.link
                onTextChanged: if (text !== dialog.form.link) dialog.form.link = text
            }
            Column {
                width: parent.width
                spacing: 4
                KitTextArea {
                    objectName: "learn.text"
                    width: parent.width
                    height: Math.max(implicitHeight, 140)
                    label: "也可粘贴范例或规则"
                    counted: false
                    text: dialog.form.text
                    onTextChanged: if (text !== dialog.form.text) dialog.form.text = text
                }
                KitText {
                    x: 18
                    text: "网页无法提取时，粘贴内容即可继续。"
                    role: "bodySmall"
                    color: Theme.onSurfaceVariant
                }
            }
            KitText {
                width: parent.width
                text: "先提取结构与规则，再由你确认必填项和排版。网页内容不会执行代码或改变应用权限。"
                color: Theme.onSurfaceVariant
            }
        }
    }

    actions: [
        KitButton {
            kind: "text"
            text: "取消"
            onClicked: dialog.close()
        },
        KitButton {
            objectName: "learn.extract"
            kind: "filled"
            text: "提取模板"
            onClicked: if (dialog.form.accept()) { dialog.accepted = true; dialog.close() }
        }
    ]
    onClosed: finished(accepted)
}
