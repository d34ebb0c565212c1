import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// A text button with its icon over its label: the narrow-window tools and the tiles of the sheet.
// Its tooltip is the one its row shares (`tips`).
T.AbstractButton {
    id: tile
    property var tool: ({})
    property EditorToolTip tips: null
    objectName: "editor.tile." + (tool.key || "")
    implicitHeight: 64
    padding: 6
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : 0.45
    Accessible.name: tool.tip || ""
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    onHoveredChanged: if (tips) tips.follow(tile, tool.tip || "", hovered)

    contentItem: Column {
        spacing: 4
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: tile.tool.icon || ""
            color: Theme.primary
        }
        KitText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: tile.tool.tip || ""
            role: "bodySmall"
            elide: Text.ElideRight
        }
    }
    background: Rectangle {
        radius: 12
        color: tile.down ? Theme.alpha(Theme.primary, 0.14) : tile.hovered || tile.visualFocus ? Theme.alpha(Theme.primary, 0.08) : "transparent"
        border.width: tile.visualFocus ? 1.5 : 0
        border.color: Theme.primary
    }
}
