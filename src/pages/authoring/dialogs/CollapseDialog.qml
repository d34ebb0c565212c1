import QtQuick
import Lyrano.App

// "插入折叠内容".
EditorDialogFrame {
    id: dialog
    property alias editor: collapse.editor
    function start(option) {
        collapse.open()
        open()
    }

    objectName: "editor.collapseDialog"
    heading: "插入折叠内容"
    wanted: 560
    onOpened: titleField.focusField()

    CollapseDialogState {
        id: collapse
        onFinished: dialog.close()
    }

    DialogField {
        id: titleField
        objectName: "collapse.title"
        label: "折叠标题"
        text: collapse.title
        onEdited: (value) => collapse.title = value
        onAccepted: collapse.confirm()
    }
    DialogField {
        objectName: "collapse.body"
        label: "折叠内容"
        lines: 5
        text: collapse.body
        onEdited: (value) => collapse.body = value
    }
    KitSwitch {
        objectName: "collapse.open"
        text: "默认展开"
        stored: collapse.startOpen
        onToggled: collapse.startOpen = checked
        bottomPadding: 12
    }
    DialogError { message: collapse.error }

    actions: [
        KitButton { kind: "text"; text: "取消"; onClicked: dialog.close() },
        KitButton { objectName: "collapse.confirm"; text: "插入"; onClicked: collapse.confirm() }
    ]
}
