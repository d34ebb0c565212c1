pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import QtQuick.Templates as T
import Lyrano.App

// A standalone editing window over one body: a placeholder toolbar (undo, redo, bold, italic,
// underline, strike-through, clear formatting, line break) above the visual surface, and the
// source it writes below.
Window {
    id: window
    property string sample
    width: 1280
    height: 820
    visible: true
    title: "正文编辑 · 岚帆"
    color: Theme.background

    VisualEditorSession {
        id: session
        surface: editor.surface
        onMessage: text => note.text = text
    }
    Component.onCompleted: session.open(window.sample)

    Column {
        id: bar
        x: 24
        y: 16
        width: window.width - 48
        spacing: 8
        Row {
            spacing: 4
            Repeater {
                model: [
                    { key: "undo", icon: "undo", tip: "撤销" },
                    { key: "redo", icon: "redo", tip: "重做" },
                    { key: "bold", icon: "format_bold", tip: "加粗" },
                    { key: "italic", icon: "format_italic", tip: "斜体" },
                    { key: "underline", icon: "format_underlined", tip: "下划线" },
                    { key: "strike", icon: "strikethrough_s", tip: "删除线" },
                    { key: "clear", icon: "format_clear", tip: "清除格式" },
                    { key: "break", icon: "keyboard_return", tip: "换行" }
                ]
                delegate: IconButton {
                    required property var modelData
                    objectName: "editor.tool." + modelData.key
                    iconName: modelData.icon
                    tip: modelData.tip
                    enabled: modelData.key === "undo" ? session.canUndo
                           : modelData.key === "redo" ? session.canRedo : true
                    onClicked: {
                        switch (modelData.key) {
                        case "undo": session.undo(); break
                        case "redo": session.redo(); break
                        case "bold": session.wrap("<strong>", "</strong>"); break
                        case "italic": session.wrap("<em>", "</em>"); break
                        case "underline": session.wrap("<u>", "</u>"); break
                        case "strike": session.wrap("<del>", "</del>"); break
                        case "clear": session.clearFormat(); break
                        case "break": session.insert("<br>"); break
                        }
                        editor.edit.forceActiveFocus()
                    }
                }
            }
        }
        KitText {
            id: note
            color: Theme.error
            visible: text !== ""
        }
    }

    Surface {
        id: body
        anchors.top: bar.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 24
        height: (window.height - bar.height - 64) * 0.62
        VisualEditor {
            id: editor
            anchors.fill: parent
            windowWidth: window.width
            // The field would take Ctrl+Z for itself: the body's shortcuts come first.
            keyHandler: (event) => { if (session.shortcut(event.key, event.modifiers)) event.accepted = true }
            onContextMenuRequested: position => menu.openAt(position)
        }
    }

    Surface {
        anchors.top: body.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        Flickable {
            anchors.fill: parent
            anchors.margins: 14
            clip: true
            contentHeight: sourceText.implicitHeight
            KitText {
                id: sourceText
                objectName: "editor.source"
                width: parent.width
                role: "bodySmall"
                color: Theme.onSurfaceVariant
                wrapMode: Text.WrapAnywhere
                textFormat: Text.PlainText
                text: editor.surface.source
                font.family: "monospace"
            }
        }
    }

    EditorContextMenu {
        id: menuModel
        session: session
        onUnavailable: label => note.text = "「" + label + "」将随编辑器的后续版本提供"
    }
    EditorMenuPanel {
        id: menu
        model: menuModel
        field: editor.edit
    }

    // The image menu of a right-clicked picture, and what its entries lead to.
    Connections {
        target: editor.surface
        function onImageMenu(start, end, slice, globalPosition) {
            imageMenu.showAt(start, end, slice, editor.surface.source, session.imageMenuEntries(slice), globalPosition)
        }
        function onShowImage(address) { viewer.url = address; viewer.open() }
        function onEditComponent(start, end, slice) { note.text = "「组件编辑」将随编辑器的后续版本提供" }
    }
    EditorImageMenu {
        id: imageMenu
        onChosen: (value, start, end, slice, body) => {
            switch (value) {
            case "preview": viewer.url = session.imageAddress(slice); viewer.open(); break
            case "delete": session.deleteImage(start, end, body); break
            case "blur": session.toggleImageBlur(start, end, slice, body); break
            default: note.text = "「图片设置」将随编辑器的后续版本提供"
            }
        }
    }
    ImageViewer { id: viewer }

    // Outside the field (a tool pressed last); inside it the field's key handler serves them.
    // StandardKey is Qt's key enum, unknown to the 6.4 lint.
    Shortcut { sequences: [StandardKey.Undo]; onActivated: session.undo() } // qmllint disable unqualified
    Shortcut { sequences: [StandardKey.Redo]; onActivated: session.redo() } // qmllint disable unqualified
    Shortcut { sequence: "Ctrl+B"; onActivated: session.wrap("<strong>", "</strong>") }
    Shortcut { sequence: "Ctrl+I"; onActivated: session.wrap("<em>", "</em>") }

}
