import QtQuick
import Lyrano.App

// The top-bar bell with the unread count of the notice engine.
IconButton {
    id: bell
    objectName: "shell.bell"
    required property AppState appState
    readonly property InAppNotices notices: appState ? appState.notices : null
    readonly property int unread: notices ? notices.unread : 0
    iconName: unread > 0 ? "notifications" : "notifications_none"
    tip: unread > 0 ? "消息提醒 · " + unread + " 条未读" : "消息提醒"

    Rectangle {
        objectName: "shell.bellBadge"
        visible: bell.notices !== null && bell.notices.enabledAll && bell.unread > 0
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.rightMargin: 2
        anchors.topMargin: 2
        width: Math.max(18, countText.implicitWidth + 8)
        height: 18
        radius: 9
        color: Theme.primary
        KitText {
            id: countText
            anchors.centerIn: parent
            text: bell.unread
            font.pixelSize: 10
            font.weight: Font.Bold
            color: Theme.onPrimary
            wrapMode: Text.NoWrap
        }
    }
}
