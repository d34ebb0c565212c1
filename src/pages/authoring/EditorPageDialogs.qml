pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The editor page's own dialogs: find and replace, the colour and font-size choosers, the tool
// help, the printable export and the sheet "排版与插入". `open` takes the kind that
// PostEditorTools announces.
Item {
    id: host
    required property PostEditorState editor
    required property PostEditorTools tools
    // While one is open the body does not take the focus away from it.
    readonly property bool anyOpen: findDialog.visible || colorDialog.visible || sizeDialog.visible
                                    || helpDialog.visible || exportDialog.visible || sheet.visible
    signal closed()

    function open(kind, option) {
        switch (kind) {
        case "find": findDialog.open(); break
        case "help": helpDialog.open(); break
        case "export": exportDialog.open(); break
        case "color": colorDialog.forBackground = false; colorDialog.open(); break
        case "background": colorDialog.forBackground = true; colorDialog.open(); break
        case "fontSize": sizeDialog.open(); break
        case "sheet": sheet.open(); break
        default: blocks.open(kind, option); break
        }
    }

    // Links, code, cards, tables, pickers, polls and lotteries.
    EditorDialogs {
        id: blocks
        editor: host.editor
    }

    FindReplaceDialog {
        id: findDialog
        parent: T.Overlay.overlay
        editor: host.editor
        onClosed: host.closed()
    }

    KitDialog {
        id: colorDialog
        objectName: "editor.colorDialog"
        property bool forBackground: false
        parent: T.Overlay.overlay
        heading: forBackground ? "文字背景色" : "文字颜色"
        onClosed: host.closed()
        Flow {
            width: parent.width
            spacing: 10
            Repeater {
                model: host.tools.swatches
                delegate: T.AbstractButton {
                    id: swatch
                    required property string modelData
                    objectName: "editor.swatch." + modelData
                    width: 40
                    height: 40
                    focusPolicy: Qt.StrongFocus
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: {
                        colorDialog.close()
                        host.tools.chooseColor(modelData, colorDialog.forBackground)
                    }
                    KitToolTip { text: swatch.modelData; visible: swatch.hovered || swatch.visualFocus }
                    background: Rectangle {
                        radius: 10
                        color: swatch.modelData
                        border.width: swatch.visualFocus ? 3 : 1
                        border.color: swatch.visualFocus ? Theme.primary : Theme.outlineVariant
                    }
                }
            }
        }
        actions: [ KitButton { kind: "text"; text: "取消"; onClicked: colorDialog.close() } ]
    }

    KitDialog {
        id: sizeDialog
        objectName: "editor.fontSizeDialog"
        parent: T.Overlay.overlay
        heading: "正文字号 · 应用于选区"
        onClosed: host.closed()
        Flow {
            width: parent.width
            spacing: 4
            Repeater {
                model: host.tools.fontSizes
                delegate: KitButton {
                    required property int modelData
                    kind: "text"
                    text: modelData + " px"
                    onClicked: {
                        sizeDialog.close()
                        host.tools.chooseFontSize(modelData)
                    }
                }
            }
        }
        actions: [ KitButton { kind: "text"; text: "取消"; onClicked: sizeDialog.close() } ]
    }

    KitDialog {
        id: helpDialog
        objectName: "editor.helpDialog"
        parent: T.Overlay.overlay
        width: Math.min(parent ? parent.width - 48 : 648, 648)
        heading: "投稿编辑工具"
        onClosed: host.closed()
        Flickable {
            width: parent.width
            height: Math.min(helpText.implicitHeight, (helpDialog.parent ? helpDialog.parent.height : 600) - 260)
            contentHeight: helpText.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            KitText {
                id: helpText
                width: parent.width
                text: host.tools.helpText
                lineSpacing: 1.8
            }
        }
        actions: [ KitButton { kind: "text"; text: "知道了"; onClicked: helpDialog.close() } ]
    }

    KitDialog {
        id: exportDialog
        objectName: "editor.exportDialog"
        parent: T.Overlay.overlay
        heading: "打印与导出"
        onClosed: host.closed()
        KitText {
            width: parent.width
            objectName: "editor.exportText"
            text: host.tools.exportText
        }
        actions: [
            KitButton { kind: "text"; text: "取消"; onClicked: exportDialog.close() },
            KitButton {
                kind: "text"
                text: "只保存 HTML"
                onClicked: { exportDialog.close(); host.editor.exportPrintable(false) }
            },
            KitButton {
                kind: "text"
                text: "保存并打开"
                onClicked: { exportDialog.close(); host.editor.exportPrintable(true) }
            }
        ]
    }

    EditorToolSheet {
        id: sheet
        parent: T.Overlay.overlay
        tools: host.tools
    }
}
