import QtQuick
import Lyrano.App

// The removable bar above the chat composer: the message answered, or the attached picture.
Rectangle {
    id: bar
    property string text
    signal closed()

    implicitHeight: Math.max(36, label.implicitHeight + 14)
    radius: 12
    color: Theme.alpha(Theme.primary, 0.08)

    KitText {
        id: label
        anchors.left: parent.left
        anchors.right: close.left
        anchors.leftMargin: 14
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        text: bar.text
        role: "bodySmall"
        color: Theme.onSurfaceVariant
        maximumLineCount: 2
        elide: Text.ElideRight
    }
    IconButton {
        id: close
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        iconName: "close"
        tip: "取消引用"
        onClicked: bar.closed()
    }
}
