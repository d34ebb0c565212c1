import QtQuick
import Lyrano.App

// What stands above a room's oldest message: the button for older messages, or the empty room's
// panel (a failed load with its retry, a quiet room, or the first sync).
Item {
    id: top
    property string entry               // "older", "failed", "loaded", "syncing" or ""
    property bool loadingOlder: false
    signal older()
    signal retry()

    height: entry === "" ? 0 : entry === "older" ? 52 : panel.height + 20

    KitButton {
        objectName: "chat.older"
        visible: top.entry === "older"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 6
        kind: "text"
        iconName: "history"
        text: top.loadingOlder ? "加载中…" : "加载更早的消息"
        enabled: !top.loadingOlder
        onClicked: top.older()
    }
    Blank {
        id: panel
        objectName: "chat.empty"
        visible: top.entry !== "" && top.entry !== "older"
        width: parent.width
        icon: "chat"
        title: top.entry === "failed" ? "暂时没有连上消息" : top.entry === "loaded" ? "这里还很安静" : "欢迎来到聊天室"
        text: top.entry === "failed" ? "可以重试加载，不会影响已经输入的内容。"
            : top.entry === "loaded" ? "点击头像查看作者主页，长按头像或点击名字艾特，点击回复引用消息。"
            : "消息正在同步，可以先写下想说的话。"
        action: Item {
            implicitWidth: top.entry === "failed" ? retryButton.implicitWidth : labels.implicitWidth
            implicitHeight: top.entry === "failed" ? retryButton.implicitHeight : labels.implicitHeight
            width: implicitWidth
            height: implicitHeight
            KitButton {
                id: retryButton
                objectName: "chat.retryHistory"
                visible: top.entry === "failed"
                kind: "tonal"
                text: "重新加载消息"
                onClicked: top.retry()
            }
            Row {
                id: labels
                visible: top.entry !== "failed"
                spacing: 8
                Chip { text: "墨舍身份认证"; iconName: "verified_user"; checkable: false; hoverEnabled: false }
                Chip { text: "长按头像艾特"; iconName: "alternate_email"; checkable: false; hoverEnabled: false }
            }
        }
    }
}
