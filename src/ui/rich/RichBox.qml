import QtQuick
import Lyrano.App

// The download and external reader blocks: a tinted box in the current theme around their content.
Rectangle {
    id: box
    required property var block
    // A RichContent, which a part cannot name (RichContent builds its parts), so the lint
    // sees an Item where its members are read: those reads are marked for it.
    required property Item renderer
    readonly property real naturalWidth: 100000  // takes the whole column
    objectName: "rich.box." + block.boxKind
    height: inner.height + 32
    radius: 12
    color: RichStyle.boxBackground
    border.width: 1
    border.color: RichStyle.boxBorder
    NestedContent {
        id: inner
        x: 16
        y: 16
        width: box.width - 32
        html: box.block.html
        renderer: box.renderer
        // A box is part of the same content: it keeps its source page and preview setting.
        sourceUrl: box.renderer.sourceUrl // qmllint disable type
        autoPreview: box.renderer.autoPreview // qmllint disable type
    }
}
