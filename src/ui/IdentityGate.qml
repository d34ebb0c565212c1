import QtQuick
import Lyrano.App

// Stands in front of a chat or private-message screen until the service identity is verified;
// `passed` fires once the user consented and the identity exists.
Item {
    id: gate
    default property alias content: screen.data
    property AppState appState: Desk.stateOf(gate)
    signal passed()
    readonly property bool open: gateState.verified

    IdentityGateState {
        id: gateState
        objectName: "identityGate.state"
        appState: gate.appState
        context: gate
        onPassed: gate.passed()
    }

    Item {
        id: screen
        anchors.fill: parent
        visible: gateState.verified
    }

    Rectangle {
        anchors.fill: parent
        visible: !gateState.verified
        color: Theme.background
        Flickable {
            anchors.fill: parent
            contentHeight: Math.max(height, blank.height + 48)
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Blank {
                id: blank
                objectName: "identityGate"
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 620)
                icon: "verified_user"
                title: "让热爱，有人回应。"
                text: "聊天室和私信使用墨舍账号认证。\n将临时发送当前官网会话到你的聊天服务，向固定官网验证昵称、UID和头像；不发送密码、不保存官网会话。认证7天有效。\n\n私信双方都需安装岚帆并开通认证，官网网页不会收到这些私信。"
                action: KitButton {
                    objectName: "identityGate.verify"
                    kind: "filled"
                    iconName: "verified"
                    text: gateState.busy ? "正在认证…" : "认证墨舍账号"
                    enabled: !gateState.busy
                    onClicked: gateState.verify()
                }
            }
        }
    }
}
