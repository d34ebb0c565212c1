import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// A tooltip above its item, or below it where the window has no room above; shifted sideways
// inside the window near its edges.
T.ToolTip {
    id: control
    delay: 350
    leftPadding: 13
    rightPadding: 13
    topPadding: 9
    bottomPadding: 9
    margins: 6
    y: -implicitHeight - 6
    x: parent ? (parent.width - implicitWidth) / 2 : 0
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    onAboutToShow: {
        const anchor = control.parent
        if (!anchor) return
        const top = anchor.mapToItem(null, 0, 0).y
        y = top - implicitHeight - 6 >= margins ? -implicitHeight - 6 : anchor.height + 6
    }
    contentItem: KitText {
        text: control.text
        role: "bodySmall"
        color: Theme.tooltipText
        wrapMode: Text.NoWrap
    }
    background: Rectangle {
        objectName: "kitToolTip.surface"
        radius: 10
        color: Theme.tooltipBackground
    }
}
