import QtQuick
import QtQuick.Templates as T
import Lyrano.App

T.ToolTip {
    id: control
    delay: 350
    leftPadding: 13
    rightPadding: 13
    topPadding: 9
    bottomPadding: 9
    y: -implicitHeight - 6
    x: parent ? (parent.width - implicitWidth) / 2 : 0
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    contentItem: KitText {
        text: control.text
        role: "bodySmall"
        color: Theme.tooltipText
        wrapMode: Text.NoWrap
    }
    background: Rectangle {
        radius: 10
        color: Theme.tooltipBackground
    }
}
