import QtQuick
import Lyrano.App

// An article video in the column: the inline player, at most the renderer's maxWidth wide (760
// when it has none), aligned left. RichContent loads this file by name when a body holds a video,
// so the player and what it imports are compiled only then.
Item {
    id: part
    required property var block
    // A RichContent, which a part cannot name (RichContent builds its parts), so the lint
    // sees an Item where its members are read: those reads are marked for it.
    required property Item renderer
    readonly property real naturalWidth: 100000  // takes the whole column
    height: player.height

    InlineArticleVideo {
        id: player
        width: Math.min(part.width, part.renderer.maxWidth === undefined ? 760 : part.renderer.maxWidth) // qmllint disable type
        url: part.block.url
        poster: part.block.poster
        title: part.block.title
        sourceUrl: part.block.sourcePage
        autoPreview: part.renderer.autoPreview // qmllint disable type
    }
}
