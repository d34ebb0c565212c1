pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Lyrano.App

// "个人中心": the user card with its metrics, the shortcut grids, the creation card, the services
// list and the logout; two columns when the page is wide enough, one otherwise.
Item {
    id: root
    objectName: "account.overview"
    property AppState appState
    property deskRoute route
    property var storage
    property string section
    readonly property alias overview: overview

    AccountOverviewState {
        id: overview
        appState: root.appState
        context: root
    }

    PageBody {
        anchors.fill: parent
        maxWidth: 1120
        storage: root.storage

        Item {
            id: measure
            width: parent.width
            height: 0
            onWidthChanged: overview.viewWidth = width
            Component.onCompleted: overview.viewWidth = width
        }

        RowLayout {
            visible: overview.wide
            width: parent.width
            height: visible ? implicitHeight + 16 : 0
            KitText { Layout.fillWidth: true; text: "个人中心"; font.pixelSize: 27; font.weight: 800 }
            IconButton {
                objectName: "account.refresh"
                iconName: "refresh"
                tip: "刷新资料"
                onClicked: overview.refresh()
            }
        }

        Grid {
            id: columns
            width: parent.width
            columns: overview.wide ? 2 : 1
            columnSpacing: 20
            rowSpacing: 16

            Column {
                width: overview.wide ? 340 : columns.width
                spacing: 16
                UserCard { width: parent.width; owner: overview }
                CheckinCard { width: parent.width; appState: root.appState }
                ShortcutGrid {
                    width: parent.width
                    owner: overview
                    tiles: overview.personalShortcuts
                    ink: Theme.primary
                }
            }
            Column {
                width: overview.wide ? columns.width - 360 : columns.width
                spacing: 16
                Surface {
                    width: parent.width
                    Column {
                        width: parent.width
                        spacing: 10
                        RowLayout {
                            width: parent.width
                            KitText { Layout.fillWidth: true; text: "创作中心"; role: "titleLarge" }
                            KitButton {
                                objectName: "account.new-post"
                                kind: "filled"
                                iconName: "edit"
                                text: "新建投稿"
                                onClicked: overview.open("editor", "新建投稿")
                            }
                        }
                        KitText {
                            width: parent.width
                            text: "AI 投稿助手，让灵感更快变成作品"
                            color: Theme.onSurfaceVariant
                        }
                        Item { width: 1; height: 4 }
                        ShortcutGrid {
                            width: parent.width
                            owner: overview
                            tiles: overview.creationShortcuts
                            ink: Theme.secondary
                            flat: true
                        }
                    }
                }
                Surface {
                    width: parent.width
                    padding: 8
                    Column {
                        width: parent.width
                        Repeater {
                            model: overview.services
                            delegate: MenuEntry {
                                required property var modelData
                                objectName: "account.service." + modelData.kind
                                width: parent.width
                                label: modelData.label
                                iconName: modelData.icon
                                Icon {
                                    anchors.right: parent.right
                                    anchors.rightMargin: 14
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "chevron_right"
                                    size: 20
                                    color: Theme.onSurfaceVariant
                                }
                                onChosen: {
                                    if (modelData.kind === "diagnostics") diagnosticsDialog.show()
                                    else overview.open(modelData.kind, modelData.label)
                                }
                            }
                        }
                    }
                }
            }
        }

        Item { width: 1; height: 12 }
        T.AbstractButton {
            id: logoutButton
            objectName: "account.logout"
            anchors.horizontalCenter: parent.horizontalCenter
            padding: 10
            implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
            implicitHeight: Math.max(36, contentItem.implicitHeight + topPadding + bottomPadding)
            focusPolicy: Qt.StrongFocus
            Accessible.name: "退出登录"
            contentItem: KitText {
                text: "退出登录"
                font.pixelSize: 12
                color: Theme.onSurfaceVariant
                wrapMode: Text.NoWrap
            }
            background: Rectangle {
                radius: 10
                color: Theme.onSurface
                opacity: logoutButton.down ? 0.1 : logoutButton.hovered ? 0.05 : 0
            }
            onClicked: overview.logout()
        }
    }

    DiagnosticsDialog {
        id: diagnosticsDialog
        parent: root
        anchors.centerIn: parent
    }

    component UserCard: Surface {
        id: card
        property AccountOverviewState owner
        Column {
            width: parent.width
            spacing: 12
            RowLayout {
                width: parent.width
                spacing: 14
                Avatar {
                    objectName: "account.avatar"
                    radius: 29
                    user: card.owner.user
                    interactive: true
                    onTapped: card.owner.open("author", "我的主页")
                }
                Column {
                    Layout.fillWidth: true
                    spacing: 4
                    KitText {
                        objectName: "account.nickname"
                        width: parent.width
                        text: card.owner.nickname
                        role: "titleLarge"
                        elide: Text.ElideRight
                        wrapMode: Text.NoWrap
                        maximumLineCount: 1
                    }
                    Row {
                        spacing: 8
                        KitText {
                            text: card.owner.uidText
                            role: "bodySmall"
                            color: Theme.onSurfaceVariant
                            TapHandler { onTapped: card.owner.copyUid() }
                        }
                        Rectangle {
                            width: level.implicitWidth + 12
                            height: level.implicitHeight + 4
                            radius: height / 2
                            color: Theme.alpha(Theme.primary, 0.14)
                            KitText {
                                id: level
                                anchors.centerIn: parent
                                text: card.owner.levelText
                                font.pixelSize: 11
                                font.weight: Font.Bold
                                color: Theme.primary
                            }
                        }
                    }
                }
                IconButton {
                    objectName: "account.editProfile"
                    iconName: "chevron_right"
                    tip: "编辑资料"
                    onClicked: card.owner.open("profile", "编辑个人资料")
                }
            }
            KitText {
                visible: card.owner.description !== ""
                width: parent.width
                text: card.owner.description
                color: Theme.onSurfaceVariant
                elide: Text.ElideRight
                wrapMode: Text.NoWrap
                maximumLineCount: 1
            }
            Row {
                width: parent.width
                Repeater {
                    model: card.owner.metrics
                    delegate: Item {
                        id: cell
                        required property var modelData
                        objectName: "account.metric." + modelData.label
                        width: parent.width / 3
                        height: 56
                        HoverHandler { id: cellHover }
                        TapHandler { onTapped: card.owner.open(cell.modelData.kind, cell.modelData.label, cell.modelData.status) }
                        Rectangle { anchors.fill: parent; radius: 12; color: Theme.onSurface; opacity: cellHover.hovered ? 0.05 : 0 }
                        Column {
                            anchors.centerIn: parent
                            KitText {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: cell.modelData.value
                                font.pixelSize: 20
                                font.weight: 800
                            }
                            KitText {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: cell.modelData.label
                                role: "bodySmall"
                                color: Theme.onSurfaceVariant
                            }
                        }
                    }
                }
            }
        }
    }

    component ShortcutGrid: Item {
        id: grid
        property AccountOverviewState owner
        property var tiles: []
        property color ink: Theme.primary
        property bool flat: false
        implicitHeight: flat ? tileRow.height : tileRow.height + 32
        Surface {
            anchors.fill: parent
            visible: !grid.flat
        }
        Row {
            id: tileRow
            x: grid.flat ? 0 : 16
            y: grid.flat ? 0 : 16
            width: grid.width - x * 2
            Repeater {
                model: grid.tiles
                delegate: Item {
                    id: tile
                    required property var modelData
                    objectName: "account.shortcut." + modelData.kind
                    width: tileRow.width / 4
                    height: 76
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.label
                    HoverHandler { id: tileHover }
                    TapHandler { onTapped: grid.owner.open(tile.modelData.kind, tile.modelData.label) }
                    Rectangle { anchors.fill: parent; radius: 14; color: Theme.onSurface; opacity: tileHover.hovered ? 0.05 : 0 }
                    Column {
                        anchors.centerIn: parent
                        width: parent.width
                        spacing: 6
                        Icon { anchors.horizontalCenter: parent.horizontalCenter; name: tile.modelData.icon; size: 25; color: grid.ink }
                        KitText {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: tile.modelData.label
                            role: "bodySmall"
                            elide: Text.ElideRight
                            wrapMode: Text.NoWrap
                        }
                    }
                }
            }
        }
    }
}
