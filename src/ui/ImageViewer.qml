import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The full-window picture viewer: zoom 0.3 to 5 times (wheel and pinch), drag to pan, QR actions
// on the picture, and an error state with the address to copy.
T.Popup {
    id: viewer
    property string url
    property var bytes
    signal finished(bool yes)
    signal openText(string text)

    modal: true
    focus: true
    x: 40
    y: 40
    width: parent ? parent.width - 80 : 800
    height: parent ? parent.height - 80 : 600
    padding: 0
    closePolicy: T.Popup.CloseOnEscape
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.87) }
    background: Item {}
    onClosed: finished(false)

    readonly property bool hasBytes: bytes !== undefined && bytes !== null && bytes.byteLength > 0

    // A Templates control has no default content to skip: ids in this one defer nothing.
    contentItem: Item { // qmllint disable deferred-property-id
        id: stage
        clip: true

        QrImageActions {
            id: qr
            width: stage.width
            height: stage.height
            src: viewer.url
            bytes: viewer.hasBytes ? viewer.bytes : undefined
            opensLinks: false
            onOpenRequested: function(text) { viewer.openText(text) }

            Item {
                id: zoomed
                width: stage.width
                height: stage.height
                property real zoom: 1
                transform: Scale {
                    origin.x: zoomed.width / 2
                    origin.y: zoomed.height / 2
                    xScale: zoomed.zoom
                    yScale: zoomed.zoom
                }
                CachedImage {
                    id: picture
                    objectName: "viewer.picture"
                    anchors.fill: parent
                    fit: "contain"
                    url: viewer.hasBytes ? "" : viewer.url
                    bytes: viewer.hasBytes ? viewer.bytes : new ArrayBuffer(0)
                }
            }
        }
        DragHandler {
            target: zoomed
            acceptedButtons: Qt.LeftButton
        }
        PinchHandler {
            target: null
            // Each gesture's scale starts at 1; the zoom follows its step since the last update.
            property real lastScale: 1
            onActiveChanged: lastScale = 1
            onActiveScaleChanged: {
                zoomed.zoom = Math.max(0.3, Math.min(5, zoomed.zoom * activeScale / lastScale))
                lastScale = activeScale
            }
        }
        WheelHandler {
            onWheel: function(event) {
                const factor = event.angleDelta.y > 0 ? 1.12 : 1 / 1.12
                zoomed.zoom = Math.max(0.3, Math.min(5, zoomed.zoom * factor))
            }
        }
        Spinner {
            anchors.centerIn: parent
            visible: picture.status === CachedImage.Loading
            color: "white"
        }
        Column {
            anchors.centerIn: parent
            visible: picture.status === CachedImage.Error
            spacing: 15
            KitText {
                objectName: "viewer.error"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "图片暂时无法加载"
                color: "white"
            }
            KitButton {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: viewer.url !== ""
                kind: "text"
                text: "复制图片链接"
                onClicked: SharedActions.copy(stage, viewer.url, "已复制")
            }
        }
        KitText {
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.margins: 10
            text: "右键图片可识别二维码链接 · 滚轮缩放"
            color: Qt.rgba(1, 1, 1, 0.7)
            font.pixelSize: 12
            wrapMode: Text.NoWrap
        }
        T.RoundButton {
            id: closeButton
            objectName: "viewer.close"
            anchors.top: parent.top
            anchors.right: parent.right
            width: 44
            height: 44
            onClicked: viewer.close()
            Accessible.name: "关闭图片"
            contentItem: Icon { name: "close"; color: Theme.onSecondaryContainer }
            background: Rectangle {
                radius: 22
                color: Theme.secondaryContainer
                opacity: closeButton.hovered ? 1 : 0.92
            }
            KitToolTip { text: "关闭图片"; visible: closeButton.hovered }
        }
    }
}
