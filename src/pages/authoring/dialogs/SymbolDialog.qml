pragma ComponentBehavior: Bound
import QtQuick
import Lyrano.App

// "表情" / "特殊字符": a grid of symbols; pressing one writes it.
EditorDialogFrame {
    id: dialog
    property alias editor: picker.editor
    function start(option) {
        picker.open({ list: option.set })
        open()
    }

    objectName: "editor.symbolDialog"
    heading: picker.heading
    wanted: 500
    onOpened: if (grid.children.length > 0) grid.children[0].forceActiveFocus()

    ExtraPickerState {
        id: picker
        onFinished: dialog.close()
    }

    Flow {
        id: grid
        width: parent.width
        spacing: 8
        Repeater {
            model: picker.entries
            delegate: KitButton {
                id: symbol
                required property string modelData
                required property int index
                kind: "outlined"
                text: modelData
                font.pixelSize: 20
                leftPadding: 10
                rightPadding: 10
                KitToolTip { text: "插入 " + symbol.modelData; visible: symbol.hovered }
                onClicked: picker.choose(index)
            }
        }
    }

    actions: [
        KitButton { kind: "text"; text: "取消"; onClicked: dialog.close() }
    ]
}
