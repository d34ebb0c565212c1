// Not a bound file: components here are built by AsyncPane's builder, outside their creation
// context, which Qt 6.4 refuses for a bound component. The lint cannot follow the file's ids into
// them; they are marked for it (qmllint disable unqualified).
import QtQuick
import Lyrano.App

// One page of a comments controller, as tall as its content, to be scrolled by the view around
// it: the heading, the tiles (built as they come near the window), the empty state and the pager.
Column {
    id: root
    required property CommentsPaneState comments
    property bool showHeading: true
    // After a page change, where the list begins (the scrolling view brings it into sight).
    signal pageShown(Item top)
    // The comment just published stands in row `row` of `column`.
    signal commentShown(Item column, int row)
    spacing: 12

    Heading {
        visible: root.showHeading
        width: parent.width
        title: root.comments.title
        subtitle: root.comments.subtitle
        trailing: KitButton {
            visible: root.comments.canWrite
            objectName: "comments.write"
            iconName: "edit"
            text: "写评论"
            onClicked: root.comments.writeComment()
        }
    }

    AsyncPane {
        id: pane
        width: parent.width
        fitContent: true
        state: root.comments.pane
        // qmllint disable unqualified
        builder: Column {
            id: page
            property var result
            property var reload
            spacing: 8

            Blank {
                visible: root.comments.model.count === 0 && !root.comments.rendering
                width: parent.width
                title: root.comments.emptyTitle
                text: root.comments.emptyText
                icon: "forum"
            }

            CommentColumn {
                id: column
                objectName: "comments.list"
                width: parent.width
                spacing: 8
                model: root.comments.model
                delegate: CommentTile {
                    required property var modelData
                    required property int index
                    tile: modelData
                    comments: root.comments
                }
            }

            Connections {
                target: root.comments
                function onCommentShown(row) { root.commentShown(column, row) }
            }

            Pagination {
                width: parent.width
                response: page.result
                page: root.comments.page
                onPageRequested: (number) => root.comments.openPage(number)
            }
        }
        // qmllint enable unqualified
    }

    Connections {
        target: root.comments
        function onPageShown() { root.pageShown(pane) }
    }
}
