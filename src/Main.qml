import QtQuick
import Lyrano.App

// The root until the shell arrives: a spinner while the state loads, then who is signed in.
Rectangle {
    color: Theme.background

    Spinner {
        anchors.centerIn: parent
        size: 40
        visible: AppState.loading
    }

    KitText {
        anchors.centerIn: parent
        visible: !AppState.loading
        role: "titleLarge"
        color: Theme.primary
        text: AppState.uid > 0 ? (AppState.user.nickname || "") : "未登录"
    }
}
