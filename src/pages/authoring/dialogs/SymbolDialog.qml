pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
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
            delegate: T.Button {
                id: symbol
                required property string modelData
                required property int index
                implicitWidth: Math.max(52, face.implicitWidth + 20)
                implicitHeight: 48
                focusPolicy: Qt.StrongFocus
                Accessible.name: "插入 " + modelData
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: picker.choose(index)
                // A Templates control has no default content to skip: ids in this one defer nothing.
                contentItem: Text { // qmllint disable deferred-property-id
                    id: face
                    text: symbol.modelData
                    textFormat: Text.PlainText
                    font.pixelSize: 20
                    color: Theme.onSurface
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 12
                    color: symbol.down ? Theme.alpha(Theme.primary, 0.14)
                         : symbol.hovered ? Theme.alpha(Theme.primary, 0.08) : "transparent"
                    border.width: 1
                    border.color: Theme.outline
                    FocusRing { shown: symbol.visualFocus; gap: 0 }
                }
                KitToolTip { text: "插入 " + symbol.modelData; visible: symbol.hovered }
            }
        }
    }

    actions: [
        KitButton { kind: "text"; text: "取消"; onClicked: dialog.close() }
    ]
}
