import QtQuick
import Lyrano.App

// "插入链接" / "编辑链接" / "插入网络图片".
EditorDialogFrame {
    id: dialog
    property alias editor: link.editor
    function start(option) {
        link.open(option.image === true)
        open()
    }

    objectName: "editor.linkDialog"
    heading: link.heading
    wanted: 480
    onOpened: textField.focusField()

    LinkDialogState {
        id: link
        onFinished: dialog.close()
    }

    DialogField {
        id: textField
        objectName: "link.text"
        label: link.image ? "图片说明" : "显示文字"
        maximumLength: 200
        text: link.text
        onEdited: (value) => link.text = value
        onAccepted: link.confirm()
    }
    DialogField {
        objectName: "link.address"
        label: link.image ? "图片 HTTP(S) 地址" : "链接地址"
        maximumLength: 3000
        invalid: link.error !== ""
        text: link.address
        bottomPadding: 6
        onEdited: (value) => link.address = value
        onAccepted: link.confirm()
    }
    DialogError { message: link.error }

    actions: [
        KitButton { kind: "text"; text: "取消"; onClicked: dialog.close() },
        KitButton {
            kind: "text"
            visible: link.editing
            text: "移除链接"
            onClicked: link.removeLink()
        },
        KitButton {
            objectName: "link.confirm"
            text: link.editing ? "保存" : "插入"
            onClicked: link.confirm()
        }
    ]
}
