import QtQuick
import QtQuick.Layouts
import Lyrano.App

// One comment or reply: author, date, pin badge, body and its actions.
Rectangle {
    id: self
    required property var tile
    required property CommentsPaneState comments
    readonly property bool narrow: width < 600
    implicitHeight: column.implicitHeight + 24
    radius: 14
    color: self.tile.isReply ? Theme.alpha(Theme.primary, 0.05)
         : self.tile.pinned ? Theme.alpha(Theme.primary, 0.08) : "transparent"

    Column {
        id: column
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 8

        RowLayout {
            width: parent.width
            spacing: 10
            Avatar {
                radius: 17
                user: ({ "nickname": self.tile.nickname, "avatar": self.tile.avatar })
                interactive: true
                onTapped: self.comments.openAuthor(self.tile.authorId)
            }
            Column {
                Layout.fillWidth: true
                KitText {
                    width: parent.width
                    text: self.tile.author
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                    wrapMode: Text.NoWrap
                }
                KitText { text: self.tile.date; role: "bodySmall"; color: Theme.onSurfaceVariant }
            }
            Rectangle {
                visible: self.tile.pinned
                implicitWidth: pinRow.implicitWidth + 14
                implicitHeight: 24
                radius: 12
                color: Theme.alpha(Theme.primary, 0.14)
                Row {
                    id: pinRow
                    anchors.centerIn: parent
                    spacing: 3
                    Icon { name: "push_pin"; size: 14; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                    KitText { text: "置顶"; role: "labelSmall"; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                }
            }
        }

        RichContent {
            width: parent.width
            html: self.tile.body
            fontSize: 15
            maxImageHeight: 300
            maxWidth: 480
        }

        Flow {
            width: parent.width
            spacing: 4
            KitButton {
                objectName: "comment.like." + self.tile.id
                kind: "text"
                iconName: self.tile.liked ? "favorite" : "favorite_border"
                text: String(self.tile.votes)
                onClicked: self.comments.toggleLike(self.tile.id)
            }
            KitButton {
                visible: self.tile.canReply
                objectName: "comment.reply." + self.tile.id
                kind: "text"
                iconName: "reply"
                text: "回复"
                onClicked: self.comments.replyTo(self.tile.id)
            }
            KitButton {
                visible: self.tile.canDelete
                objectName: "comment.delete." + self.tile.id
                kind: "text"
                iconName: "delete_outline"
                text: "删除"
                onClicked: self.comments.deleteComment(self.tile.id)
            }
            KitButton {
                visible: self.tile.canPin
                objectName: "comment.pin." + self.tile.id
                kind: "text"
                iconName: "push_pin"  // the icon font has no outlined pin
                text: self.tile.pinText
                onClicked: self.comments.togglePin(self.tile.id)
            }
        }

    }
}
