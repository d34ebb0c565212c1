pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// "创建投票" / "修改投票": saved on the site at once; the body gets the reference only through
// "插入" in the list.
EditorDialogFrame {
    id: dialog
    required property PollDialogState form

    objectName: "editor.pollDialog"
    heading: form.creating ? "创建投票" : "修改投票"
    wanted: 640
    closePolicy: form.saving ? T.Popup.NoAutoClose : T.Popup.CloseOnEscape
    onOpened: titleField.focusField()

    Connections {
        target: dialog.form
        function onSaved() { dialog.close() }
        function onDismissed() { dialog.close() }
    }

    Column {
        width: parent.width
        enabled: !dialog.form.saving

        DialogField {
            id: titleField
            objectName: "poll.title"
            label: "投票主题"
            text: dialog.form.title
            onEdited: (value) => dialog.form.title = value
        }
        KitSwitch {
            text: "图片模式（每项需图片）"
            stored: dialog.form.images
            onToggled: dialog.form.images = checked
            bottomPadding: 12
        }
        Repeater {
            model: dialog.form.optionCount
            delegate: Item {
                id: option
                required property int index
                readonly property var values: dialog.form.options[index] ?? ({ text: "", image: "" })
                width: parent ? parent.width : 0
                height: optionBody.implicitHeight + 24 + 12
                Rectangle {
                    width: parent.width
                    height: parent.height - 12
                    radius: 14
                    color: Theme.surface
                    border.color: Theme.outlineVariant
                    Column {
                        id: optionBody
                        x: 12
                        y: 12
                        width: parent.width - 24
                        Item {
                            width: parent.width
                            height: 42
                            KitText {
                                text: "选项 " + (option.index + 1)
                                role: "titleSmall"
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            IconButton {
                                objectName: "poll.remove" + option.index
                                anchors.right: parent.right
                                iconName: "delete"
                                tip: "移除此选项"
                                enabled: dialog.form.canRemoveOption
                                onClicked: dialog.form.removeOption(option.index)
                            }
                        }
                        DialogField {
                            objectName: "poll.option" + option.index
                            label: "选项文字"
                            text: option.values.text
                            bottomPadding: dialog.form.images ? 14 : 0
                            onEdited: (value) => dialog.form.setOptionText(option.index, value)
                        }
                        DialogField {
                            visible: dialog.form.images
                            label: "图片地址"
                            text: option.values.image
                            bottomPadding: 0
                            suffixIcon: dialog.form.canUpload ? "upload" : ""
                            suffixTip: "上传选项图片"
                            onEdited: (value) => dialog.form.setOptionImage(option.index, value)
                            onSuffixClicked: dialog.form.uploadOptionImage(option.index)
                        }
                    }
                }
            }
        }
        Item { width: 1; height: 12 }
        KitButton {
            objectName: "poll.addOption"
            kind: "outlined"
            iconName: "add"
            text: "增加选项"
            onClicked: dialog.form.addOption()
        }
        Item { width: 1; height: 12 }
        KitSwitch {
            text: "允许多选"
            stored: dialog.form.multi
            onToggled: dialog.form.multi = checked
            bottomPadding: 12
        }
        DialogField {
            visible: dialog.form.multi
            label: "多选上限（0 不限）"
            text: dialog.form.max
            onEdited: (value) => dialog.form.max = value
        }
        DialogField {
            label: "开始时间（可空，yyyy-MM-dd HH:mm:ss）"
            text: dialog.form.start
            onEdited: (value) => dialog.form.start = value
        }
        DialogField {
            label: "截止时间（可空）"
            text: dialog.form.end
            onEdited: (value) => dialog.form.end = value
        }
        KitText {
            width: parent.width
            text: "保存将立即在官网创建或修改投票；正文仍需单独点击插入。"
            role: "bodySmall"
            color: Theme.onSurfaceVariant
            bottomPadding: 12
        }
        DialogError { message: dialog.form.error }
    }

    actions: [
        KitButton {
            kind: "text"
            text: "取消"
            enabled: !dialog.form.saving
            onClicked: dialog.close()
        },
        KitButton {
            objectName: "poll.save"
            text: dialog.form.saving ? "正在保存…" : "保存到官网"
            enabled: !dialog.form.saving
            onClicked: dialog.form.save()
        }
    ]
}
