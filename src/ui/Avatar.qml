import QtQuick
import Lyrano.App

// A round avatar from the user record's "avatar"; the person icon when there is none.
Item {
    id: avatar
    property var user: ({})
    property real radius: 20
    signal tapped()
    signal longPressed()
    property bool interactive: false

    width: radius * 2
    height: radius * 2

    SharedImage {
        anchors.fill: parent
        radius: avatar.radius
        url: SharedActions.textOf(avatar.user, "avatar")
        placeholder: "person"
        placeholderSize: Math.round(avatar.radius)
    }
    // The hover and press tint and the pointer's area, made for an avatar that takes clicks.
    Loader {
        anchors.fill: parent
        active: avatar.interactive
        // qmllint disable unqualified
        sourceComponent: Item {
            Rectangle {
                anchors.fill: parent
                radius: avatar.radius
                color: Theme.onSurface
                opacity: area.pressed ? 0.14 : area.containsMouse ? 0.06 : 0
            }
            MouseArea {
                id: area
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: avatar.tapped()
                onPressAndHold: avatar.longPressed()
            }
        }
        // qmllint enable unqualified
    }
}
