// Not a bound file: components here are built by AsyncPane's builder and a list's header and
// footer, outside their creation context, which Qt 6.4 refuses for a bound component. The lint
// cannot follow the file's ids into them; they are marked for it (qmllint disable unqualified).
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Lyrano.App

// "通知" (tabs 回复, 点赞, 系统) and "我的评论": one page of cards, the pager under them.
Item {
    id: root
    property AppState appState
    property deskRoute route
    property var storage
    property string section
    readonly property alias list: list

    SocialListState {
        id: list
        appState: root.appState
        route: root.route
        context: root
    }

    AsyncPane {
        anchors.fill: parent
        state: list.pane
        // qmllint disable unqualified
        builder: ListView {
            id: view
            property var result
            property var reload
            readonly property real inset: root.width < Theme.narrowWidth ? 16 : 32
            readonly property real columnWidth: Math.min(1050, width - inset * 2)
            objectName: "social.list"
            clip: true
            spacing: 12
            model: list.model
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: KitScrollBar {}

            header: Column {
                x: (view.width - width) / 2
                width: view.columnWidth
                topPadding: view.inset
                bottomPadding: 12
                spacing: 12
                Heading {
                    title: list.title
                    subtitle: list.subtitle
                    trailingIsIconButton: true
                    trailing: IconButton {
                        objectName: "social.refresh"
                        iconName: "refresh"
                        tip: "刷新列表"
                        onClicked: list.pane.reload()
                    }
                }
                RowLayout {
                    visible: !list.ownComments
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: list.tabs
                        delegate: Chip {
                            required property var modelData
                            objectName: "social.tab." + modelData.tab
                            text: modelData.label
                            checkable: false
                            checked: list.tab === modelData.tab
                            onClicked: list.chooseTab(modelData.tab)
                        }
                    }
                    Item { Layout.fillWidth: true }
                    KitButton {
                        objectName: "social.markAll"
                        kind: "text"
                        text: "全部已读"
                        enabled: !list.busy
                        onClicked: list.markAll()
                    }
                }
                Blank {
                    visible: list.model.count === 0
                    title: "暂时没有内容"
                    text: "新的互动会出现在这里。"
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
                    page: root.route.page
                    onPageRequested: (page) => list.openPage(page)
                }
            }

            delegate: Card {
                id: card
                required property var card
                required property int index
                x: (view.width - width) / 2
                width: view.columnWidth
                height: content.implicitHeight + padding * 2
                Column {
                    id: content
                    width: parent.width
                    spacing: 10

                    RowLayout {
                        visible: card.card.kind === "notice"
                        width: parent.width
                        spacing: 10
                        Avatar {
                            radius: 17
                            user: card.card.actor
                            interactive: true
                            onTapped: list.openActor(card.index)
                        }
                        Column {
                            Layout.fillWidth: true
                            KitText {
                                width: parent.width
                                text: card.card.header
                                font.weight: Font.Bold
                                elide: Text.ElideRight
                                wrapMode: Text.NoWrap
                            }
                            KitText { text: card.card.date; role: "bodySmall"; color: Theme.onSurfaceVariant }
                        }
                    }
                    Column {
                        visible: card.card.kind !== "notice"
                        width: parent.width
                        spacing: 2
                        KitText {
                            width: parent.width
                            text: card.card.title
                            role: "titleMedium"
                            font.weight: Font.Bold
                        }
                        KitText { text: card.card.date; role: "bodySmall"; color: Theme.onSurfaceVariant }
                    }
                    // Where the body stands while the worker renders it: two lines of the
                    // loading skeleton's blocks.
                    Column {
                        visible: card.card.pending
                        objectName: "social.pending." + card.index
                        width: parent.width
                        spacing: 10
                        Accessible.ignored: true
                        Rectangle { width: parent.width; height: 14; radius: 7; color: Theme.alpha(Theme.onSurface, 0.055) }
                        Rectangle { width: parent.width * 0.6; height: 14; radius: 7; color: Theme.alpha(Theme.onSurface, 0.055) }
                    }
                    RichContent {
                        visible: !card.card.pending
                        width: parent.width
                        html: card.card.body
                        fontSize: 15
                        maxImageHeight: 300
                        maxWidth: 480
                    }
                    Rectangle {
                        visible: card.card.quote !== ""
                        width: parent.width
                        height: quote.implicitHeight + 20
                        radius: 12
                        color: Theme.alpha(Theme.primary, 0.07)
                        RichContent {
                            id: quote
                            x: 12
                            y: 10
                            width: parent.width - 24
                            html: card.card.quote
                            fontSize: 13
                            maxImageHeight: 240
                            maxWidth: 420
                        }
                    }
                    Flow {
                        visible: card.card.kind !== "system"
                        width: parent.width
                        spacing: 6
                        KitButton {
                            kind: "text"
                            iconName: "forum"
                            text: "查看作品与讨论"
                            enabled: card.card.canOpen
                            onClicked: list.openPost(card.index)
                        }
                        KitButton {
                            visible: card.card.canDelete
                            objectName: "social.delete." + card.index
                            kind: "text"
                            iconName: "delete_outline"
                            text: "删除"
                            enabled: !list.busy
                            onClicked: list.deleteAt(card.index)
                        }
                        KitButton {
                            visible: card.card.canMarkRead
                            objectName: "social.markRead." + card.index
                            kind: "text"
                            iconName: "done"
                            text: "标为已读"
                            enabled: !list.busy
                            onClicked: list.markReadAt(card.index)
                        }
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
