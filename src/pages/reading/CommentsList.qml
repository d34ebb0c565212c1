import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Lyrano.App

// One page of a comments controller: the heading, the tiles (created as they scroll into view),
// the empty state and the pager.
Item {
    id: root
    required property CommentsPaneState comments
    property bool showHeading: true

    AsyncPane {
        anchors.fill: parent
        state: comments.pane
        builder: ListView {
            id: view
            property var result
            property var reload
            readonly property real inset: root.width < Theme.narrowWidth ? 12 : 24
            readonly property real columnWidth: Math.min(1050, width - inset * 2)
            objectName: "comments.list"
            clip: true
            spacing: 8
            model: comments.model
            reuseItems: false
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: T.ScrollBar {
                policy: root.showHeading ? T.ScrollBar.AsNeeded : T.ScrollBar.AlwaysOn
                padding: 2
                contentItem: Rectangle { implicitWidth: 6; radius: 3; color: Theme.scrollbarThumb }
            }

            header: Column {
                x: (view.width - width) / 2
                width: view.columnWidth
                topPadding: view.inset
                bottomPadding: 8
                spacing: 12
                Heading {
                    visible: root.showHeading
                    width: parent.width
                    title: comments.title
                    subtitle: comments.subtitle
                    trailing: KitButton {
                        visible: comments.canWrite
                        objectName: "comments.write"
                        iconName: "edit"
                        text: "写评论"
                        onClicked: comments.writeComment()
                    }
                }
                Blank {
                    visible: comments.model.count === 0
                    width: parent.width
                    title: comments.emptyTitle
                    text: comments.emptyText
                    icon: "forum"
                }
            }

            footer: Item {
                x: (view.width - width) / 2
                width: view.columnWidth
                height: pager.height + view.inset
                Pagination {
                    id: pager
                    width: parent.width
                    response: view.result
                    page: comments.page
                    onPageRequested: (page) => comments.openPage(page)
                }
            }

            delegate: CommentTile {
                x: (view.width - width) / 2
                width: view.columnWidth
                comments: root.comments
            }
        }
    }

}
