import QtQuick
import Lyrano.App

// A run of rich text in the reading size; links go to the renderer.
Text {
    id: run
    property string html
    // A RichContent, which a part cannot name (RichContent builds its parts), so the lint
    // sees an Item where its members are read: those reads are marked for it.
    required property Item renderer
    readonly property real naturalWidth: implicitWidth
    text: RichStyle.runHtml(html, renderer.fontSize) + (Theme.dark ? "" : "") // qmllint disable type
    // Rich text of our own making: the content model writes only the elements it keeps, with its
    // text escaped; pictures are blocks of their own, never fetched by the text.
    textFormat: Text.RichText
    wrapMode: Text.Wrap
    color: Theme.onSurface
    linkColor: "#9671de"
    font.pixelSize: renderer.fontSize // qmllint disable type
    lineHeightMode: Text.FixedHeight
    lineHeight: RichStyle.linePixels(renderer.fontSize) // qmllint disable type
    onLinkActivated: function(link) { run.renderer.activateLink(link) }
    HoverHandler {
        cursorShape: run.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
}
