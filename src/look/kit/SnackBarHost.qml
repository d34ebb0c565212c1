import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The window's one message host: floating messages at the bottom of the window, above any open
// dialog; text only, the default display time, at most 480 wide (the window width less 32).
// Nothing of it takes input: the host itself accepts no events, and the message is a popup the
// size of its bubble that blocks nothing around it.
Item {
    id: host
    anchors.fill: parent
    property int displayTime: 4000
    readonly property alias text: bubble.message
    readonly property bool showing: bubble.opened

    function show(message) {
        bubble.message = message
        bubble.open()
        timer.restart()
    }

    T.Popup {
        id: bubble
        property string message
        objectName: "messageBubble"
        // Above dialogs opened before or after it.
        z: 10000
        modal: false
        dim: false
        focus: false
        closePolicy: T.Popup.NoAutoClose
        width: Math.min(Shared.snackBarWidth(host.width), contentItem.implicitWidth + leftPadding + rightPadding)
        x: (host.width - width) / 2
        y: host.height - height - 24
        topPadding: 14
        bottomPadding: 14
        leftPadding: 24
        rightPadding: 24
        implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
        contentItem: KitText {
            text: bubble.message
            color: Theme.inverseOnSurface
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 12
            color: Theme.inverseSurface
        }
        enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 160 } }
        exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 160 } }
    }
    Timer {
        id: timer
        interval: host.displayTime
        onTriggered: bubble.close()
    }
}
