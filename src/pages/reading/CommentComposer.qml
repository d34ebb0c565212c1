pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Lyrano.App

// The comment composer: the field, the sticker panel, pictures from a file or the clipboard and
// the live preview. `finished(text)` gives the trimmed text, or "" when nothing is to be sent.
KitDialog {
    id: dialog
    property AppState appState
    signal finished(string text)
    property bool answered: false

    width: Math.min(parent ? parent.width - 48 : 620, 620)
    height: Math.min(implicitHeight, parent ? parent.height - 48 : 800)

    function openWith(title) {
        dialog.heading = title
        dialog.answered = false
        composer.text = ""
        composer.stickersOpen = false
        composer.previewOpen = false
        composer.group = 0
        composer.capture()
        open()
        field.forceActiveFocus()
    }
    function answer(text) {
        if (dialog.answered) return
        dialog.answered = true
        dialog.finished(text)
    }
    onClosed: answer("")

    CommentComposerState {
        id: composer
        objectName: "composer.state"
        appState: dialog.appState
        context: dialog.contentItem
        onCursorRequested: (position) => {
            field.cursorPosition = position
            field.forceActiveFocus()
        }
        onFileRequested: picker.open()
    }

    FileDialog {
        id: picker
        title: "添加图片"
        nameFilters: ["评论图片（1 MB 以内） (*.jpg *.jpeg *.png *.gif *.webp)"]
        onAccepted: composer.filePicked(String(selectedFile))
        onRejected: composer.filePicked("")
    }

    Flickable {
        width: parent.width
        height: Math.min(content.implicitHeight, (dialog.parent ? dialog.parent.height : 800) - 260)
        contentHeight: content.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            width: parent.width
            spacing: 10

            KitTextArea {
                id: field
                objectName: "composer.field"
                width: parent.width
                implicitHeight: Math.max(118, contentHeight + topPadding + bottomPadding)
                placeholderText: "写下想说的话，可直接粘贴图片（1 MB 以内）"
                bottomPadding: 28
                readOnly: composer.busy
                text: composer.text
                onTextChanged: composer.text = text
                onSelectionStartChanged: composer.select(selectionStart, selectionEnd)
                onSelectionEndChanged: composer.select(selectionStart, selectionEnd)
                onCursorPositionChanged: composer.select(selectionStart, selectionEnd)
                Keys.onPressed: (event) => {
                    if (event.matches(StandardKey.Paste)) {
                        event.accepted = true
                        composer.paste()
                    }
                }
                contextMenu.pasteLabel: "粘贴图片或文字"
                Connections {
                    target: field.contextMenu
                    function onPasteRequested() { composer.paste() }
                }
                KitText {
                    text: field.text.length + " / " + composer.limit
                    role: "bodySmall"
                    color: Theme.onSurfaceVariant
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 8
                    anchors.rightMargin: 14
                }
            }

            Flow {
                width: parent.width
                spacing: 4
                KitButton {
                    objectName: "composer.stickers"
                    kind: "text"
                    iconName: "mood"
                    text: "官网表情"
                    enabled: !composer.busy
                    onClicked: composer.toggleStickers()
                }
                KitButton {
                    objectName: "composer.pick"
                    kind: "text"
                    iconName: "image"
                    text: "添加图片"
                    enabled: !composer.busy
                    onClicked: composer.pick()
                }
                KitButton {
                    objectName: "composer.paste"
                    kind: "text"
                    iconName: "content_paste"
                    text: "粘贴"
                    enabled: !composer.busy
                    onClicked: composer.paste()
                }
                KitButton {
                    objectName: "composer.preview"
                    kind: "text"
                    iconName: "visibility"
                    text: composer.previewOpen ? "收起预览" : "预览"
                    onClicked: composer.togglePreview()
                }
            }

            Basic.ProgressBar {
                visible: composer.busy
                width: parent.width
                indeterminate: true
            }

            KitText {
                objectName: "composer.error"
                visible: composer.error !== ""
                width: parent.width
                text: composer.error
                color: Theme.error
            }

            Column {
                visible: composer.stickersOpen
                width: parent.width
                spacing: 8
                Flow {
                    width: parent.width
                    spacing: 6
                    Repeater {
                        model: composer.groups
                        delegate: Chip {
                            required property var modelData
                            required property int index
                            text: modelData
                            checkable: false
                            checked: composer.group === index
                            enabled: !composer.busy
                            onClicked: composer.group = index
                        }
                    }
                }
                GridView {
                    id: grid
                    objectName: "composer.stickerGrid"
                    width: parent.width
                    height: 180
                    clip: true
                    cellWidth: Math.floor(width / Math.ceil(width / 56))
                    cellHeight: 56
                    model: composer.stickersOpen ? composer.stickers : []
                    delegate: Item {
                        id: cell
                        required property var modelData
                        objectName: "composer.sticker." + modelData.number
                        width: grid.cellWidth
                        height: grid.cellHeight
                        SharedImage {
                            id: sticker
                            anchors.centerIn: parent
                            width: 52
                            height: 52
                            url: cell.modelData.url
                            placeholder: ""
                        }
                        KitText {
                            anchors.centerIn: parent
                            visible: sticker.status === Image.Error
                            text: String(cell.modelData.number)
                        }
                        TapHandler {
                            enabled: !composer.busy
                            onTapped: composer.insertSticker(cell.modelData.number)
                        }
                        HoverHandler { id: hover }
                        KitToolTip { visible: hover.hovered; text: cell.modelData.token }
                    }
                }
            }

            RichContent {
                visible: composer.previewOpen
                objectName: "composer.previewView"
                width: parent.width
                html: composer.previewOpen ? composer.previewHtml : ""
                fontSize: 15
                maxImageHeight: 220
                maxWidth: 480
            }
        }
    }

    actions: [
        KitButton {
            kind: "text"
            text: "取消"
            onClicked: dialog.close()
        },
        KitButton {
            objectName: "composer.publish"
            text: "发布"
            enabled: !composer.busy
            onClicked: {
                const text = composer.publish()
                if (text === "") return
                dialog.answer(text)
                dialog.close()
            }
        }
    ]
}
