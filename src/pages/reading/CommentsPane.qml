// Not a bound file: components here are built by a Loader, outside their creation context, which Qt
// 6.4 refuses for a bound component. The lint cannot follow the file's ids into them; they are
// marked for it (qmllint disable unqualified).
import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The comments of one post (parentId 0) or of one discussion (parentId the thread's id): a page
// of tiles with the pager under them, the composer and the discussion dialog. As tall as its
// content: the view around it scrolls it (the article's body), so a long thread scrolls with the
// article while its tiles are built only near the window.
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
    // After a page change: the item where the list begins, for the scrolling view to show.
    signal pageShown(Item top)
    // The comment the user just published: where it stands, for the scrolling view to show it.
    signal commentShown(Item column, int row)
    implicitHeight: list.implicitHeight

    CommentsPaneState {
        id: comments
        appState: root.appState
        context: root
        // qint64 is unknown to the 6.4 lint (it has no qlonglong); the value reads as a number.
        postId: root.postId // qmllint disable type
        parentId: root.parentId // qmllint disable type
        postAuthorId: root.postAuthorId // qmllint disable type
        closed: root.closed
        onRefreshed: root.changed()
        onComposeRequested: (title) => composerDialog.ask(comments, title)
        onDiscussionRequested: (threadId) => discussionDialog.openThread(threadId)
    }
    Component.onCompleted: comments.start()

    CommentsList {
        id: list
        width: parent.width
        comments: root.comments
        showHeading: root.showHeading
        onPageShown: (top) => root.pageShown(top)
        onCommentShown: (column, row) => root.commentShown(column, row)
    }

    CommentComposer {
        id: composerDialog
        objectName: "comments.composer"
        parent: T.Overlay.overlay
        appState: root.appState
        property CommentsPaneState target
        function ask(target, title) {
            composerDialog.target = target
            openWith(title)
        }
        onFinished: (text) => { if (target) target.composed(text) }
    }

    // All replies of one discussion, oldest first; the post's list reloads when it closes after
    // a change.
    KitDialog {
        id: discussionDialog
        property int threadId: 0
        property bool marked: false
        parent: T.Overlay.overlay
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
        Heading {
            id: discussionHeading
            width: parent.width
            title: "讨论回复"
            subtitle: "按时间顺序查看这条讨论，支持回复与点赞。"
            trailingIsIconButton: true
            trailing: IconButton {
                objectName: "discussion.close"
                iconName: "close"
                tip: "关闭讨论"
                onClicked: discussionDialog.close()
            }
        }
        Loader {
            width: parent.width
            // What the dialog has left under its heading (the body's spacing and the empty actions row).
            height: Math.max(0, discussionDialog.availableHeight - discussionHeading.height - 12 - 16)
            active: discussionDialog.threadId > 0
            // qmllint disable unqualified
            sourceComponent: Flickable {
                id: scroller
                clip: true
                contentWidth: width
                contentHeight: threadList.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                T.ScrollBar.vertical: KitScrollBar { objectName: "discussion.scrollBar" }
                CommentsPaneState {
                    id: thread
                    appState: root.appState
                    context: root
                    postId: root.postId // qmllint disable type
                    parentId: discussionDialog.threadId || 0 // qmllint disable type
                    closed: root.closed
                    onRefreshed: discussionDialog.marked = true
                    onComposeRequested: (title) => composerDialog.ask(thread, title)
                    Component.onCompleted: start()
                }
                CommentsList {
                    id: threadList
                    width: scroller.width - 14
                    visible: !thread.accountMoved
                    comments: thread
                    showHeading: false
                    onPageShown: scroller.contentY = 0
                }
                Blank {
                    visible: thread.accountMoved
                    y: 24
                    title: "账号状态已变化"
                    text: "请关闭讨论，再重新打开。"
                }
            }
            // qmllint enable unqualified
        }
    }
}
