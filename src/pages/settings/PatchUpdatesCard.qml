import QtQuick
import Lyrano.App

// The code-push patch state and the online configuration's revision, with one check for both.
Card {
    id: card
    property PatchUpdates patches: null
    property int configRevision: 0
    property bool configRefreshing: false
    // The client configuration store's refresh(force), once it is wired in.
    readonly property alias state: patchCard

    implicitWidth: 560

    PatchCardState {
        id: patchCard
        patches: card.patches
        configRevision: card.configRevision
        configRefreshing: card.configRefreshing
    }

    Column {
        width: parent.width
        spacing: 10

        Row {
            width: parent.width
            spacing: 14
            Rectangle {
                width: 40; height: 40; radius: 13
                color: Theme.alpha(Theme.primary, 0.14)
                Icon { anchors.centerIn: parent; name: "bolt"; color: Theme.primary; size: 22 }
            }
            Column {
                width: parent.width - 54
                anchors.verticalCenter: parent.verticalCenter
                KitText { width: parent.width; text: "静默更新"; role: "titleMedium" }
                KitText {
                    width: parent.width
                    text: "补丁在后台下载，完全退出并重新打开应用后生效"
                    role: "bodySmall"
                    color: Theme.onSurfaceVariant
                }
            }
        }
        KitText { width: parent.width; text: patchCard.status; role: "labelLarge"; color: Theme.primary }
        KitText { width: parent.width; text: patchCard.detail; role: "bodySmall"; color: Theme.onSurfaceVariant }
        KitText {
            width: parent.width
            text: "公告、发现和受支持的布局配置可直接刷新。新增系统能力、权限或包内资源时仍需安装新版。"
            role: "bodySmall"
            color: Theme.onSurfaceVariant
        }
        Item {
            width: parent.width
            height: checkButton.height
            KitButton {
                id: checkButton
                anchors.right: parent.right
                kind: "text"
                text: "检查补丁与在线配置"
                enabled: patchCard.checkEnabled
                onClicked: patchCard.checkNow()
            }
        }
    }
}
