import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Lyrano.App

// The comments of one post (parentId 0) or of one discussion (parentId the thread's id): a page
// of tiles with the pager under them, the composer and the discussion dialog.
Item {
    id: root
    property AppState appState
    property int postId: 0
    property int parentId: 0
    property int postAuthorId: 0
    property bool closed: false
    property bool showHeading: true
    readonly property alias comments: comments
    signal changed()

    CommentsPaneState {
        id: comments
        appState: root.appState
        context: root
        postId: root.postId
        parentId: root.parentId
        postAuthorId: root.postAuthorId
        closed: root.closed
        onRefreshed: root.changed()
        onComposeRequested: (title) => composerDialog.openWith(title)
        onDiscussionRequested: (threadId) => discussion.openThread(threadId)
    }
    Component.onCompleted: comments.start()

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

    CommentComposer {
        id: composerDialog
        parent: T.Overlay.overlay
        appState: root.appState
        onFinished: (text) => comments.composed(text)
    }

    // All replies of one discussion, oldest first; the post's list reloads when it closes after
    // a change.
    KitDialog {
        id: discussion
        property int threadId: 0
        property bool marked: false
        parent: T.Overlay.overlay
        heading: "讨论回复"
        width: Math.min(parent ? parent.width - 48 : 820, 820)
        height: (parent ? parent.height : 800) * 0.86
        function openThread(id) {
            threadId = id
            marked = false
            open()
        }
        onClosed: {
            threadId = 0
            if (marked) comments.refresh()
        }
        KitText {
            width: parent.width
            text: "按时间顺序查看这条讨论，支持回复与点赞。"
            color: Theme.onSurfaceVariant
        }
        Loader {
            width: parent.width
            height: discussion.height - 200
            active: discussion.threadId > 0
            sourceComponent: Item {
                CommentsPane {
                    id: thread
                    anchors.fill: parent
                    visible: !thread.comments.accountMoved
                    appState: root.appState
                    postId: root.postId
                    parentId: discussion.threadId
                    postAuthorId: 0
                    closed: root.closed
                    showHeading: false
                    onChanged: discussion.marked = true
                }
                Blank {
                    visible: thread.comments.accountMoved
                    anchors.centerIn: parent
                    title: "账号状态已变化"
                    text: "请关闭讨论，再重新打开。"
                }
            }
        }
        actions: [
            KitButton {
                objectName: "discussion.close"
                kind: "text"
                text: "关闭讨论"
                onClicked: discussion.close()
            }
        ]
    }
}
