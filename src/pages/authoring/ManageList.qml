// Not a bound file: components here are built by AsyncPane's builder and a list's header and
// footer, outside their creation context, which Qt 6.4 refuses for a bound component. The lint
// cannot follow the file's ids into them; they are marked for it (qmllint disable unqualified).
import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// "投稿与管理": the user's own site posts of one status, with search and pages.
Item {
    id: root
    property AppState appState
    property deskRoute route
    property var storage
    readonly property alias manage: manage

    ManageListState {
        id: manage
        appState: root.appState
        route: root.route
        context: root
    }

    AsyncPane {
        anchors.fill: parent
        state: manage.pane
        // qmllint disable unqualified
        builder: ListView {
            id: view
            property var result
            property var reload
            readonly property real inset: root.width < Theme.narrowWidth ? 16 : 32
            readonly property real columnWidth: Math.min(1200, width - inset * 2)
            objectName: "manage.list"
            clip: true
            spacing: 10
            model: manage.model
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: KitScrollBar {}
            header: Item {
                x: (view.width - width) / 2
                width: view.columnWidth
                height: head.implicitHeight + view.inset + 16
                Column {
                    id: head
                    y: view.inset
                    width: parent.width
                    spacing: 16
                    Heading {
                        width: parent.width
                        title: "投稿与管理"
                        subtitle: "属于你的作品，从灵感到发布。"
                        trailing: KitButton {
                            objectName: "manage.new"
                            text: "新建投稿"
                            iconName: "edit"
                            onClicked: manage.newPost()
                        }
                    }
                    Flow {
                        width: parent.width
                        spacing: 8
                        Repeater {
                            model: manage.statusChips
                            delegate: Chip {
                                required property var modelData
                                objectName: "manage.status." + modelData.key
                                text: modelData.label
                                checked: manage.status === modelData.key
                                onClicked: manage.chooseStatus(modelData.key)
                            }
                        }
                    }
                    KitTextField {
                        objectName: "manage.search"
                        width: Math.min(parent.width, 520)
                        iconName: "search"
                        placeholderText: "搜索自己的投稿，按 Enter 查询"
                        text: root.route.search
                        onAccepted: manage.search(text)
                    }
                    Blank {
                        visible: manage.empty
                        width: parent.width
                        icon: "article"
                        title: "这个状态下还没有投稿"
                        text: "把灵感写下来，让新的故事开始。"
                    }
                }
            }
            footer: Item {
                x: (view.width - width) / 2
                width: view.columnWidth
                height: pager.height + view.inset + 10
                Pagination {
                    id: pager
                    y: 10
                    width: parent.width
                    response: view.result
                    page: root.route.page
                    onPageRequested: (page) => manage.openPage(page)
                }
            }
            delegate: Card {
                id: card
                required property int postId
                required property string title
                required property string line
                required property string reason
                readonly property bool trash: manage.status === "trash"
                objectName: "manage.post." + postId
                x: (view.width - width) / 2
                width: view.columnWidth
                height: body.implicitHeight + padding * 2
                Row {
                    id: body
                    width: parent.width
                    spacing: 14
                    IconBadge { icon: manage.status === "draft" ? "sticky_note_2" : "article"; size: 40 }
                    Column {
                        width: parent.width - 54
                        spacing: 4
                        KitText {
                            width: parent.width
                            text: card.title
                            role: "titleMedium"
                            font.weight: Font.Bold
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        KitText { width: parent.width; text: card.line; role: "bodySmall"; color: Theme.onSurfaceVariant }
                        KitText {
                            visible: card.reason !== ""
                            width: parent.width
                            text: card.reason
                            role: "bodySmall"
                            color: Theme.error
                        }
                        Flow {
                            width: parent.width
                            spacing: 6
                            KitButton {
                                visible: !card.trash
                                objectName: "post.view." + card.postId
                                kind: "text"
                                text: manage.status === "draft" ? "查看草稿" : "查看作品"
                                onClicked: manage.view(card.postId)
                            }
                            KitButton {
                                visible: !card.trash
                                objectName: "post.edit." + card.postId
                                kind: "text"
                                text: "编辑"
                                onClicked: manage.edit(card.postId)
                            }
                            KitButton {
                                objectName: "post.move." + card.postId
                                kind: "text"
                                text: card.trash ? "恢复" : "回收站"
                                onClicked: manage.trashOrRestore(card.postId)
                            }
                        }
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
