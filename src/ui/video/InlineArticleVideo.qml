pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
import Lyrano.App

// A video in the flow of an article: a 16:9 picture under a cover (poster, spinner or play
// button) and a caption. The logic lives in the controller.
Item {
    id: root

    property string url
    property string poster
    property string title: "作品视频"
    property string sourceUrl
    property bool autoPreview: false
    readonly property alias controller: video
    // Read by name by the preview check.
    readonly property VideoPlayer player: video.player
    readonly property bool firstFrame: video.firstFrame
    function start() { video.start() }

    implicitWidth: 640
    implicitHeight: card.height + 24
    // The software scene graph (no GPU) draws no layer effects: there the picture's own top
    // corners are rounded instead of the card being masked.
    readonly property bool masked: GraphicsInfo.api !== GraphicsInfo.Software

    InlineArticleVideoController {
        id: video
        objectName: "inlineVideoController"
        url: root.url
        sourceUrl: root.sourceUrl
        autoPreview: root.autoPreview
        view: root
    }

    Rectangle {
        id: card
        y: 12
        width: parent.width
        height: stage.height + caption.height
        radius: 14
        color: Theme.surface
        // A plain clip keeps square corners: the picture and the cover are masked to the card's shape.
        layer.enabled: root.masked
        clip: !root.masked
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: card.width
                height: card.height
                radius: card.radius
            }
        }

        Item {
            id: stage
            width: parent.width
            height: Math.round(width * 9 / 16)

            Rectangle {
                anchors.fill: parent
                color: "black"
                radius: root.masked ? 0 : card.radius
                visible: video.hasPlayer && video.error === ""
                // Square where the stage meets the caption.
                Rectangle { width: parent.width; height: card.radius; anchors.bottom: parent.bottom; color: "black" }
            }

            // Drawn under the cover as well: the player waits for a surface before it opens.
            VideoSurface {
                id: surface
                anchors.fill: parent
                player: video.error === "" ? video.player : null
                visible: video.hasPlayer && video.error === ""
                VideoControls {
                    anchors.fill: parent
                    player: surface.player
                    visible: video.firstFrame
                }
            }

            Rectangle {
                id: cover
                objectName: "video.cover"
                anchors.fill: parent
                visible: !video.firstFrame || video.error !== ""
                radius: root.masked ? 0 : card.radius
                readonly property color lower: Theme.dark ? "#2C2640" : "#F9E6EF"
                gradient: Gradient {
                    GradientStop { position: 0; color: Theme.dark ? "#3A3152" : "#EEE8FB" }
                    GradientStop { position: 1; color: cover.lower }
                }
                // Square where the stage meets the caption.
                Rectangle {
                    visible: !root.masked
                    width: parent.width
                    height: card.radius
                    anchors.bottom: parent.bottom
                    color: cover.lower
                }

                // Through the browse cache with the site's headers; a failure only shows the icon.
                CachedImage {
                    id: posterImage
                    objectName: "video.poster"
                    anchors.fill: parent
                    fit: "contain"
                    url: root.poster.startsWith("https://") ? root.poster : ""
                    headers: ({ "Referer": SharedActions.siteReferer() })
                }
                // The icon stands in for a missing or failing poster; the group stays centred.
                Column {
                    anchors.centerIn: parent
                    spacing: 14
                    Icon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: posterImage.status !== CachedImage.Ready
                        name: "movie"
                        size: 56
                        color: Theme.primary
                        opacity: 0.55
                    }
                    Spinner {
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: video.loading
                        size: 34
                    }
                    KitButton {
                        objectName: "playButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: !video.loading
                        kind: "filled"
                        iconName: video.error !== "" ? "refresh" : "play_arrow"
                        text: video.error !== "" ? "重试" : "播放视频"
                        onClicked: video.start()
                    }
                }
            }
        }

        Rectangle {
            anchors.fill: parent
            z: 2
            radius: card.radius
            color: "transparent"
            border.color: Theme.divider
            border.width: 1
        }

        Row {
            id: caption
            anchors.top: stage.bottom
            x: 14
            width: parent.width - 28
            height: Math.max(captionText.implicitHeight, 24) + 24
            spacing: 10

            Icon {
                // Level with the title's first line.
                y: captionText.y + 1
                height: 22
                name: "smart_display"
                color: Theme.primary
            }
            Column {
                id: captionText
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 31
                spacing: 2
                KitText {
                    width: parent.width
                    role: "titleMedium"
                    font.weight: Font.Bold
                    text: root.title
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                KitText {
                    objectName: "videoNote"
                    width: parent.width
                    role: "bodySmall"
                    color: video.error !== "" ? Theme.error : Theme.onSurfaceVariant
                    text: video.error !== "" ? video.error : "正文内播放 · 默认静音，可在播放器开启声音"
                }
            }
        }
    }
}
