pragma ComponentBehavior: Bound
import QtQuick
import Lyrano.App

// "字体" / "段落行高": a list of rows; tapping one writes the choice around the selection.
EditorDialogFrame {
    id: dialog
    property alias editor: picker.editor
    function start(option) {
        picker.open(option)
        open()
    }

    objectName: "editor.choiceDialog"
    heading: picker.heading
    wanted: 400
    onOpened: if (rows.children.length > 0) rows.children[0].forceActiveFocus()

    ExtraPickerState {
        id: picker
        onFinished: dialog.close()
    }

    Column {
        id: rows
        width: parent.width
        Repeater {
            model: picker.entries
            delegate: MenuEntry {
                required property string modelData
                required property int index
                width: rows.width
                label: modelData
                onClicked: picker.choose(index)
            }
        }
    }

    actions: [
        KitButton { kind: "text"; text: "取消"; onClicked: dialog.close() }
    ]
}
