pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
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
            delegate: ToolButton {}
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
                tips: toolTips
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

    // The tools' one tooltip.
    EditorToolTip {
        id: toolTips
        home: area
    }

    // A tool of the desktop toolbar: its icon (or, for the headings, their letters) on a square
    // button. The toolbar holds over fifty, so each is one button, its glyph and its background.
    component ToolButton: T.AbstractButton {
        id: toolButton
        required property var modelData
        objectName: "editor.tool." + modelData.key
        implicitWidth: 42
        implicitHeight: 42
        padding: 0
        opacity: enabled ? 1 : 0.45
        focusPolicy: Qt.StrongFocus
        Accessible.name: modelData.tip
        enabled: area.tools.disabledTools[modelData.key] !== true
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        onClicked: area.tools.run(modelData.key)
        onHoveredChanged: toolTips.follow(toolButton, modelData.tip, hovered || visualFocus)
        onVisualFocusChanged: toolTips.follow(toolButton, modelData.tip, hovered || visualFocus)

        contentItem: Text {
            readonly property bool lettered: toolButton.modelData.face !== ""
            text: lettered ? toolButton.modelData.face : toolButton.modelData.icon
            textFormat: Text.PlainText
            color: Theme.onSurfaceVariant
            // The letters in the application's face, the icons in the icon font.
            font: lettered ? Qt.font({ pixelSize: 17, bold: true })
                           : Qt.font({ family: Theme.iconFont, pixelSize: 21 })
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 13
            color: Theme.alpha(Theme.onSurfaceVariant, toolButton.down ? 0.14 : toolButton.hovered ? 0.08 : 0)
            FocusRing { shown: toolButton.visualFocus; gap: 0 }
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
