import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// A horizontally scrolling row of tabs (chips): dragged with any pointer, scrolled by the wheel
// (a downward wheel moves towards the end), with an always visible scrollbar under it.
Item {
    id: strip
    default property alias tabs: row.data
    property real leftInset: 16
    property real rightInset: 16
    property real topInset: 0
    property real bottomInset: 10

    implicitHeight: row.implicitHeight + topInset + bottomInset + 8
    width: parent ? parent.width : 400

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: row.implicitWidth + strip.leftInset + strip.rightInset
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        interactive: contentWidth > width
        Row {
            id: row
            x: strip.leftInset
            y: strip.topInset
            spacing: 8
        }
        T.ScrollBar.horizontal: T.ScrollBar {
            id: bar
            // Thumb and track always show while the row can scroll.
            visible: scroller.contentWidth > scroller.width
            policy: T.ScrollBar.AlwaysOn
            padding: 1
            height: 6
            background: Rectangle { radius: 3; color: Theme.alpha(Theme.onSurface, 0.06) }
            contentItem: Rectangle {
                implicitHeight: 4
                radius: 2
                color: bar.pressed ? Theme.outline : Theme.scrollbarThumb
            }
        }
    }
    // The wheel is the strip's only while it moves the row; otherwise the page scrolls.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: (wheel) => {
            const to = TabStripWheel.target(scroller.contentX, wheel.pixelDelta, wheel.angleDelta,
                                            0, scroller.contentWidth - scroller.width)
            wheel.accepted = to !== undefined
            if (wheel.accepted) scroller.contentX = to
        }
    }
}
