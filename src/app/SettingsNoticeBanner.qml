import QtQuick
import Lyrano.App

// The settings file's one-time notice (set aside, or a change not saved), above whatever the
// window shows: the login page or the shell. Closing it dismisses it for good.
Rectangle {
    id: banner
    required property AppState appState
    readonly property string notice: appState ? appState.settingsNotice : ""

    objectName: "settingsNotice"
    visible: notice !== ""
    anchors.horizontalCenter: parent.horizontalCenter
    y: 16
    z: 10
    width: Math.min(parent.width - 32, 640)
    height: Math.max(message.implicitHeight, close.height) + 20
    radius: 12
    color: Theme.inverseSurface

    KitText {
        id: message
        x: 16
        y: 10
        width: banner.width - 16 - 8 - close.width - 8
        text: banner.notice
        color: Theme.inverseOnSurface
    }
    IconButton {
        id: close
        anchors.right: parent.right
        anchors.rightMargin: 8
        y: 10
        iconName: "close"
        tip: "关闭"
        ink: Theme.inverseOnSurface
        onClicked: banner.appState.dismissSettingsNotice()
    }
}
