pragma ComponentBehavior: Bound
import QtQuick
import Lyrano.App

// "插入表格" / "编辑表格".
EditorDialogFrame {
    id: dialog
    property alias editor: table.editor
    function start(option) {
        table.open(option)
        open()
    }

    objectName: "editor.tableDialog"
    heading: table.editing ? "编辑表格" : "插入表格"
    wanted: 680
    onOpened: rowsField.forceActiveFocus()

    TableDialogState {
        id: table
        onFinished: dialog.close()
    }

    Row {
        spacing: 12
        bottomPadding: 10
        KitTextField {
            id: rowsField
            objectName: "table.rows"
            width: (dialog.fieldWidth - 12) / 2
            label: "行数（最多 30）"
            text: table.rowsInput
            inputMethodHints: Qt.ImhDigitsOnly
            onTextEdited: table.rowsInput = text
            onAccepted: table.resize()
        }
        KitTextField {
            objectName: "table.cols"
            width: (dialog.fieldWidth - 12) / 2
            label: "列数（最多 12）"
            text: table.colsInput
            inputMethodHints: Qt.ImhDigitsOnly
            onTextEdited: table.colsInput = text
            onAccepted: table.resize()
        }
    }
    KitButton {
        objectName: "table.resize"
        kind: "outlined"
        text: "应用行列数"
        onClicked: table.resize()
    }
    Item { width: 1; height: 14 }
    Repeater {
        model: table.rows
        delegate: Flickable {
            id: line
            required property int index
            width: dialog.fieldWidth
            height: 70
            contentWidth: cellsRow.implicitWidth
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Row {
                id: cellsRow
                spacing: 8
                Repeater {
                    model: table.cols
                    delegate: KitTextField {
                        id: cell
                        required property int index
                        width: 180
                        label: "第 " + (line.index + 1) + " 行 · 第 " + (index + 1) + " 列"
                        text: table.cells[line.index * table.cols + index] ?? ""
                        onTextEdited: table.setCell(line.index, index, text)
                        onActiveFocusChanged: if (activeFocus) {
                            line.contentX = Math.max(0, Math.min(x, line.contentWidth - line.width))
                        }
                    }
                }
            }
        }
    }
    Row {
        spacing: 12
        bottomPadding: 14
        KitTextField {
            width: (dialog.fieldWidth - 12) / 2
            label: "表格宽度（如 100% 或 600）"
            text: table.width
            onTextEdited: table.width = text
        }
        KitTextField {
            width: (dialog.fieldWidth - 12) / 2
            label: "表格高度（留空自动）"
            text: table.height
            onTextEdited: table.height = text
        }
    }
    Row {
        spacing: 12
        bottomPadding: 14
        KitComboBox {
            objectName: "table.border"
            width: (dialog.fieldWidth - 12) / 2
            label: "边框"
            model: table.borderLabels
            currentIndex: table.border
            onActivated: (index) => table.border = index
        }
        KitComboBox {
            width: (dialog.fieldWidth - 12) / 2
            label: "对齐"
            model: table.alignLabels
            currentIndex: table.align
            onActivated: (index) => table.align = index
        }
    }
    KitText {
        width: parent.width
        text: "未修改的单元格保留原有文字样式和链接。合并或嵌套表格请使用源码模式。"
        role: "bodySmall"
        color: Theme.onSurfaceVariant
        bottomPadding: 12
    }
    DialogError { message: table.error }

    actions: [
        KitButton { kind: "text"; text: "取消"; onClicked: dialog.close() },
        KitButton { objectName: "table.confirm"; text: "应用"; onClicked: table.confirm() }
    ]
}
