import QtQuick
import Lyrano.App

// A run of rich text in the reading size that is part of its content's one selection: it tells
// the selection where it stands, shows its own part of the range, and still opens its links on a
// click. Presses and drags are the content's (see RichContent); the run never takes the focus.
TextEdit {
    id: run
    property string html
    // A RichContent, which a part cannot name (RichContent builds its parts), so the lint
    // sees an Item where its members are read: those reads are marked for it.
    required property Item renderer
    required property RichSelection selection
    required property int blockIndex
    required property int runIndex
    readonly property real naturalWidth: implicitWidth
    readonly property var range: selection.revision >= 0 ? selection.rangeOf(blockIndex, runIndex) : []
    readonly property string shown: RichStyle.selectableRunHtml(html, renderer.fontSize) + (Theme.dark ? "" : "") // qmllint disable type
    text: shown
    // Rich text of our own making (see RichRun).
    textFormat: TextEdit.RichText
    wrapMode: TextEdit.Wrap
    readOnly: true
    selectByMouse: false
    selectByKeyboard: false
    activeFocusOnPress: false
    persistentSelection: true
    color: Theme.onSurface
    selectionColor: Theme.alpha(Theme.primary, 0.28)
    selectedTextColor: Theme.onSurface
    font.pixelSize: renderer.fontSize // qmllint disable type
    LinePitch {
        document: run.textDocument
        pitch: RichStyle.linePixels(run.renderer.fontSize) // qmllint disable type
    }

    function paint() {
        if (range.length === 2) select(range[0], Math.min(range[1], length))
        else deselect()
    }
    onRangeChanged: paint()
    // New text drops the item's own selection: painted again once it is in.
    // (Qt.callLater is a method; the 6.4 lint takes it for a property.)
    onShownChanged: Qt.callLater(paint) // qmllint disable type
    Component.onCompleted: {
        selection.attach(run, blockIndex, runIndex)
        paint()
    }
    onLinkActivated: function(link) { run.renderer.activateLink(link) }
    // The content's own tap handler does not see presses the text takes: taps are handed on.
    TapHandler {
        onTapped: run.renderer.tapText(run.mapToItem(run.renderer, point.position), point.modifiers) // qmllint disable type
        onDoubleTapped: run.renderer.doubleTapText(run.mapToItem(run.renderer, point.position)) // qmllint disable type
    }
    HoverHandler {
        cursorShape: run.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
}
