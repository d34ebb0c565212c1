import QtQuick
import Lyrano.App

// "插入代码块".
EditorDialogFrame {
    id: dialog
    property alias editor: code.editor
    function start(option) {
        code.open()
        open()
    }

    objectName: "editor.codeDialog"
    heading: "插入代码块"
    wanted: 680
    onOpened: codeField.focusField()

    CodeDialogState {
        id: code
        onFinished: dialog.close()
    }

    KitComboBox {
        objectName: "code.language"
        width: 280
        label: "代码语言"
        model: code.languages
        currentIndex: code.language
        onActivated: (index) => code.language = index
    }
    Item { width: 1; height: 18 }
    DialogField {
        id: codeField
        objectName: "editor.code"
        label: "粘贴代码"
        lines: 8
        maxLines: 16
        mono: true
        maximumLength: 100000
        placeholder: "#include <iostream>\nint main() { return 0; }"
        text: code.code
        bottomPadding: 6
        onEdited: (value) => code.code = value
    }
    DialogError { message: code.error }

    actions: [
        KitButton { kind: "text"; text: "取消"; onClicked: dialog.close() },
        KitButton { objectName: "code.confirm"; text: "插入"; onClicked: code.confirm() }
    ]
}
