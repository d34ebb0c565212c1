// Not a bound file: components here are built by a Loader, outside their creation context, which Qt
// 6.4 refuses for a bound component. The lint cannot follow the file's ids into them; they are
// marked for it (qmllint disable unqualified).
import QtQuick
import Lyrano.App

// Site HTML shown as a column of blocks: rich-text paragraphs with inline stickers, spoilers and
// rainbow runs, pictures, collapsible sections, download and external boxes, and the reader's
// video and lottery blocks. Blocks are built only near the part of the window that shows them
// (long articles stay cheap); nested parts are renderers too.
RichBlockColumn {
    id: content
    property string html
    property bool autoPreview: true
    property string sourceUrl
    // The reading size: the scope's AppState.fontSize when a scope stands above, else 17; a
    // caller may set its own.
    fontSize: {
        const scope = Desk.scopeOf(content)
        return scope && scope.state && scope.state.fontSize > 0 ? scope.state.fontSize : 17
    }
    property var maxImageHeight: undefined   // number, or undefined = unbounded
    property var maxWidth: undefined          // number, or undefined = unbounded
    // A function taking an article id (the scope's open of an article route), or undefined.
    property var openArticle: undefined
    // The outermost renderer; nested renderers hand their link and picture taps to it. It and
    // `enclosing` are renderers, a type this one cannot name for itself: the lint sees Items where
    // their members are read, and those reads are marked for it.
    property Item owner: null
    // The renderer this one is nested in, if any.
    property Item enclosing: null
    readonly property Item outermost: owner ? owner : content
    // The whole content as one selectable text area: a drag, a shift-click, a double-click or
    // Ctrl+A select across paragraphs, Ctrl+C and the context menu copy. Only the outermost
    // renderer's paragraphs take part; the others keep their text as it is.
    property bool selectable: false
    readonly property RichSelection selection: selectable && !owner ? textSelection : null
    // What the text context menu reads of its target.
    readonly property string selectedText: selection ? selection.selectedText : ""
    readonly property bool readOnly: true
    readonly property bool canPaste: false
    readonly property int length: blocks.length
    function copy() { if (selection) selection.copy() }
    function selectAll() { if (selection) selection.selectAll() }
    // A click (a shift-click extends) and a double click at `position`, in this item.
    function tapText(position, modifiers) {
        forceActiveFocus()
        textSelection.begin(position, (modifiers & Qt.ShiftModifier) !== 0)
    }
    function doubleTapText(position) { textSelection.selectWordAt(position) }
    function cut() {}
    function paste() {}

    // Every tapped link and picture of this content, nested parts included.
    signal linkActivated(string link)
    signal imageActivated(string url)

    function activateLink(link) {
        if (owner) { owner.activateLink(link); return } // qmllint disable type
        linkActivated(link)
        SharedActions.openLink(content, link, false, openArticle)
    }
    function activateImage(url) {
        if (owner) { owner.activateImage(url); return } // qmllint disable type
        imageActivated(url)
        SharedActions.showImage(content, url, new ArrayBuffer(0), openArticle)
    }
    // A part that now holds something the user did (an opened section, a revealed spoiler) stays
    // built while it scrolls away, and so does every block around it.
    function keepPart(part) {
        keep(part)
        if (enclosing) enclosing.keepPart(content) // qmllint disable type
    }

    spacing: Math.round(fontSize * 0.7)
    blocks: blockModel.blocks
    // True while the HTML is being parsed (off the GUI thread); the earlier blocks stay meanwhile.
    readonly property bool loading: blockModel.loading

    RichContentModel {
        id: blockModel
        html: content.html
        sourceUrl: content.sourceUrl
    }
    // The rest of a long body is built once its head is on screen.
    onRowsDrawn: blockModel.headShown()

    RichSelection {
        id: textSelection
        area: content
        blocks: content.selectable && !content.owner ? content.blocks : []
    }
    TapHandler {
        objectName: "rich.selectTap"
        enabled: content.selection !== null
        acceptedButtons: Qt.LeftButton
        onTapped: content.tapText(point.position, point.modifiers)
        onDoubleTapped: content.doubleTapText(point.position)
    }
    DragHandler {
        id: selectDrag
        objectName: "rich.selectDrag"
        enabled: content.selection !== null
        target: null
        acceptedButtons: Qt.LeftButton
        dragThreshold: 4
        onActiveChanged: {
            if (!active) return
            content.forceActiveFocus()
            textSelection.begin(centroid.pressPosition, (centroid.modifiers & Qt.ShiftModifier) !== 0)
            textSelection.extendTo(centroid.position)
        }
        onCentroidChanged: if (active) textSelection.extendTo(centroid.position)
    }
    TapHandler {
        enabled: content.selection !== null
        acceptedButtons: Qt.RightButton
        onTapped: {
            if (!textSelection.hitsText(point.position)) return
            content.forceActiveFocus()
            // The menu is made on the first right click, not with every renderer.
            if (!copyMenu.item)
                copyMenu.setSource("TextContextMenu.qml", { target: content, opensOnRightClick: false })
            copyMenu.item.popup(point.position.x, point.position.y) // qmllint disable type
        }
    }
    Loader {
        id: copyMenu
        anchors.fill: parent
    }
    Keys.enabled: content.selection !== null
    Keys.onPressed: function(event) {
        if (event.matches(StandardKey.SelectAll)) {
            textSelection.selectAll()
            event.accepted = true
        } else if (event.matches(StandardKey.Copy)) {
            event.accepted = textSelection.copy()
        }
    }

    Spinner {
        visible: blockModel.loading && content.blocks.length === 0
        size: 20
    }

    // qmllint disable unqualified
    delegate: Loader {
        id: slot
        required property var modelData
        required property int index
        // Every part names its natural size; which part is loaded is known only at run time.
        readonly property real naturalWidth: item ? item.naturalWidth : 0 // qmllint disable type
        sourceComponent: {
            switch (slot.modelData.kind) {
            case "paragraph": return paragraph
            case "image": return image
            case "details": return details
            case "box": return box
            case "video":
            case "lottery": return rare
            default: return placeholder
            }
        }
        Component { id: paragraph; RichParagraph { block: slot.modelData; renderer: content; blockIndex: slot.index } }
        Component { id: image; RichImage { block: slot.modelData; renderer: content } }
        Component { id: details; RichDetails { block: slot.modelData; renderer: content } }
        Component { id: box; RichBox { block: slot.modelData; renderer: content } }
        Component { id: placeholder; RichPlaceholder { block: slot.modelData; renderer: content } }
        // Videos and lotteries are rare in a body: their views (the player, the lottery card and
        // the modules they import) are loaded by name when a block first needs one, so that a
        // renderer without them does not compile them.
        Component {
            id: rare
            Loader {
                id: rareView
                readonly property real naturalWidth: item ? item.naturalWidth : 0 // qmllint disable type
                Component.onCompleted: setSource(slot.modelData.kind === "video" ? "RichVideo.qml" : "RichLottery.qml",
                                                 { block: slot.modelData, renderer: content })
                // A row given anew under its name keeps its view, with the new block.
                Binding {
                    target: rareView.item
                    property: "block"
                    value: slot.modelData
                    when: rareView.item !== null
                }
            }
        }
    }
    // qmllint enable unqualified
}
