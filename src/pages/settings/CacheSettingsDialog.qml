import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// "本地缓存": what the browse cache holds, its switch, and clearing it.
KitDialog {
    id: dialog
    // The AppState, passed in; the dialog does not look for a scope.
    property AppState appState: null
    readonly property alias state: cache

    width: Math.min(parent ? parent.width - 32 : 540, 540)
    padding: 24
    // KitDialog sets no implicit height of its own: size to the content.

    onAboutToShow: cache.start()

    CacheSettingsState {
        id: cache
        appState: dialog.appState
        context: doneRow
    }

    Flickable {
        id: scroller
        width: parent.width
        // Short windows scroll the content; the actions stay in view.
        height: Math.min(content.height, Math.max(120, (dialog.parent ? dialog.parent.height - 32 : content.height + 200)
                                                       - dialog.topPadding - dialog.bottomPadding - doneRow.height - 12))
        contentHeight: content.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: KitScrollBar {}

        Column {
            id: content
            width: scroller.width
            spacing: 16

            Row {
                spacing: 12
                Rectangle {
                    width: 44; height: 44; radius: 14
                    color: Theme.alpha(Theme.primary, 0.14)
                    Icon { anchors.centerIn: parent; name: "storage"; color: Theme.primary; size: 24 }
                }
                KitText {
                    text: "本地缓存"
                    role: "titleLarge"
                    wrapMode: Text.NoWrap
                    anchors.verticalCenter: parent.verticalCenter
                }
            }

            Rectangle {
                width: parent.width
                height: 92
                radius: 18
                color: Theme.surfaceContainer
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 20
                    spacing: 16
                    Icon {
                        name: "offline_bolt"
                        size: 34
                        color: Theme.primary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        KitText {
                            text: cache.sizeText
                            role: "titleLarge"
                            font.pixelSize: 26
                            font.weight: Font.Bold
                            wrapMode: Text.NoWrap
                        }
                        KitText {
                            text: cache.countText
                            role: "bodyMedium"
                            color: Theme.onSurfaceVariant
                            wrapMode: Text.NoWrap
                        }
                    }
                }
            }

            Item {
                width: parent.width
                height: Math.max(toggle.height, switchText.height)
                Column {
                    id: switchText
                    width: parent.width - toggle.width - 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    KitText { width: parent.width; text: "缓存浏览内容与图片"; role: "titleMedium" }
                    KitText {
                        width: parent.width
                        text: "再次浏览优先读取本机，减少重复加载"
                        role: "bodySmall"
                        color: Theme.onSurfaceVariant
                    }
                }
                KitSwitch {
                    id: toggle
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    stored: cache.cacheEnabled
                    enabled: !cache.busy
                    onToggled: cache.toggle(checked)
                }
            }

            Rectangle {
                width: parent.width
                height: noteText.height + 28
                radius: 14
                color: Theme.alpha(Theme.primary, 0.08)
                Icon {
                    id: noteIcon
                    x: 14; y: 14
                    name: "inventory_2"
                    size: 20
                    color: Theme.primary
                }
                KitText {
                    id: noteText
                    x: noteIcon.x + noteIcon.width + 10
                    y: 14
                    width: parent.width - x - 14
                    role: "bodySmall"
                    color: Theme.onSurfaceVariant
                    text: "最多保留约 192 MB、1800 项，超过容量或 30 天会自动淘汰。作品页面缓存短时复用，可手动刷新获取最新内容；网络失败时尝试读取旧缓存。私信、聊天和账号安全资料不进入浏览缓存。"
                }
            }

            KitText {
                visible: cache.notice !== ""
                width: parent.width
                text: cache.notice
                role: "bodyMedium"
                color: Theme.primary
            }
        }
    }

    Item {
        id: doneRow
        width: parent.width
        height: 42
        Row {
            anchors.right: parent.right
            spacing: 8
            KitButton {
                kind: "text"
                text: "清理缓存"
                enabled: !cache.busy
                busy: cache.busy
                onClicked: cache.clearNow()
            }
            KitButton { kind: "filled"; text: "完成"; onClicked: dialog.close() }
        }
    }
}
