import QtQuick
import Lyrano.App

// What the editor's card holds: the tools above the body, then the body with its live preview.
// The page makes it once its first frame is drawn.
Column {
    id: work
    objectName: "editor.work"
    required property PostEditorState editor
    required property PostEditorTools tools
    property bool desktop: true
    property real windowHeight: 820
    property real windowWidth: 1280
    readonly property alias body: body
    spacing: 12

    EditorToolArea {
        width: parent.width
        editor: work.editor
        tools: work.tools
        desktop: work.desktop
    }
    Rectangle { width: parent.width; height: 1; color: Theme.outlineVariant }
    EditorBodyArea {
        id: body
        width: parent.width
        editor: work.editor
        tools: work.tools
        windowHeight: work.windowHeight
        windowWidth: work.windowWidth
    }
}
