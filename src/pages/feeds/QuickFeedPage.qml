// Not a bound file: components here are built by a list's header and footer, outside their creation
// context, which Qt 6.4 refuses for a bound component. The lint cannot follow the file's ids into
// them; they are marked for it (qmllint disable unqualified).
import QtQuick
import Lyrano.App

// "快撸": the personal quick feed as a grid of post cards that grows while the reader scrolls
// towards its end, with a fresh batch by pulling down or by the header's button. Everything it
// shows is the one quick feed store's, so returning to the page finds the same posts and offset.
Item {
    id: page
    property var storage: null
    readonly property alias feed: feed
    readonly property var layout: feed.layout(width)
    readonly property real contentWidth: Math.max(0, width - layout.sideInset * 2)

    QuickFeedPageState {
        id: feed
        onJumpToTop: grid.view.positionViewAtBeginning()
    }
    Component.onCompleted: {
        feed.appState = Desk.stateOf(page)
        // Qt.callLater is a method; the 6.4 lint takes it for a property.
        Qt.callLater(feed.start) // qmllint disable type
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    PostGrid {
        id: grid
        objectName: "quickFeed.grid"
        anchors.fill: parent
        model: feed.posts
        maxWidth: 100000
        inset: page.layout.sideInset
        columns: page.layout.columns
        rowHeight: page.layout.cardHeight
        rowGap: page.layout.rowGap
        columnGap: page.layout.columnGap
        keyPrefix: "quick."
        storage: page.storage
        storageKey: "quick-feed-scroll"
        view.boundsBehavior: Flickable.DragOverBounds
        header: feedHeader
        footer: feedFooter
        onPostTapped: (id) => Desk.openRoute(page, Desk.route("article", "作品详情", "", "", id))

        readonly property real offset: view.contentY - view.originY + view.topMargin
        readonly property real maxExtent: Math.max(0, view.contentHeight + view.topMargin + view.bottomMargin
                                                      - view.height)
        Connections {
            target: grid.view
            function onContentYChanged() { feed.scrolled(grid.offset, grid.maxExtent) }
            function onDragEnded() { if (feed.released(-grid.offset)) pull.holding = true }
        }
    }

    // The pull indicator: it follows the overshoot and stays until the refresh it started ends.
    Item {
        id: pull
        property bool holding: false
        readonly property real overshoot: Math.max(0, -grid.offset)
        visible: holding || overshoot > 8
        x: (page.width - width) / 2
        y: holding ? 16 : Math.min(overshoot, feed.pullDistance) - height
        width: 36
        height: 36
        Connections {
            target: feed
            function onChanged() { if (!feed.refreshing && !feed.loading) pull.holding = false }
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Theme.surface
            border.color: Theme.outlineVariant
        }
        Spinner {
            anchors.centerIn: parent
            visible: pull.holding
            size: 18
        }
        Icon {
            anchors.centerIn: parent
            visible: !pull.holding
            name: "refresh"
            size: 20
            color: pull.overshoot >= feed.pullDistance ? Theme.primary : Theme.onSurfaceVariant
            rotation: pull.overshoot * 3
        }
    }

    // qmllint disable unqualified
    Component {
        id: feedHeader
        Column {
            width: page.contentWidth
            spacing: 12
            Row {
                width: parent.width
                spacing: 12
                Rectangle {
                    width: 44
                    height: 44
                    radius: 14
                    color: Theme.alpha(Theme.primary, 0.14)
                    Icon {
                        anchors.centerIn: parent
                        name: "bolt"
                        size: 24
                        color: Theme.primary
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 44 - refresh.width - 24
                    KitText {
                        width: parent.width
                        text: "快撸"
                        font.pixelSize: 20
                        font.weight: 700
                        wrapMode: Text.NoWrap
                    }
                    KitText {
                        width: parent.width
                        text: "下拉换一批 · 继续滑动发现更多"
                        font.pixelSize: 12
                        color: Theme.onSurfaceVariant
                        elide: Text.ElideRight
                        wrapMode: Text.NoWrap
                    }
                }
                IconButton {
                    id: refresh
                    objectName: "quick-feed.refresh"
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "refresh"
                    tip: "换一批推荐"
                    enabled: !feed.loading
                    onClicked: feed.refresh()
                }
            }
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: feed.interests
                    delegate: Chip {
                        required property var modelData
                        checkable: false
                        iconName: "favorite_border"
                        text: modelData.name
                    }
                }
                KitText {
                    height: 32
                    verticalAlignment: Text.AlignVCenter
                    text: feed.interestHint
                    font.pixelSize: 12
                    color: Theme.onSurfaceVariant
                }
            }
            Rectangle {
                id: progress
                visible: feed.refreshing
                width: parent.width
                height: 2
                color: Theme.alpha(Theme.primary, 0.18)
                Rectangle {
                    id: sweep
                    width: parent.width / 3
                    height: 2
                    color: Theme.primary
                    NumberAnimation on x {
                        running: progress.visible
                        loops: Animation.Infinite
                        from: -sweep.width
                        to: progress.width
                        duration: 1100
                    }
                }
            }
            Item { width: 1; height: 4 }
        }
    }

    Component {
        id: feedFooter
        Column {
            width: page.contentWidth
            topPadding: 8
            bottomPadding: 8
            spacing: 10
            Row {
                visible: feed.footer === "picking"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10
                Spinner { anchors.verticalCenter: parent.verticalCenter; size: 20 }
                KitText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "正在为你挑选作品"
                    color: Theme.onSurfaceVariant
                }
            }
            KitText {
                objectName: "quickFeed.message"
                visible: feed.footer !== "picking" && feed.message !== ""
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: feed.message
                color: Theme.onSurfaceVariant
            }
            Spinner {
                visible: feed.footer === "spinner"
                anchors.horizontalCenter: parent.horizontalCenter
                size: 20
            }
            KitButton {
                objectName: "quickFeed.retry"
                visible: feed.footer === "retry"
                anchors.horizontalCenter: parent.horizontalCenter
                kind: "text"
                iconName: "refresh"
                text: feed.retryLabel
                onClicked: feed.retry()
            }
            KitButton {
                objectName: "quickFeed.more"
                visible: feed.footer === "more"
                anchors.horizontalCenter: parent.horizontalCenter
                kind: "text"
                iconName: "expand_more"
                text: "继续看更多"
                onClicked: feed.loadMore()
            }
        }
    }
    // qmllint enable unqualified
}
