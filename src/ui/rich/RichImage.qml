import QtQuick
import Lyrano.App

// A picture of the content: sized by its declared sides and the renderer's bounds, aligned left;
// a click opens the viewer, a right click or long press offers QR recognition.
Item {
    id: image
    required property var block
    // A RichContent, which a part cannot name (RichContent builds its parts), so the lint
    // sees an Item where its members are read: those reads are marked for it.
    required property Item renderer
    readonly property bool failed: picture.status === CachedImage.Error
    readonly property var geometry: RichStyle.imageGeometry(block, width, renderer.maxWidth, // qmllint disable type
                                                            renderer.maxImageHeight, picture.sourceSize)
    readonly property real naturalWidth: Math.min(picture.sourceSize.width > 0 ? picture.sourceSize.width : 360,
                                                 renderer.maxWidth === undefined ? 100000 : renderer.maxWidth) // qmllint disable type
    height: failed ? failedText.implicitHeight : geometry.height

    Text {
        id: failedText
        visible: image.failed
        text: RichStyle.imageFailed
        color: Theme.onSurfaceVariant
        font.pixelSize: image.renderer.fontSize // qmllint disable type
        textFormat: Text.PlainText
        lineHeightMode: Text.FixedHeight
        lineHeight: RichStyle.linePixels(image.renderer.fontSize) // qmllint disable type
    }

    QrImageActions {
        id: actions
        visible: !image.failed
        width: image.geometry.width
        height: image.geometry.height
        src: image.block.url
        openArticle: image.renderer.openArticle // qmllint disable type
        Rectangle {
            width: actions.width
            height: actions.height
            radius: 12
            visible: picture.status !== CachedImage.Ready
            color: Theme.alpha(Theme.brand, 0.08)
            Icon {
                anchors.centerIn: parent
                name: "image"
                size: 30
                color: Theme.brand
            }
        }
        CachedImage {
            id: picture
            objectName: "rich.image"
            width: actions.width
            height: actions.height
            url: image.block.url
            headers: RichStyle.imageHeaders
            fit: "contain"
            radius: 12
            // Decoded at the width it is drawn at, not the picture's own.
            cacheWidth: RichStyle.decodeWidth(image.renderer.width, image.renderer.maxWidth, // qmllint disable type
                                              Screen.devicePixelRatio)
            layer.enabled: image.block.blur && GraphicsInfo.api !== GraphicsInfo.Software
            layer.effect: image.block.blur && GraphicsInfo.api !== GraphicsInfo.Software ? RichStyle.blurEffect() : null
        }
        // Without shader effects (the software renderer) a frosted veil stands in for the blur.
        Rectangle {
            width: actions.width
            height: actions.height
            radius: 12
            visible: image.block.blur && GraphicsInfo.api === GraphicsInfo.Software
                     && picture.status === CachedImage.Ready
            color: Theme.alpha(Theme.surface, 0.86)
        }
        MouseArea {
            id: actionsArea
            width: actions.width
            height: actions.height
            cursorShape: Qt.PointingHandCursor
            hoverEnabled: true
            onClicked: image.renderer.activateImage(image.block.url)
            KitToolTip {
                visible: actionsArea.containsMouse
                text: RichStyle.imageTip
            }
        }
    }
}
