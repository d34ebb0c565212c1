pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// Posts as a virtualized grid of cards (the model's rows are post records): columns and gaps by
// the width, rows 280 high (a page may set its own), centred and at most `maxWidth` wide. The grid
// scrolls; header and footer scroll with it.
Item {
    id: root
    property alias model: grid.model
    property alias header: grid.header
    property alias footer: grid.footer
    property alias view: grid
    property real maxWidth: 1500
    property real inset: 32
    property bool pinBadges: true
    property bool compactCards: false
    // The scroll offset is kept in the page's storage under this key.
    property var storage: null
    property string storageKey: "post-grid"
    // Whether rows beyond the screen are built ahead of scrolling. A page turns it off while the
    // pictures of its first screen are on their way: those rows would only hold that screen back.
    property bool buildAhead: true
    signal postTapped(int id)
    // Scrolled cards never draw over (or take the clicks of) what lies above or below the grid;
    // the clip is the whole width, so the cards' shadows stay.
    clip: true

    // The width the cards share, without the outer gap.
    readonly property real inner: Math.max(0, Math.min(maxWidth, width - inset * 2))
    property int columns: PostGridLayout.columns(inner)
    property real columnGap: PostGridLayout.gap(inner)
    property real rowGap: columnGap
    property real rowHeight: PostGridLayout.rowHeight
    // A card's object name is this and the post's id ("quick.42").
    property string keyPrefix: "post."

    GridView {
        id: grid
        objectName: "postGrid.view"
        x: (root.width - root.inner) / 2
        width: root.inner + root.columnGap
        height: root.height
        topMargin: root.inset
        bottomMargin: root.inset
        cellWidth: width / root.columns
        cellHeight: root.rowHeight + root.rowGap
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        cacheBuffer: root.buildAhead ? 600 : 0
        T.ScrollBar.vertical: bar
        ScrollMemory { view: grid; storage: root.storage; storageKey: root.storageKey }
        delegate: Item {
            id: cell
            required property int postId
            required property string title
            required property string cover
            required property bool pinned
            required property string category
            required property var author
            required property string authorName
            required property int viewCount
            width: grid.cellWidth
            height: grid.cellHeight
            PostCard {
                objectName: root.keyPrefix + cell.postId
                width: parent.width - root.columnGap
                height: root.rowHeight
                title: cell.title
                cover: cell.cover
                pinned: cell.pinned
                category: cell.category
                author: cell.author
                authorName: cell.authorName
                viewCount: cell.viewCount
                pinBadges: root.pinBadges
                compactCards: root.compactCards
                onTapped: root.postTapped(cell.postId)
            }
        }
    }
    KitScrollBar {
        id: bar
        anchors.right: parent.right
        height: parent.height
    }
}
