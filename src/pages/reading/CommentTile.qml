pragma ComponentBehavior: Bound
import QtQuick
import Lyrano.App

// A top-level comment with the preview of its first replies under it, indented.
Column {
    id: self
    required property var tile
    required property CommentsPaneState comments
    readonly property bool narrow: width < 600
    spacing: 6

    CommentCard {
        width: parent.width
        tile: self.tile
        comments: self.comments
    }
    Column {
        visible: self.tile.showReplies === true
        x: self.narrow ? 10 : 24
        width: parent.width - x
        spacing: 6
        Repeater {
            model: self.tile.replies || []
            delegate: CommentCard {
                required property var modelData
                width: parent.width
                tile: modelData
                comments: self.comments
            }
        }
        Row {
            spacing: 4
            KitButton {
                visible: self.tile.hasToggle === true
                kind: "text"
                iconName: self.tile.expanded ? "expand_less" : "expand_more"
                text: self.tile.toggleText || ""
                onClicked: self.comments.toggleReplies(self.tile.threadId)
            }
            KitButton {
                objectName: "comment.viewAll." + self.tile.id
                kind: "text"
                iconName: "forum"
                text: self.tile.viewAllText || ""
                onClicked: self.comments.viewAll(self.tile.threadId)
            }
        }
    }
}
