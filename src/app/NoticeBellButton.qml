import QtQuick
import Lyrano.App

// The top-bar bell; the unread count and badge come with the notice engine.
IconButton {
    objectName: "shell.bell"
    iconName: "notifications_none"
    tip: "消息提醒"
}
