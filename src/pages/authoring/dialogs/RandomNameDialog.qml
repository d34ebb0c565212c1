import QtQuick
import Lyrano.App

// "随机文件名".
EditorDialogFrame {
    id: dialog
    property alias editor: random.editor
    function start(option) {
        random.open()
        open()
    }

    objectName: "editor.randomNameDialog"
    heading: "随机文件名"
    wanted: 460

    RandomNameDialogState {
        id: random
        onFinished: dialog.close()
    }

    DialogField {
        objectName: "random.name"
        label: "文件名"
        readOnly: true
        text: random.name
    }
    Row {
        spacing: 12
        bottomPadding: 6
        KitButton {
            kind: "outlined"
            iconName: "refresh"
            text: "重新生成"
            onClicked: random.regenerate()
        }
        KitButton {
            objectName: "random.copy"
            kind: "outlined"
            iconName: random.copied ? "check" : "content_copy"
            text: random.copied ? "已复制" : "复制文件名"
            onClicked: random.copy()
        }
    }

    actions: [
        KitButton { kind: "text"; text: "关闭"; onClicked: dialog.close() },
        KitButton { objectName: "random.confirm"; text: "插入"; onClicked: random.confirm() }
    ]
}
