pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Lyrano.App

// One post as a card: cover with the pin badge and the category, title, author and view count.
// Lifts by 4 while the pointer is over it.
Item {
    id: card
    required property string title
    required property string cover
    required property bool pinned
    required property string category
    required property var author
    required property string authorName
    required property int viewCount
    property bool pinBadges: true
    property bool compactCards: false
    signal tapped()

    readonly property bool hovered: hover.hovered

    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: card.tapped() }

    Item {
        id: body
        width: card.width
        height: card.height
        y: card.hovered ? -4 : 0
        Behavior on y { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

        Rectangle {
            // The soft brand shadow, stronger while hovered.
            anchors.fill: parent
            anchors.topMargin: 3
            anchors.bottomMargin: -5
            radius: 22
            color: Theme.brand
            opacity: card.hovered ? 0.12 : 0.035
            Behavior on opacity { NumberAnimation { duration: 180 } }
        }
        Rectangle {
            anchors.fill: parent
            radius: 20
            color: Theme.surface
            border.width: 1
            border.color: Theme.alpha(Theme.outlineVariant, 0.3)
        }

        SharedImage {
            id: coverImage
            x: 8
            y: 8
            width: parent.width - 16
            height: PostGridLayout.coverHeight(card.Window.width, card.compactCards)
            url: card.cover
            radius: 14
            placeholderSize: 34
        }
        // Made for pinned posts only (a repeater of one: it builds in place).
        Repeater {
            model: card.pinned && card.pinBadges ? 1 : 0
            delegate: PinBadge {
                x: coverImage.x + 10
                y: coverImage.y + 10
            }
        }
        Rectangle {
            x: coverImage.x + 10
            y: coverImage.y + coverImage.height - height - 10
            width: Math.min(label.implicitWidth + 16, coverImage.width - 20)
            height: label.implicitHeight + 6
            radius: 8
            color: Qt.rgba(0, 0, 0, 0.55)
            KitText {
                id: label
                anchors.centerIn: parent
                width: parent.width - 16
                text: card.category
                font.pixelSize: 11
                color: "white"
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
            }
        }

        KitText {
            id: titleText
            x: 16
            y: coverImage.y + coverImage.height + 12
            width: parent.width - 32
            text: card.title
            role: "titleSmall"
            font.weight: Font.Bold
            maximumLineCount: 2
            elide: Text.ElideRight
            lineSpacing: 1.25
        }

        Row {
            x: 16
            y: parent.height - height - 14
            width: parent.width - 32
            spacing: 8
            Avatar {
                id: face
                user: card.author
                radius: 11
                anchors.verticalCenter: parent.verticalCenter
            }
            KitText {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - face.width - parent.spacing - (views.visible ? views.width + parent.spacing : 0)
                text: card.authorName
                role: "bodySmall"
                color: Theme.onSurfaceVariant
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Row {
                id: views
                visible: PostGridLayout.showsViewCount(card.Window.width)
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Icon { name: "visibility"; size: 14; anchors.verticalCenter: parent.verticalCenter }
                KitText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.viewCount
                    role: "bodySmall"
                    color: Theme.onSurfaceVariant
                    wrapMode: Text.NoWrap
                }
            }
        }
    }
}
