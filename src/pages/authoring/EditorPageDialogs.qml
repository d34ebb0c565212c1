pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The editor page's own dialogs: find and replace, the colour and font-size choosers, the tool
// help, the printable export and the sheet "排版与插入". `open` takes the kind that
// PostEditorTools announces. Each is made the first time it opens and kept for the page's life,
// so that opening the page builds none of them.
Item {
    id: host
    required property PostEditorState editor
    required property PostEditorTools tools
    // Made at their first opening.
    property FindReplaceDialog findDialog: null
    property KitDialog colorDialog: null
    property KitDialog sizeDialog: null
    property KitDialog helpDialog: null
    property KitDialog exportDialog: null
    property EditorToolSheet sheet: null
    // Which colour the colour chooser sets.
    property bool forBackground: false
    // While one is open the body does not take the focus away from it.
    readonly property bool anyOpen: host.shown(findDialog) || host.shown(colorDialog) || host.shown(sizeDialog)
                                    || host.shown(helpDialog) || host.shown(exportDialog) || host.shown(sheet)
    signal closed()

    function shown(popup: T.Popup): bool { return popup !== null && popup.visible }

    function open(kind, option) {
        switch (kind) {
        case "find": findDialog = findDialog ?? findMaker.createObject(host); findDialog.open(); break
        case "help": helpDialog = helpDialog ?? helpMaker.createObject(host); helpDialog.open(); break
        case "export": exportDialog = exportDialog ?? exportMaker.createObject(host); exportDialog.open(); break
        case "color":
        case "background":
            forBackground = kind === "background"
            colorDialog = colorDialog ?? colorMaker.createObject(host)
            colorDialog.open()
            break
        case "fontSize": sizeDialog = sizeDialog ?? sizeMaker.createObject(host); sizeDialog.open(); break
        case "sheet": sheet = sheet ?? sheetMaker.createObject(host); sheet.open(); break
        default: blocks.open(kind, option); break
        }
    }

    // Links, code, cards, tables, pickers, polls and lotteries.
    EditorDialogs {
        id: blocks
        editor: host.editor
    }

    Component {
        id: findMaker
        FindReplaceDialog {
            parent: T.Overlay.overlay
            editor: host.editor
            onClosed: host.closed()
        }
    }

    Component {
        id: colorMaker
        KitDialog {
            id: chooser
            objectName: "editor.colorDialog"
            parent: T.Overlay.overlay
            heading: host.forBackground ? "文字背景色" : "文字颜色"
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
                            chooser.close()
                            host.tools.chooseColor(modelData, host.forBackground)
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
            actions: [ KitButton { kind: "text"; text: "取消"; onClicked: chooser.close() } ]
        }
    }

    Component {
        id: sizeMaker
        KitDialog {
            id: sizes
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
                            sizes.close()
                            host.tools.chooseFontSize(modelData)
                        }
                    }
                }
            }
            actions: [ KitButton { kind: "text"; text: "取消"; onClicked: sizes.close() } ]
        }
    }

    Component {
        id: helpMaker
        KitDialog {
            id: help
            objectName: "editor.helpDialog"
            parent: T.Overlay.overlay
            width: Math.min(parent ? parent.width - 48 : 648, 648)
            heading: "投稿编辑工具"
            onClosed: host.closed()
            Flickable {
                width: parent.width
                height: Math.min(helpText.implicitHeight, (help.parent ? help.parent.height : 600) - 260)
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
            actions: [ KitButton { kind: "text"; text: "知道了"; onClicked: help.close() } ]
        }
    }

    Component {
        id: exportMaker
        KitDialog {
            id: printable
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
                KitButton { kind: "text"; text: "取消"; onClicked: printable.close() },
                KitButton {
                    kind: "text"
                    text: "只保存 HTML"
                    onClicked: { printable.close(); host.editor.exportPrintable(false) }
                },
                KitButton {
                    kind: "text"
                    text: "保存并打开"
                    onClicked: { printable.close(); host.editor.exportPrintable(true) }
                }
            ]
        }
    }

    Component {
        id: sheetMaker
        EditorToolSheet {
            parent: T.Overlay.overlay
            tools: host.tools
        }
    }
}
