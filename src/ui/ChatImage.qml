import QtQuick
import Lyrano.App

// A chat picture by its id, from the signed-in user's chat image cache; a tap opens the viewer.
Item {
    id: box
    property string imageId
    property real maxWidth: 260
    readonly property real ratio: picture.sourceSize.width > 0 ? picture.sourceSize.height / picture.sourceSize.width : 0.75

    implicitWidth: maxWidth
    implicitHeight: picture.status === CachedImage.Ready ? Math.min(360, Math.round(maxWidth * ratio)) : 150

    ChatImageSource {
        id: source
        appState: Desk.stateOf(box)
        imageId: box.imageId
    }
    Rectangle {
        anchors.fill: parent
        radius: 14
        visible: picture.status !== CachedImage.Ready
        color: Theme.alpha(Theme.brand, 0.08)
        Column {
            anchors.centerIn: parent
            spacing: 6
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: source.errorText !== "" ? "broken_image" : "image"
                size: 28
                color: Theme.brand
            }
            KitText {
                visible: source.errorText !== ""
                width: box.width - 24
                horizontalAlignment: Text.AlignHCenter
                text: source.errorText
                role: "bodySmall"
                color: Theme.onSurfaceVariant
            }
        }
    }
    CachedImage {
        id: picture
        anchors.fill: parent
        bytes: source.bytes
        fit: "cover"
        radius: 14
        cacheWidth: 720
    }
    MouseArea {
        anchors.fill: parent
        enabled: picture.status === CachedImage.Ready
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: SharedActions.showImage(box, "", source.bytes, undefined)
    }
}
