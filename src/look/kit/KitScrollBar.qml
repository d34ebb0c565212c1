import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The scroll bar of every scrolling view: a 7 thick thumb (radius 8) on a strip wide enough to
// grab, shown while there is more to see than the view holds. The thumb follows a drag; a press
// on the strip beside it pages towards the pointer. However long the content, the thumb stays
// long enough to find and hold.
T.ScrollBar {
    id: bar
    // Templates give a control no size of its own: take the thumb's and the padding's.
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 3
    policy: T.ScrollBar.AlwaysOn
    visible: size < 1
    minimumSize: {
        const length = orientation === Qt.Vertical ? height : width
        return length > 0 ? Math.min(1, 40 / length) : 0
    }

    contentItem: Rectangle {
        objectName: "scrollThumb"
        implicitWidth: 7
        implicitHeight: 7
        radius: 8
        color: bar.pressed ? Theme.alpha(Theme.primary, 0.8)
             : bar.hovered ? Theme.alpha(Theme.primary, 0.62) : Theme.scrollbarThumb
    }
}
