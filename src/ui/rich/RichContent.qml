import QtQuick
import Lyrano.App

// Site HTML shown as a column of blocks: rich-text paragraphs with inline stickers, spoilers and
// rainbow runs, pictures, collapsible sections, download and external boxes, and the reader's
// video and lottery blocks. Laid out at once (no lazy list); nested parts are renderers too.
Column {
    id: content
    property string html
    property bool autoPreview: true
    property string sourceUrl
    // The reading size: the scope's AppState.fontSize when a scope stands above, else 17; a
    // caller may set its own.
    property real fontSize: {
        const scope = Desk.scopeOf(content)
        return scope && scope.state && scope.state.fontSize > 0 ? scope.state.fontSize : 17
    }
    property var maxImageHeight: undefined   // number, or undefined = unbounded
    property var maxWidth: undefined          // number, or undefined = unbounded
    // A function taking an article id (the scope's open of an article route), or undefined.
    property var openArticle: undefined
    // The outermost renderer; nested renderers hand their link and picture taps to it.
    property Item owner: null
    readonly property Item outermost: owner ? owner : content

    // Every tapped link and picture of this content, nested parts included.
    signal linkActivated(string link)
    signal imageActivated(string url)

    function activateLink(link) {
        if (owner) { owner.activateLink(link); return }
        linkActivated(link)
        SharedActions.openLink(content, link, false, openArticle)
    }
    function activateImage(url) {
        if (owner) { owner.activateImage(url); return }
        imageActivated(url)
        SharedActions.showImage(content, url, new ArrayBuffer(0), openArticle)
    }

    // The width the content would take unwrapped (full-width blocks count as very wide), so that
    // content nested inline takes no more room than it needs.
    readonly property real naturalWidth: {
        let widest = 0
        for (let i = 0; i < slots.count; ++i) {
            const slot = slots.itemAt(i)
            if (slot) widest = Math.max(widest, slot.naturalWidth)
        }
        return widest
    }

    spacing: Math.round(fontSize * 0.7)
    // True while the HTML is being parsed (off the GUI thread); the earlier blocks stay meanwhile.
    readonly property bool loading: blocks.loading

    RichContentModel {
        id: blocks
        html: content.html
        sourceUrl: content.sourceUrl
    }

    Spinner {
        visible: blocks.loading && slots.count === 0
        size: 20
    }

    Repeater {
        id: slots
        model: blocks.blocks
        delegate: Item {
            id: slot
            required property var modelData
            readonly property real naturalWidth: loader.item ? loader.item.naturalWidth : 0
            width: content.width
            height: loader.height
            Loader {
                id: loader
                width: parent.width
                sourceComponent: {
                    switch (slot.modelData.kind) {
                    case "paragraph": return paragraph
                    case "image": return image
                    case "details": return details
                    case "box": return box
                    default: return placeholder   // video, lottery
                    }
                }
            }
            Component { id: paragraph; RichParagraph { block: slot.modelData; renderer: content } }
            Component { id: image; RichImage { block: slot.modelData; renderer: content } }
            Component { id: details; RichDetails { block: slot.modelData; renderer: content } }
            Component { id: box; RichBox { block: slot.modelData; renderer: content } }
            Component { id: placeholder; RichPlaceholder { block: slot.modelData; renderer: content } }
        }
    }
}
