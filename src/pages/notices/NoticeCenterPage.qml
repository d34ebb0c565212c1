pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Lyrano.App

// "消息提醒": the notices of this session, newest first.
Item {
    id: page
    objectName: "notices.center"
    property var storage
    readonly property DeskScope scope: parent ? Desk.scopeOf(page) : null

    NoticeCenterState {
        id: center
        appState: page.scope ? page.scope.state : null
    }

    PageBody {
        anchors.fill: parent
        maxWidth: 900
        storage: page.storage

        Heading {
            title: "消息提醒"
            subtitle: "让每一份回应，都能被看见。"
            trailingIsIconButton: true
            trailing: IconButton {
                objectName: "notices.openSettings"
                iconName: "tune"
                tip: "通知设置"
                onClicked: Desk.openRoute(page, Desk.route("noticeSettings", "通知设置"))
            }
        }
        Item { width: 1; height: 6 }
        Flow {
            width: parent.width
            spacing: 10
            KitButton {
                kind: "tonal"
                iconName: "forum"
                text: "回复与点赞"
                onClicked: Desk.openRoute(page, Desk.route("notifications", "回复与点赞", "", "reply"))
            }
            KitButton {
                kind: "tonal"
                iconName: "mail"
                text: "私信列表"
                onClicked: Desk.openRoute(page, Desk.route("inbox", "私信"))
            }
            KitButton {
                objectName: "notices.readAll"
                kind: "outlined"
                iconName: "done_all"
                text: "本机全部已读"
                enabled: center.unread > 0
                onClicked: center.readAll()
            }
        }
        Item { width: 1; height: 12 }
        KitText {
            objectName: "notices.status"
            width: parent.width
            text: center.status
            font.pixelSize: 12
            color: Theme.onSurfaceVariant
        }
        Item { width: 1; height: 12 }

        Blank {
            visible: center.model.count === 0
            height: visible ? implicitHeight : 0
            icon: "notifications_none"
            title: "暂时没有新的提醒"
            text: "首次启用不会补弹历史消息。可以从上方查看原有回复与私信；使用应用时，新的回应会出现在这里。"
        }

        Surface {
            visible: center.model.count > 0
            width: parent.width
            padding: 8
            Column {
                width: parent.width
                Repeater {
                    model: center.model
                    delegate: T.AbstractButton {
                        id: row
                        required property int index
                        required property string title
                        required property string line
                        required property string body
                        required property string badge
                        required property bool read
                        objectName: "notices.row." + index
                        width: parent.width
                        implicitHeight: rowLayout.implicitHeight + 24
                        focusPolicy: Qt.StrongFocus
                        Accessible.name: title
                        onClicked: center.open(index, page)
                        Keys.onReturnPressed: clicked()
                        background: Rectangle {
                            radius: 14
                            color: !row.read ? Theme.alpha(Theme.primary, row.hovered ? 0.12 : 0.07)
                                             : Theme.alpha(Theme.onSurface, row.hovered ? 0.05 : 0)
                            FocusRing { shown: row.visualFocus; gap: 0 }
                        }
                        // A Templates control has no default content to skip: ids in this one defer nothing.
                        contentItem: RowLayout { // qmllint disable deferred-property-id
                            id: rowLayout
                            spacing: 14
                            IconBadge { icon: row.badge; size: 42; Layout.alignment: Qt.AlignTop }
                            Column {
                                Layout.fillWidth: true
                                spacing: 3
                                KitText {
                                    width: parent.width
                                    text: row.title
                                    role: "titleSmall"
                                    font.weight: row.read ? Font.Normal : Font.Bold
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                }
                                KitText {
                                    width: parent.width
                                    text: row.body !== "" ? row.line + "\n" + row.body : row.line
                                    font.pixelSize: 12
                                    color: Theme.onSurfaceVariant
                                    maximumLineCount: 3
                                    elide: Text.ElideRight
                                }
                            }
                            Item {
                                implicitWidth: 20
                                implicitHeight: 20
                                Layout.alignment: Qt.AlignVCenter
                                Rectangle {
                                    visible: !row.read
                                    anchors.centerIn: parent
                                    width: 9; height: 9; radius: 4.5
                                    color: Theme.primary
                                }
                                Icon {
                                    visible: row.read
                                    anchors.centerIn: parent
                                    name: "chevron_right"
                                    size: 20
                                    color: Theme.onSurfaceVariant
                                }
                            }
                        }
                        leftPadding: 12
                        rightPadding: 12
                        topPadding: 12
                        bottomPadding: 12
                    }
                }
            }
        }
        Item { width: 1; height: 14 }
        KitText {
            visible: center.model.count > 0
            width: parent.width
            text: "保留本次使用中最近 60 条提醒。在这里查看即为本机已读：回复与点赞也会在网站上标为已读，私信在私信列表中仍显示未读。"
            font.pixelSize: 12
            color: Theme.onSurfaceVariant
        }
    }
}
