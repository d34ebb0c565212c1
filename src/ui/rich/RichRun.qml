import QtQuick
import Lyrano.App

// A run of rich text in the reading size; links go to the renderer.
Text {
    id: run
    property string html
    required property Item renderer
    readonly property real naturalWidth: implicitWidth
    text: RichStyle.runHtml(html, renderer.fontSize) + (Theme.dark ? "" : "")
    textFormat: Text.RichText
    wrapMode: Text.Wrap
    color: Theme.onSurface
    linkColor: "#9671de"
    font.pixelSize: renderer.fontSize
    lineHeight: RichStyle.lineHeight
    onLinkActivated: function(link) { run.renderer.activateLink(link) }
    HoverHandler {
        cursorShape: run.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
}
