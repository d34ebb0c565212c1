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
        // By count, not by the list: a reload that brings the same replies (a like) updates the
        // cards in place instead of making them anew, so the tile never shrinks for a frame and
        // the view around it does not move.
        Repeater {
            model: (self.tile.replies || []).length
            delegate: CommentCard {
                required property int index
                width: parent.width
                tile: self.tile.replies[index]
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
