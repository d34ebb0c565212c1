pragma ComponentBehavior: Bound
import QtQuick
import Lyrano.App

// The skeleton while a page loads: a title, then an article shape or a grid of cards.
PageBody {
    id: skeleton
    property bool article: false
    storageKey: "loading-placeholder"
    maxWidth: 1500
    padding: 32
    Accessible.ignored: true

    readonly property color block: Theme.alpha(Theme.onSurface, 0.055)
    readonly property real available: Math.min(maxWidth, Math.max(0, width - inset * 2))
    readonly property int columns: available < 600 ? 2 : available < 1000 ? 3 : 4
    readonly property real cardWidth: (available - 16 * (columns - 1)) / columns

    Rectangle { width: 240; height: skeleton.article ? 38 : 28; radius: 12; color: skeleton.block }
    Item { width: 1; height: 14 }
    Rectangle { width: 170; height: 14; radius: 12; color: skeleton.block }
    Item { width: 1; height: 28 }

    Column {
        visible: skeleton.article
        width: parent.width
        Rectangle { width: parent.width; height: 200; radius: 12; color: skeleton.block }
        Item { width: 1; height: 24 }
        Repeater {
            model: skeleton.article ? 6 : 0
            Column {
                width: parent.width
                Rectangle { width: parent.width; height: 14; radius: 12; color: skeleton.block }
                Item { width: 1; height: 14 }
            }
        }
    }
    Flow {
        visible: !skeleton.article
        width: parent.width
        spacing: 16
        Repeater {
            model: skeleton.article ? 0 : skeleton.columns * 2
            Column {
                objectName: "skeletonCard"
                width: skeleton.cardWidth
                bottomPadding: 8  // with the flow's 16 gives the 24 between rows
                Rectangle { width: parent.width; height: 0.6 * parent.width; radius: 12; color: skeleton.block }
                Item { width: 1; height: 12 }
                Rectangle { width: parent.width; height: 14; radius: 12; color: skeleton.block }
                Item { width: 1; height: 8 }
                Rectangle { width: 0.6 * parent.width; height: 11; radius: 12; color: skeleton.block }
            }
        }
    }
}
