import QtQuick
import Lyrano.App

// Stands where an article video or lottery will play, saying which one.
Item {
    id: slot
    required property var block
    required property Item renderer
    readonly property real naturalWidth: 100000  // takes the whole column
    height: holder.height

    Rectangle {
        id: holder
        objectName: "rich.placeholder." + slot.block.kind
        // A video is at most the renderer's maxWidth wide (760 when it has none), aligned left.
        width: slot.block.kind === "video"
               ? Math.min(slot.width, slot.renderer.maxWidth === undefined ? 760 : slot.renderer.maxWidth)
               : slot.width
        height: column.implicitHeight + 28
        radius: 12
        color: Theme.surfaceContainer
        border.width: 1
        border.color: Theme.outlineVariant
        Icon {
            x: 16
            y: 14
            name: slot.block.kind === "video" ? "smart_display" : "redeem"
            size: 28
            color: Theme.primary
        }
        Column {
            id: column
            x: 56
            y: 14
            width: holder.width - 72
            spacing: 4
            KitText {
                width: parent.width
                text: RichStyle.placeholderTitle(slot.block)
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                role: "titleMedium"
            }
            KitText {
                width: parent.width
                text: RichStyle.placeholderText(slot.block)
                wrapMode: Text.WrapAnywhere
                color: Theme.onSurfaceVariant
                role: "bodySmall"
            }
        }
    }
}
