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
    height: row.implicitHeight + 20
    radius: 12
    color: Theme.inverseSurface

    Row {
        id: row
        x: 16
        y: 10
        spacing: 8
        KitText {
            width: banner.width - 16 - close.width - 8 - 8
            anchors.verticalCenter: parent.verticalCenter
            text: banner.notice
            color: Theme.inverseOnSurface
        }
        IconButton {
            id: close
            anchors.verticalCenter: parent.verticalCenter
            iconName: "close"
            tip: "关闭"
            ink: Theme.inverseOnSurface
            onClicked: banner.appState.dismissSettingsNotice()
        }
    }
}
