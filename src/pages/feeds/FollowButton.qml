import QtQuick
import Lyrano.App

// Follows or unfollows one site user; nothing for the signed-in user's own id.
Item {
    id: root
    property double peerId: 0
    property var profile: ({})
    property var status: null
    readonly property alias state: button

    implicitWidth: button.hidden ? 0 : control.implicitWidth
    implicitHeight: button.hidden ? 0 : control.implicitHeight
    width: implicitWidth
    height: implicitHeight

    FollowButtonState {
        id: button
        view: root
        // qint64 is unknown to the 6.4 lint (it has no qlonglong); the value reads as a number.
        peerId: root.peerId // qmllint disable type
        profile: root.profile
        status: root.status
    }
    Component.onCompleted: {
        button.appState = Desk.stateOf(root)
        button.start()
    }

    KitButton {
        id: control
        objectName: "followButton"
        visible: !button.hidden
        kind: "tonal"
        iconName: button.iconName
        text: button.label
        enabled: button.enabled
        onClicked: button.toggle()
    }
}
