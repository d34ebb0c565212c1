// Not a bound file: components here are built by AsyncPane's builder, outside their creation
// context, which Qt 6.4 refuses for a bound component. The lint cannot follow the file's ids into
// them; they are marked for it (qmllint disable unqualified).
import QtQuick
import Lyrano.App

// "作者主页": a site user's profile, the service's follow counts and the ways on from here.
Item {
    id: page
    property double userId: 0
    property var storage: null
    readonly property alias author: author

    AuthorPageState {
        id: author
        // qint64 is unknown to the 6.4 lint (it has no qlonglong); the value reads as a number.
        userId: page.userId // qmllint disable type
    }
    Component.onCompleted: author.appState = Desk.stateOf(page)

    Rectangle { anchors.fill: parent; color: Theme.background }

    AsyncPane {
        anchors.fill: parent
        state: author.pane
        // qmllint disable unqualified
        builder: Component {
            PageBody {
                id: body
                property var result
                property var reload
                maxWidth: 1000
                storage: page.storage
                storageKey: "author"
                readonly property var profile: author.profileOf(result)

                Cover {
                    width: parent.width
                    url: body.profile.banner
                    coverHeight: 200
                    radius: 24
                }
                Item {
                    width: parent.width
                    height: 56
                    Avatar {
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: -40
                        user: body.profile.user
                        radius: 48
                    }
                }
                Column {
                    width: parent.width
                    spacing: 10
                    KitText {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: body.profile.nickname
                        font.pixelSize: 26
                        font.weight: 800
                    }
                    KitButton {
                        anchors.horizontalCenter: parent.horizontalCenter
                        kind: "text"
                        iconName: "content_copy"
                        text: body.profile.uidLabel
                        onClicked: author.copyUid(page)
                    }
                    KitSelectableText {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: body.profile.description
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 14
                        selectionColor: Theme.alpha(Theme.primary, 0.3)
                    }
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 16
                        Repeater {
                            model: body.profile.chips
                            delegate: Chip {
                                required property string modelData
                                text: modelData
                                checkable: false
                            }
                        }
                    }
                    Item {
                        width: parent.width
                        height: author.verified ? info.height + 12 : 0
                        visible: author.verified
                        AsyncPane {
                            id: info
                            y: 12
                            width: parent.width
                            height: 40
                            state: author.followInfo
                            builder: Component {
                                KitText {
                                    property var result
                                    property var reload
                                    width: parent ? parent.width : 0
                                    horizontalAlignment: Text.AlignHCenter
                                    text: author.followLine(result)
                                    font.pixelSize: 12
                                    color: Theme.onSurfaceVariant
                                }
                            }
                        }
                    }
                    Item { width: 1; height: 6 }
                    Flow {
                        id: actions
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(parent.width, implicitRowWidth)
                        readonly property real implicitRowWidth: postsButton.implicitWidth + followButton.width
                            + (dmButton.visible ? dmButton.implicitWidth : 0) + siteButton.implicitWidth + 16 * 3
                        spacing: 16
                        KitButton {
                            id: postsButton
                            kind: "filled"
                            iconName: "grid_view"
                            text: "浏览作者作品"
                            onClicked: Desk.openRoute(page, Desk.route("authorPosts", body.profile.postsTitle, "", "", author.userId))
                        }
                        FollowButton {
                            id: followButton
                            visible: !author.isSelf
                            peerId: author.userId
                            profile: body.profile.user
                        }
                        KitButton {
                            id: dmButton
                            visible: !author.isSelf
                            kind: "tonal"
                            iconName: "mail"
                            text: "给作者发私信"
                            onClicked: Desk.openRoute(page, Desk.route("dm", "私信", "", "", author.userId))
                        }
                        KitButton {
                            id: siteButton
                            kind: "outlined"
                            iconName: "open_in_new"
                            text: "官网主页"
                            onClicked: author.openSitePage(page)
                        }
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
