pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Lyrano.App

// "通知设置": which notices reach the user, in the application and from the system.
Item {
    id: page
    objectName: "notices.settings"
    property var storage
    readonly property DeskScope scope: parent ? Desk.scopeOf(page) : null

    NotificationSettingsState {
        id: settings
        appState: page.scope ? page.scope.state : null
        context: page
    }

    PageBody {
        anchors.fill: parent
        maxWidth: 820
        storage: page.storage

        Heading { title: "通知设置"; subtitle: "与你有关的消息，按你的习惯提醒。" }
        Item { width: 1; height: 8 }

        Rectangle {
            width: parent.width
            implicitHeight: introRow.implicitHeight + 36
            radius: 20
            color: Theme.alpha(Theme.primary, 0.08)
            RowLayout {
                id: introRow
                anchors.fill: parent
                anchors.margins: 18
                spacing: 14
                IconBadge { icon: "notifications_active"; size: 44; Layout.alignment: Qt.AlignTop }
                Column {
                    Layout.fillWidth: true
                    spacing: 4
                    KitText { width: parent.width; text: "消息不漏看，提醒由你决定"; role: "titleMedium" }
                    KitText {
                        width: parent.width
                        text: "程序在后台运行时显示系统提醒。完全退出后暂停接收；系统专注模式可能隐藏提醒。"
                        font.pixelSize: 13
                        color: Theme.onSurfaceVariant
                    }
                }
            }
        }
        Item { width: 1; height: 16 }

        Surface {
            width: parent.width
            Column {
                width: parent.width
                spacing: 16
                NoticeSwitchRow {
                    title: "开启应用内提醒"
                    subtitle: "显示新消息横幅和未读标记"
                    checked: settings.enabledAll
                    onToggled: (on) => settings.setPreference("enabled", on)
                }
                Rectangle { width: parent.width; height: 1; color: Theme.divider }
                NoticeSwitchRow {
                    title: "应用外通知"
                    subtitle: settings.systemSubtitle
                    checked: settings.systemEnabled
                    switchEnabled: settings.enabledAll
                    onToggled: (on) => settings.setPreference("system", on)
                }
                Rectangle { width: parent.width; height: 1; color: Theme.divider }
                RowLayout {
                    width: parent.width
                    spacing: 12
                    KitText {
                        Layout.fillWidth: true
                        text: settings.channelLine
                        font.pixelSize: 12
                        color: Theme.onSurfaceVariant
                    }
                    KitButton {
                        objectName: "notices.systemSettings"
                        kind: "outlined"
                        text: "系统设置"
                        onClicked: settings.openSystemSettings()
                    }
                }
                KitText {
                    visible: settings.scheduleLine !== ""
                    width: parent.width
                    text: settings.scheduleLine
                    font.pixelSize: 12
                    color: Theme.primary
                }
            }
        }
        Item { width: 1; height: 22 }

        KitText { width: parent.width; text: "想接收哪些消息"; role: "titleMedium" }
        Item { width: 1; height: 10 }
        Surface {
            width: parent.width
            Column {
                width: parent.width
                spacing: 16
                Repeater {
                    model: settings.kinds
                    delegate: NoticeSwitchRow {
                        required property var modelData
                        icon: modelData.icon
                        title: modelData.title
                        subtitle: modelData.subtitle
                        checked: modelData.on
                        switchEnabled: settings.enabledAll
                        onToggled: (on) => settings.setPreference(modelData.key, on)
                    }
                }
            }
        }
        Item { width: 1; height: 16 }

        Surface {
            width: parent.width
            NoticeSwitchRow {
                title: "在提醒中显示内容预览"
                subtitle: "默认只显示消息类型与发送者，保护阅读隐私"
                checked: settings.showPreview
                switchEnabled: settings.enabledAll
                onToggled: (on) => settings.setPreference("preview", on)
            }
        }
        Item { width: 1; height: 18 }
        KitText {
            objectName: "notices.footnote"
            width: parent.width
            text: settings.footnote
            font.pixelSize: 12
            lineSpacing: 1.6
            color: Theme.onSurfaceVariant
        }
    }
}
