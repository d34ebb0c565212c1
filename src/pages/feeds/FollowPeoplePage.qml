// Not a bound file: components here are built by AsyncPane's builder, outside their creation
// context, which Qt 6.4 refuses for a bound component. The lint cannot follow the file's ids into
// them; they are marked for it (qmllint disable unqualified).
import QtQuick
import Lyrano.App

// "我的关注" / "我的粉丝": the service's follow list, page by page, with the users' site profiles.
Item {
    id: page
    property deskRoute route
    property var storage: null
    readonly property alias people: people

    FollowPeoplePageState {
        id: people
        status: page.route.status
        page: page.route.page
    }
    Component.onCompleted: people.appState = Desk.stateOf(page)

    function openAuthor(id) { Desk.openRoute(page, Desk.route("author", "作者主页", "", "", id)) }
    function openPage(n) {
        Desk.openRoute(page, Desk.route(page.route.kind, page.route.title, page.route.search, page.route.status,
                                        // qint64 is unknown to the 6.4 lint (it has no qlonglong); the value reads as a number.
                                        page.route.id, n)) // qmllint disable type
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    SocialGate {
        anchors.fill: parent
        visible: !people.verified
    }

    AsyncPane {
        anchors.fill: parent
        visible: people.verified
        state: people.pane
        // qmllint disable unqualified
        builder: Component {
            PageBody {
                id: body
                property var result
                property var reload
                maxWidth: 1000
                storage: page.storage
                storageKey: "follow-people"
                readonly property var rows: people.rowsOf(result)
                readonly property var pager: people.pagerOf(result)

                Heading {
                    title: people.title
                    subtitle: "岚帆独立关注 · 与手机端同步"
                    trailingIsIconButton: true
                    trailing: IconButton {
                        iconName: "refresh"
                        tip: "刷新列表"
                        // reload holds the pane's function, which the lint cannot know.
                        onClicked: body.reload() // qmllint disable type
                    }
                }
                Blank {
                    visible: body.rows.length === 0
                    icon: "nights_stay"
                    title: "这里还很安静"
                    text: "到作者主页关注喜欢的创作者，让下一次更新不再错过。"
                }
                Column {
                    width: parent.width
                    spacing: 12
                    Repeater {
                        model: body.rows
                        delegate: Surface {
                            id: card
                            required property var modelData
                            width: parent.width
                            padding: 14
                            Row {
                                width: parent.width
                                spacing: 14
                                Avatar {
                                    anchors.verticalCenter: parent.verticalCenter
                                    user: card.modelData.row
                                    radius: 27
                                    interactive: true
                                    onTapped: page.openAuthor(card.modelData.id)
                                }
                                Column {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: parent.width - 54 - followButton.width - 28
                                    spacing: 2
                                    KitText {
                                        width: parent.width
                                        text: card.modelData.nickname
                                        font.pixelSize: 15
                                        font.weight: 700
                                        elide: Text.ElideRight
                                        wrapMode: Text.NoWrap
                                    }
                                    KitText {
                                        width: parent.width
                                        text: card.modelData.uidLine
                                        font.pixelSize: 12
                                        color: Theme.onSurfaceVariant
                                    }
                                    KitText {
                                        visible: card.width > 500
                                        width: parent.width
                                        text: card.modelData.description
                                        elide: Text.ElideRight
                                        wrapMode: Text.NoWrap
                                        color: Theme.onSurfaceVariant
                                    }
                                    TapHandler { onTapped: page.openAuthor(card.modelData.id) }
                                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                                }
                                FollowButton {
                                    id: followButton
                                    anchors.verticalCenter: parent.verticalCenter
                                    peerId: card.modelData.id
                                    profile: card.modelData.row
                                    status: card.modelData.row
                                }
                            }
                        }
                    }
                }
                Item { width: 1; height: 16 }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 12
                    KitButton {
                        kind: "text"
                        text: "上一页"
                        enabled: body.pager.canPrevious
                        onClicked: page.openPage(page.route.page - 1)
                    }
                    KitText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: body.pager.text
                    }
                    KitButton {
                        kind: "text"
                        text: "下一页"
                        enabled: body.pager.canNext
                        onClicked: page.openPage(page.route.page + 1)
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
