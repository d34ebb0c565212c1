import QtQuick
import Lyrano.App

// Floating messages at the bottom of the window: text only, the default display time, at most
// 480 wide (the window width less 32).
Item {
    id: host
    anchors.fill: parent
    property int displayTime: 4000
    z: 1000

    function show(message) {
        bubble.text = message
        bubble.opacity = 1
        timer.restart()
    }

    Rectangle {
        id: bubble
        property alias text: label.text
        opacity: 0
        visible: opacity > 0
        width: Math.min(Shared.snackBarWidth(host.width), label.implicitWidth + 48)
        height: label.implicitHeight + 28
        radius: 12
        color: Theme.inverseSurface
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        Behavior on opacity { NumberAnimation { duration: 160 } }
        KitText {
            id: label
            anchors.fill: parent
            anchors.margins: 14
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            color: Theme.inverseOnSurface
            verticalAlignment: Text.AlignVCenter
        }
    }
    Timer {
        id: timer
        interval: host.displayTime
        onTriggered: bubble.opacity = 0
    }
}
