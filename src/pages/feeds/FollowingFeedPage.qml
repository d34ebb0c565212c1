// Not a bound file: components here are built by a list's header and footer, outside their creation
// context, which Qt 6.4 refuses for a bound component. The lint cannot follow the file's ids into
// them; they are marked for it (qmllint disable unqualified).
import QtQuick
import QtQuick.Window
import QtQuick.Templates as T
import Lyrano.App

// "动态": the new posts of followed authors in one timeline, with the strip of followed authors
// that filters it to one of them.
Item {
    id: page
    property deskRoute route
    property var storage: null
    readonly property alias feed: feed
    readonly property bool wide: Window.width >= Theme.narrowWidth
    readonly property real inset: wide ? 32 : 16
    readonly property real columnWidth: Math.min(980, Math.max(0, width - inset * 2))

    FollowingFeedPageState {
        id: feed
        // qint64 is unknown to the 6.4 lint (it has no qlonglong); the value reads as a number.
        author: page.route.id // qmllint disable type
        onFillQueued: fillTimer.restart()
    }
    Component.onCompleted: feed.appState = Desk.stateOf(page)

    function openFeed(id) { Desk.openRoute(page, Desk.route("followingFeed", "动态", "", "", id)) }
    function openAuthor(id) { Desk.openRoute(page, Desk.route("author", "作者主页", "", "", id)) }
    function openArticle(id) { Desk.openRoute(page, Desk.route("article", "作品详情", "", "", id)) }

    // After the frame that shows a window: the remembered offset, and a short screen filled.
    Timer {
        id: fillTimer
        interval: 0
        onTriggered: {
            if (!timeline.visible) return
            const jump = feed.fillCheck(Math.max(0, timeline.contentHeight - timeline.height))
            if (jump >= 0) timeline.contentY = timeline.originY + jump
        }
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    SocialGate {
        anchors.fill: parent
        visible: feed.phase === "gate"
    }

    Spinner {
        anchors.centerIn: parent
        visible: feed.phase === "spinner"
        size: 28
    }

    Blank {
        anchors.centerIn: parent
        visible: feed.phase === "error"
        icon: "nights_stay"
        title: "动态暂时未能加载"
        text: "请检查网络后重试。"
        action: KitButton {
            kind: "filled"
            iconName: "refresh"
            text: "重新加载"
            onClicked: feed.reload(true)
        }
    }

    ListView {
        id: timeline
        objectName: "following.timeline"
        anchors.fill: parent
        visible: feed.phase === "timeline"
        model: feed.posts
        spacing: 12
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        cacheBuffer: 600
        readonly property real offset: contentY - originY
        readonly property real maxExtent: Math.max(0, contentHeight - height)
        property real lastOffset: 0
        onContentYChanged: {
            feed.scrolled(offset, maxExtent)
            if (dragging && offset > lastOffset) feed.pushedTowardsEnd(offset, maxExtent)
            lastOffset = offset
        }
        onDragEnded: if (offset < -72) feed.reload(true)

        T.ScrollBar.vertical: KitScrollBar {
            id: bar
        }

        // qmllint disable unqualified
        header: Item {
            width: timeline.width
            height: headerColumn.height + page.inset + 12
            Column {
                id: headerColumn
                x: (parent.width - width) / 2
                y: page.inset
                width: page.columnWidth
                spacing: 12

                Surface {
                    width: parent.width
                    padding: 18
                    Column {
                        width: parent.width
                        spacing: 12
                        Row {
                            width: parent.width
                            spacing: 8
                            KitText {
                                width: parent.width - refreshButton.width - manage.width - 16
                                anchors.verticalCenter: parent.verticalCenter
                                text: "关注动态"
                                font.pixelSize: 17
                                font.weight: 700
                            }
                            IconButton {
                                id: refreshButton
                                anchors.verticalCenter: parent.verticalCenter
                                iconName: "refresh"
                                tip: "刷新动态"
                                enabled: !feed.loading
                                onClicked: feed.reload(true)
                            }
                            KitButton {
                                id: manage
                                anchors.verticalCenter: parent.verticalCenter
                                kind: "text"
                                text: "管理关注"
                                onClicked: Desk.openRoute(page, Desk.route("followPeople", "我的关注", "", "following", 0))
                            }
                        }
                        Flickable {
                            width: parent.width
                            height: strip.height
                            contentWidth: strip.width
                            flickableDirection: Flickable.HorizontalFlick
                            boundsBehavior: Flickable.StopAtBounds
                            clip: true
                            Row {
                                id: strip
                                spacing: 10
                                Chip {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "全部动态"
                                    checked: feed.allSelected
                                    checkable: false
                                    onClicked: page.openFeed(0)
                                }
                                Repeater {
                                    model: feed.authors
                                    delegate: Item {
                                        id: entry
                                        required property var modelData
                                        width: 54
                                        height: 66
                                        Rectangle {
                                            x: (parent.width - width) / 2
                                            width: 44
                                            height: 44
                                            radius: 22
                                            color: "transparent"
                                            border.width: 2
                                            border.color: entry.modelData.selected ? "#8A6ADB" : "transparent"
                                            Avatar {
                                                anchors.centerIn: parent
                                                user: entry.modelData.user
                                                radius: 20
                                            }
                                        }
                                        KitText {
                                            y: 48
                                            width: parent.width
                                            horizontalAlignment: Text.AlignHCenter
                                            text: entry.modelData.nickname
                                            font.pixelSize: 11
                                            elide: Text.ElideRight
                                            wrapMode: Text.NoWrap
                                        }
                                        TapHandler { onTapped: page.openFeed(entry.modelData.id) }
                                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                                    }
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    visible: feed.loading
                    width: parent.width
                    height: 2
                    color: Theme.alpha(Theme.primary, 0.18)
                    Rectangle {
                        id: sweep
                        width: parent.width / 3
                        height: 2
                        color: Theme.primary
                        NumberAnimation on x {
                            running: feed.loading
                            loops: Animation.Infinite
                            from: -sweep.width
                            to: headerColumn.width
                            duration: 1100
                        }
                    }
                }

                Row {
                    visible: feed.hasError
                    spacing: 8
                    KitText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "刷新失败，当前动态已保留。"
                        font.pixelSize: 12
                        color: Theme.onSurfaceVariant
                    }
                    KitButton {
                        anchors.verticalCenter: parent.verticalCenter
                        kind: "text"
                        text: "重试"
                        onClicked: feed.reload(true)
                    }
                }

                Blank {
                    visible: feed.emptyKind !== ""
                    icon: "nights_stay"
                    title: feed.emptyKind === "first" ? "关注第一位作者" : "近期暂未发现投稿"
                    text: feed.emptyKind === "first" ? "从作者主页关注，之后来这里看新投稿。" : "继续向上滑动，加载更早的动态。"
                    action: feed.emptyKind === "first" ? discover : null
                }
                KitButton {
                    id: discover
                    visible: feed.emptyKind === "first"
                    kind: "filled"
                    iconName: "person_search"
                    text: "发现作者"
                    onClicked: Desk.openRoute(page, Desk.route("search", "搜索作者", "", "authors", 0))
                }
            }
        }

        delegate: Item {
            id: row
            required property int index
            required property var user
            required property double postId
            required property double authorId
            required property string title
            required property string thumb
            required property string dateLine
            required property string viewsLine
            width: timeline.width
            height: card.height

            Surface {
                id: card
                objectName: "following.post." + row.postId
                x: (parent.width - width) / 2
                width: page.columnWidth
                padding: 14
                Column {
                    width: parent.width
                    spacing: 12
                    Row {
                        width: parent.width
                        spacing: 10
                        Avatar {
                            anchors.verticalCenter: parent.verticalCenter
                            user: row.user
                            radius: 19
                            interactive: true
                            onTapped: page.openAuthor(row.authorId)
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 38 - authorButton.width - 20
                            KitText {
                                width: parent.width
                                text: row.user.nickname || ""
                                font.weight: 700
                                elide: Text.ElideRight
                                wrapMode: Text.NoWrap
                            }
                            KitText {
                                width: parent.width
                                text: row.dateLine
                                font.pixelSize: 12
                                color: Theme.onSurfaceVariant
                                elide: Text.ElideRight
                                wrapMode: Text.NoWrap
                            }
                        }
                        IconButton {
                            id: authorButton
                            anchors.verticalCenter: parent.verticalCenter
                            iconName: "account_circle"
                            tip: "作者主页"
                            onClicked: page.openAuthor(row.authorId)
                        }
                    }
                    Column {
                        width: parent.width
                        spacing: 10
                        KitText {
                            width: parent.width
                            text: row.title
                            font.pixelSize: 15
                            font.weight: 700
                            lineSpacing: 1.5
                        }
                        Item {
                            width: parent.width
                            height: page.wide ? 260 : 190
                            Cover {
                                anchors.fill: parent
                                url: row.thumb
                                coverHeight: parent.height
                                radius: 16
                            }
                        }
                        TapHandler { onTapped: page.openArticle(row.postId) }
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                    }
                    Row {
                        width: parent.width
                        KitText {
                            width: parent.width - viewButton.width
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.viewsLine
                            font.pixelSize: 12
                            color: Theme.onSurfaceVariant
                        }
                        KitButton {
                            id: viewButton
                            anchors.verticalCenter: parent.verticalCenter
                            kind: "text"
                            iconName: "open_in_new"
                            text: "查看作品"
                            onClicked: page.openArticle(row.postId)
                        }
                    }
                }
            }
        }

        footer: Item {
            width: timeline.width
            height: 64 + page.inset
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 20
                spacing: 8
                Spinner {
                    visible: feed.loadingMore
                    size: 17
                    anchors.verticalCenter: parent.verticalCenter
                }
                KitText {
                    visible: !feed.hasMoreError
                    anchors.verticalCenter: parent.verticalCenter
                    text: feed.footerText
                    font.pixelSize: 12
                    color: Theme.onSurfaceVariant
                }
                KitButton {
                    objectName: "following.retryMore"
                    visible: feed.hasMoreError
                    kind: "text"
                    iconName: "refresh"
                    text: feed.footerText
                    onClicked: feed.loadMore()
                }
            }
        }
        // qmllint enable unqualified
    }
}
