// Not a bound file: components here are built by AsyncPane's builder, outside their creation
// context, which Qt 6.4 refuses for a bound component. The lint cannot follow the file's ids into
// them; they are marked for it (qmllint disable unqualified).
import QtQuick
import QtQuick.Window
import Lyrano.App

// The conversations, the recipient search and the block list: the heading and the route kind's
// buttons and search, then a loading pane over the page's list answer with one tile per row.
Item {
    id: view
    required property PrivatePageState state
    property var storage: null

    readonly property real inset: Window.width > 0 && Window.width < Theme.narrowWidth ? 16 : 32

    // The heading, the inbox's buttons and the recipient search stand above the pane, so that a
    // search that failed (an id that names no user) can be changed and sent again at once.
    Column {
        id: top
        x: (parent.width - width) / 2
        y: view.inset
        width: Math.min(1050, Math.max(0, view.width - view.inset * 2))
        spacing: 16
        Heading {
            width: parent.width
            title: view.state.listTitle
            subtitle: "仅在前台接收消息 · 历史保留7天 · 双方需开通"
            trailingIsIconButton: true
            trailing: IconButton {
                objectName: "private.reloadList"
                iconName: "refresh"
                tip: "刷新会话"
                onClicked: view.state.pane.reload()
            }
        }
        Row {
            visible: view.state.kind === "inbox"
            spacing: 10
            KitButton {
                objectName: "private.newMessage"
                kind: "filled"
                iconName: "edit"
                text: "发一封新私信"
                onClicked: view.state.openPeople()
            }
            KitButton {
                objectName: "private.blocks"
                kind: "outlined"
                iconName: "block"
                text: "拒收名单"
                onClicked: view.state.openBlocks()
            }
        }
        KitTextField {
            id: searchField
            objectName: "private.search"
            visible: view.state.kind === "dmPeople"
            width: parent.width
            iconName: "search"
            placeholderText: "昵称 / UID"
            text: view.state.searchField
            onTextEdited: view.state.searchField = text
            onAccepted: view.state.submitSearch()
            rightPadding: 52
            IconButton {
                objectName: "private.searchGo"
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                iconName: "arrow_forward"
                tip: "搜索"
                onClicked: view.state.submitSearch()
            }
        }
    }

    AsyncPane {
        anchors.fill: parent
        anchors.topMargin: top.y + top.height
        state: view.state.pane
        // qmllint disable unqualified
        builder: Component {
            PageBody {
                id: body
                property var result
                property var reload
                maxWidth: 1050
                storage: view.storage
                storageKey: "private-list"
                readonly property var rows: view.state.rowsOf(result)

                Column {
                    width: parent.width
                    spacing: 16
                    Blank {
                        objectName: "private.listEmpty"
                        visible: body.rows.length === 0
                        icon: "forum"
                        title: view.state.emptyTitle
                        text: view.state.emptyText
                    }
                    Column {
                        width: parent.width
                        spacing: 10
                        Repeater {
                            model: body.rows
                            delegate: Surface {
                                id: tile
                                required property var modelData
                                objectName: "private.row." + modelData.id
                                width: parent.width
                                padding: 14
                                Item {
                                    width: parent.width
                                    height: 50
                                    Avatar {
                                        id: tileAvatar
                                        anchors.verticalCenter: parent.verticalCenter
                                        user: tile.modelData.user
                                        radius: 25
                                    }
                                    Column {
                                        anchors.left: tileAvatar.right
                                        anchors.leftMargin: 14
                                        anchors.right: end.left
                                        anchors.rightMargin: 10
                                        anchors.verticalCenter: parent.verticalCenter
                                        spacing: 2
                                        KitText {
                                            width: parent.width
                                            text: tile.modelData.title
                                            role: "titleSmall"
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                        }
                                        KitText {
                                            width: parent.width
                                            text: tile.modelData.subtitle
                                            role: "bodySmall"
                                            color: Theme.onSurfaceVariant
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                            wrapMode: Text.NoWrap
                                        }
                                    }
                                    Item {
                                        id: end
                                        anchors.right: parent.right
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: unblock.visible ? unblock.width : 24
                                        height: 40
                                        KitButton {
                                            id: unblock
                                            objectName: "private.unblock." + tile.modelData.id
                                            visible: view.state.kind === "dmBlocks"
                                            anchors.verticalCenter: parent.verticalCenter
                                            kind: "outlined"
                                            text: "解除拒收"
                                            onClicked: view.state.block(tile.modelData.id, false)
                                        }
                                        Icon {
                                            visible: view.state.kind !== "dmBlocks"
                                            anchors.centerIn: parent
                                            name: "chevron_right"
                                            color: Theme.onSurfaceVariant
                                        }
                                    }
                                    MouseArea {
                                        anchors.fill: parent
                                        anchors.rightMargin: end.width + 10
                                        enabled: view.state.kind !== "dmBlocks"
                                        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                                        onClicked: view.state.openRow(tile.modelData.id)
                                    }
                                }
                            }
                        }
                    }
                    Pagination {
                        visible: view.state.kind === "dmPeople"
                        response: body.result
                        page: view.state.route.page
                        onPageRequested: (n) => view.state.openPage(n)
                    }
                    KitButton {
                        objectName: "private.more"
                        visible: view.state.hasMore(body.result)
                        anchors.horizontalCenter: parent.horizontalCenter
                        kind: "tonal"
                        text: "加载更早的会话"
                        onClicked: view.state.openMore(body.result)
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
