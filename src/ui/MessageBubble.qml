// Not a bound file: components here are built by a Loader, outside their creation context, which Qt
// 6.4 refuses for a bound component. The lint cannot follow the file's ids into them; they are
// marked for it (qmllint disable unqualified).
import QtQuick
import Lyrano.App

// One message of a chat room or a private thread: avatar, name line, time, the quoted message,
// a picture and the text in a bubble; own messages on the right in the accent colour. Every text
// comes ready from the page's model.
Item {
    id: bubble
    property string messageKey
    property var author: ({})            // {"avatar": ...} for the avatar view
    property string nameLine
    property string timeText
    property bool mine: false
    property bool mentioned: false
    property string quote
    property string imageId
    property string text
    property bool canReply: false
    property bool canMention: false
    signal nameTapped()
    signal replyTapped()
    signal avatarTapped()
    signal avatarLongPressed()

    readonly property real columnWidth: Math.max(100, Math.min(650, width - 80))
    implicitHeight: Math.max(avatar.height, column.implicitHeight) + 14

    Avatar {
        id: avatar
        objectName: "chat-avatar:" + bubble.messageKey
        y: 4
        x: bubble.mine ? bubble.width - width : 0
        user: bubble.author
        radius: 18
        interactive: true
        onTapped: bubble.avatarTapped()
        onLongPressed: if (bubble.canMention) bubble.avatarLongPressed()
        KitToolTip {
            visible: avatarHover.hovered
            text: bubble.canMention ? "点击查看作者主页 · 长按艾特" : "查看作者主页"
        }
        HoverHandler { id: avatarHover }
    }

    Column {
        id: column
        y: 2
        width: bubble.columnWidth
        x: bubble.mine ? avatar.x - 10 - width : avatar.width + 10
        spacing: 5

        Row {
            anchors.right: bubble.mine ? parent.right : undefined
            spacing: 8
            KitText {
                objectName: "bubble.name"
                text: bubble.nameLine
                role: "labelMedium"
                color: Theme.onSurfaceVariant
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                width: Math.min(implicitWidth, column.width - timeLabel.implicitWidth - 8)
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: bubble.nameTapped()
                }
            }
            KitText {
                id: timeLabel
                text: bubble.timeText
                role: "labelSmall"
                color: Theme.alpha(Theme.onSurfaceVariant, 0.75)
                wrapMode: Text.NoWrap
            }
        }
        Rectangle {
            visible: bubble.mentioned
            anchors.right: bubble.mine ? parent.right : undefined
            width: mentionLabel.implicitWidth + 16
            height: mentionLabel.implicitHeight + 6
            radius: height / 2
            color: Theme.alpha(Theme.primary, 0.14)
            KitText {
                id: mentionLabel
                anchors.centerIn: parent
                text: "有人提到了你"
                role: "labelSmall"
                color: Theme.primary
                wrapMode: Text.NoWrap
            }
        }
        Rectangle {
            visible: bubble.quote !== ""
            anchors.right: bubble.mine ? parent.right : undefined
            width: Math.min(column.width, quoteLabel.implicitWidth + 22)
            height: quoteLabel.implicitHeight + 12
            radius: 10
            color: Theme.alpha(Theme.onSurface, 0.05)
            Rectangle { width: 3; height: parent.height - 12; y: 6; x: 6; radius: 1.5; color: Theme.alpha(Theme.primary, 0.6) }
            KitText {
                id: quoteLabel
                x: 14
                y: 6
                width: Math.min(implicitWidth, column.width - 22)
                text: bubble.quote
                role: "bodySmall"
                color: Theme.onSurfaceVariant
                maximumLineCount: 3
                elide: Text.ElideRight
            }
        }
        // Built only for a message with a picture: most have none, and a list makes many bubbles.
        Loader {
            active: bubble.imageId !== ""
            visible: active
            anchors.right: bubble.mine ? parent.right : undefined
            // qmllint disable unqualified
            sourceComponent: ChatImage {
                objectName: "chat-image:" + bubble.messageKey
                imageId: bubble.imageId
                maxWidth: Math.min(260, column.width)
            }
            // qmllint enable unqualified
        }
        Rectangle {
            id: textBubble
            visible: bubble.text !== ""
            anchors.right: bubble.mine ? parent.right : undefined
            width: Math.min(column.width, body.implicitWidth + 28)
            height: body.implicitHeight + 18
            radius: 16
            color: bubble.mine ? Theme.primary : Theme.surface
            border.width: bubble.mine ? 0 : 1
            border.color: Theme.outlineVariant
            // The sharp corner points at the author.
            Rectangle {
                width: 16
                height: 16
                color: parent.color
                anchors.bottom: parent.bottom
                anchors.right: bubble.mine ? parent.right : undefined
                anchors.left: bubble.mine ? undefined : parent.left
                border.width: 0
            }
            Rectangle {
                visible: !bubble.mine
                width: 1
                height: 16
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                color: Theme.outlineVariant
            }
            Rectangle {
                visible: !bubble.mine
                width: 16
                height: 1
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                color: Theme.outlineVariant
            }
            KitSelectableText {
                id: body
                objectName: "bubble.text"
                x: 14
                y: 9
                width: Math.min(implicitWidth, column.width - 28)
                text: bubble.text
                color: bubble.mine ? Theme.onPrimary : Theme.onSurface
                selectionColor: Theme.alpha(bubble.mine ? Theme.onPrimary : Theme.primary, 0.35)
                font.pixelSize: 15
            }
        }
        KitButton {
            visible: bubble.canReply
            anchors.right: bubble.mine ? parent.right : undefined
            kind: "text"
            text: "回复"
            implicitHeight: 28
            onClicked: bubble.replyTapped()
        }
    }
}
