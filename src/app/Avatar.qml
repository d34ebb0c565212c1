import QtQuick
import Lyrano.App

// The user's round mark in the sidebar footer: the first letter of the nickname on the brand tint.
Rectangle {
    property var user: ({})
    property int radiusSize: 19
    readonly property string nick: user ? (user.nickname || user.name || "") : ""
    implicitWidth: radiusSize * 2
    implicitHeight: radiusSize * 2
    width: radiusSize * 2
    height: radiusSize * 2
    radius: radiusSize
    color: Theme.alpha(Theme.primary, 0.16)
    KitText {
        anchors.centerIn: parent
        text: parent.nick !== "" ? parent.nick.charAt(0).toUpperCase() : "岚"
        color: Theme.primary
        font.pixelSize: 16
        font.weight: Font.Bold
        wrapMode: Text.NoWrap
    }
}
