import QtQuick
import QtQuick.Window
import QtQuick.Templates as T
import Lyrano.App

// The scrolling page body: always scrollable, content centred and at most maxWidth wide, the
// thumb always shown. The offset is kept in the page's storage (the shell's bucket of the route)
// under storageKey, so returning to the route restores it.
Flickable {
    id: body
    default property alias content: column.data
    property real maxWidth: 1000
    property real padding: 32
    property var storage: null
    property string storageKey: "page-body"

    readonly property real inset: (padding === 32 && Window.width > 0 && Window.width < Theme.narrowWidth) ? 16 : padding

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    contentWidth: width
    // One pixel more than the view keeps it scrollable when the content is short.
    contentHeight: Math.max(column.implicitHeight + inset * 2, height + 1)
    flickableDirection: Flickable.VerticalFlick

    Column {
        id: column
        x: Math.max(body.inset, (body.width - width) / 2)
        y: body.inset
        width: Math.min(body.maxWidth, Math.max(0, body.width - body.inset * 2))
    }

    T.ScrollBar.vertical: KitScrollBar { objectName: "pageBody.scrollBar" }

    // Scrolls back so that `item` (inside the body) starts at the top, when it lies above the view.
    function reveal(item) {
        if (!item) return
        const top = item.mapToItem(body.contentItem, 0, 0).y - inset
        if (top < contentY) contentY = Math.max(0, top)
    }

    ScrollMemory { view: body; storage: body.storage; storageKey: body.storageKey }
}
