pragma ComponentBehavior: Bound
import QtQuick
import Lyrano.App

// The tools above the body: the desktop toolbar (a window at least 700 wide) or the narrow-window
// tools, then the mode and preview chips with the mode hint and the status line.
Column {
    id: area
    required property PostEditorState editor
    required property PostEditorTools tools
    property bool desktop: true
    spacing: 10

    Flow {
        objectName: "editor.toolbar"
        visible: area.desktop
        width: parent.width
        spacing: 2
        AssistantButton {}
        Repeater {
            model: area.desktop ? area.tools.desktopTools : []
            delegate: IconButton {
                id: toolButton
                required property var modelData
                objectName: "editor.tool." + modelData.key
                iconName: modelData.icon
                tip: modelData.tip
                enabled: area.tools.disabledTools[modelData.key] !== true
                onClicked: area.tools.run(modelData.key)
                KitText {
                    visible: toolButton.modelData.face !== ""
                    anchors.centerIn: parent
                    text: toolButton.modelData.face
                    font.pixelSize: 17
                    font.bold: true
                    color: Theme.onSurfaceVariant
                }
            }
        }
    }

    AssistantButton { visible: !area.desktop }

    Flow {
        objectName: "editor.mobileTools"
        visible: !area.desktop
        width: parent.width
        spacing: 4
        Repeater {
            model: area.desktop ? [] : area.tools.mobileTools
            delegate: EditorToolTile {
                required property var modelData
                width: (area.width - 12) / 4
                tool: modelData
                enabled: area.tools.disabledTools[modelData.key] !== true
                onClicked: area.tools.run(modelData.key)
            }
        }
    }

    Flow {
        width: parent.width
        spacing: 10
        Chip {
            objectName: "editor.htmlMode"
            text: "HTML源码"
            checked: area.editor.htmlMode
            enabled: !area.editor.busy
            onToggled: area.editor.htmlMode = checked
        }
        Chip {
            objectName: "editor.livePreview"
            text: "实时预览"
            checked: area.editor.livePreview
            onToggled: area.editor.livePreview = checked
        }
        KitText {
            height: 32
            verticalAlignment: Text.AlignVCenter
            text: area.tools.modeHint
            color: Theme.primary
            font.pixelSize: 11
        }
        KitText {
            objectName: "editor.statusLine"
            height: 32
            verticalAlignment: Text.AlignVCenter
            text: area.tools.statusLine
            color: Theme.onSurfaceVariant
            font.pixelSize: 11
        }
    }

    // "AI 投稿助手": the assistant over the post as it is now.
    component AssistantButton: KitButton {
        id: aiButton
        objectName: "editor.tool.ai"
        kind: "tonal"
        iconName: "auto_awesome"
        text: "AI 投稿助手"
        enabled: !area.editor.busy
        onClicked: area.tools.run("ai")
        KitToolTip { text: "AI 投稿助手"; visible: aiButton.hovered }
    }
}
