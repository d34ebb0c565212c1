import QtQuick
import Lyrano.App

// A site sticker, 32 by 32 inline with the text; its alt text when it cannot be loaded.
Item {
    id: sticker
    property string url
    property string alt
    property real fontSize: 17
    readonly property bool failed: picture.status === CachedImage.Error
    readonly property real naturalWidth: width
    // One text line high, so the sticker sits on the line like a glyph.
    width: failed ? fallback.implicitWidth : 32
    height: Math.max(32, RichStyle.linePixels(fontSize))
    CachedImage {
        id: picture
        visible: !sticker.failed
        width: 32
        height: 32
        anchors.verticalCenter: parent.verticalCenter
        url: sticker.url
        headers: RichStyle.imageHeaders
        fit: "contain"
        cacheWidth: 64
    }
    Text {
        id: fallback
        visible: sticker.failed
        anchors.verticalCenter: parent.verticalCenter
        text: sticker.alt
        textFormat: Text.PlainText
        color: Theme.onSurfaceVariant
        font.pixelSize: sticker.fontSize
    }
}
