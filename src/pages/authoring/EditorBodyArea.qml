pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The body field (the visual view, or the HTML source in HTML mode) and the live preview: side by
// side when the area is wider than 1000, else the preview under the field. The body's own
// shortcuts (bold, italic, underline, undo, redo, find) hold only while the field has the focus.
Item {
    id: area
    required property PostEditorState editor
    required property PostEditorTools tools
    property real windowHeight: 820
    property real windowWidth: 1280
    readonly property bool sideBySide: editor.livePreview && width > 1000
    // The body's lines stand 1.8 times the size apart, in both views.
    readonly property real lineSpacing: 1.8
    readonly property real lineHeight: TextPitch.pixels(editor.fontSize, lineSpacing)
    readonly property real fieldMinimum: lineHeight * 21 + 36
    readonly property real fieldMaximum: lineHeight * 45 + 36
    readonly property real columnWidth: sideBySide ? (width - 16) / 2 : width
    readonly property Item activeField: editor.htmlMode ? source : visual.edit

    implicitHeight: sideBySide ? Math.max(fieldBox.height, preview.height)
                               : fieldBox.height + (editor.livePreview ? preview.height + 16 : 0)

    function focusField() { activeField.forceActiveFocus() }
    function selectSource(start, end) {
        if (editor.htmlMode) source.select(start, end)
    }
    // The source field follows the body only while it is shown, and only once it has the width of
    // its view (a long text is laid out again at every width it passes through, a few pixels
    // wide a line per character: a page being made gives the field its own width first, then
    // none, then its box's); the mode switch brings it up to date. Only the stretch that differs
    // is replaced.
    function syncSource() {
        if (editor.htmlMode && source.width === sourceView.width && source.width >= visual.surface.leastWidth) {
            editor.showSource(sourceText)
            sourceGiven = true
        }
    }
    // The source field speaks for the body only once it was given the body: what its document
    // reports while the field is being made (its line pitch set on the empty text) is no edit, and
    // in a page made in the HTML view it would empty the body.
    property bool sourceGiven: false

    // The editor's properties all notify on one signal: this one changes only with the mode.
    readonly property bool htmlMode: editor.htmlMode
    onHtmlModeChanged: {
        syncSource()
        focusField()
    }

    Rectangle {
        id: fieldBox
        width: area.columnWidth
        height: Math.min(area.fieldMaximum, Math.max(area.fieldMinimum,
                    area.editor.htmlMode ? source.implicitHeight : visual.textHeight))
        radius: 14
        color: "transparent"
        border.width: area.activeField.activeFocus ? 1.5 : 1
        border.color: area.activeField.activeFocus ? Theme.primary : Theme.outlineVariant

        VisualEditor {
            id: visual
            objectName: "editor.visual"
            visible: !area.editor.htmlMode
            anchors.fill: parent
            anchors.margins: 1
            enabled: !area.editor.busy
            windowWidth: area.windowWidth
            keyHandler: (event) => { if (area.tools.shortcut(event.key, event.modifiers)) event.accepted = true }
            placeholder: "从这里开始，把灵感变成作品…"
            fontSize: area.editor.fontSize
            lineHeight: area.lineHeight
            Component.onCompleted: area.editor.attachSurface(surface)
            onContextMenuRequested: (position) => menu.openAt(position)
        }

        Flickable {
            id: sourceView
            visible: area.editor.htmlMode
            anchors.fill: parent
            anchors.margins: 1
            contentWidth: width
            contentHeight: source.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: KitScrollBar {}
            function ensureVisible(rect) {
                if (contentY >= rect.y)
                    contentY = rect.y
                else if (contentY + height <= rect.y + rect.height)
                    contentY = rect.y + rect.height - height
            }

            KitTextArea {
                id: source
                objectName: "editor.body"
                width: sourceView.width
                // The whole box takes a click, below the last line too.
                height: Math.max(implicitHeight, sourceView.height)
                // The body's count is the status line's; the field's own would count it again.
                length: 0
                contextMenu.opensOnRightClick: false
                placeholderText: "从这里开始，把灵感变成作品…"
                // The selection outlives the focus: the assistant and the tools read it after
                // their button took the focus.
                persistentSelection: true
                font: Theme.monoFontOfSize(area.editor.fontSize)
                lineSpacing: area.lineSpacing
                enabled: !area.editor.busy
                background: Rectangle { color: "transparent" }
                onWidthChanged: area.syncSource()
                onSelectionStartChanged: area.editor.setSelection(selectionStart, selectionEnd)
                onSelectionEndChanged: area.editor.setSelection(selectionStart, selectionEnd)
                onCursorPositionChanged: area.editor.setSelection(selectionStart, selectionEnd)
                onCursorRectangleChanged: sourceView.ensureVisible(cursorRectangle)
                Keys.onPressed: (event) => { if (area.tools.shortcut(event.key, event.modifiers)) event.accepted = true }
                // The editor's panel, as in the visual view.
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: (eventPoint) => menu.openAt(eventPoint.position)
                }
            }
            // The body goes between the field and the editor without passing through a script
            // (a string of the whole body at each key), in the document's own text: the field's
            // `text` turns no-break spaces into spaces.
            FieldText {
                id: sourceText
                document: source.textDocument
                onTyped: if (area.sourceGiven) area.editor.takeSource(sourceText)
            }
        }
    }

    // The body's own context menu, in both views; its entries run through the page's tools.
    EditorContextMenu {
        id: menuModel
        target: area.tools
        busy: area.editor.busy
        onRequested: (key, label) => area.tools.runFromMenu(key, label)
    }
    EditorMenuPanel {
        id: menu
        parent: T.Overlay.overlay
        model: menuModel
        field: area.activeField
    }
    Connections {
        target: visual.surface
        function onShowImage(address) {
            viewer.url = address
            viewer.open()
        }
        function onImageMenu(start, end, slice, globalPosition) {
            if (area.editor.busy) return
            imageMenu.showAt(start, end, slice, area.editor.content, area.tools.imageMenuEntries(slice), globalPosition)
        }
        function onEditComponent(start, end, slice) { area.tools.editComponent(start, end, slice) }
    }
    // A right-clicked picture: view it, change it in the image dialog, blur it or delete it.
    EditorImageMenu {
        id: imageMenu
        onChosen: (value, start, end, slice, body) => {
            switch (value) {
            case "preview":
                viewer.url = area.tools.imageAddress(slice)
                viewer.open()
                break
            case "delete": area.tools.deleteImage(start, end, body); break
            case "blur": area.tools.toggleImageBlur(start, end, slice, body); break
            default: area.tools.editImage(start, end, value)
            }
        }
    }
    ImageViewer { id: viewer }

    Surface {
        id: preview
        objectName: "editor.preview"
        visible: area.editor.livePreview
        x: area.sideBySide ? area.columnWidth + 16 : 0
        y: area.sideBySide ? 0 : fieldBox.height + 16
        width: area.columnWidth
        height: previewColumn.implicitHeight + 32
        padding: 16
        color: Theme.alpha(Theme.primary, 0.04)

        Column {
            id: previewColumn
            width: parent.width
            spacing: 10
            KitText {
                text: "本机预览"
                role: "titleSmall"
                color: Theme.primary
            }
            Flickable {
                id: previewScroll
                objectName: "editor.preview.scroll"
                width: parent.width
                height: Math.min(760, Math.max(320, area.windowHeight * 0.62))
                contentWidth: width
                contentHeight: previewContent.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                T.ScrollBar.vertical: KitScrollBar {}
                RichContent {
                    id: previewContent
                    width: previewScroll.width - 14
                    html: area.editor.previewHtml
                    fontSize: 15
                }
            }
        }
    }
}
