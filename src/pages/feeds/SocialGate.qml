import QtQuick
import Lyrano.App

// Shown instead of the follow pages while no service identity is verified.
Item {
    id: gate
    Blank {
        anchors.centerIn: parent
        icon: "people"
        title: "和喜欢的作者保持联系"
        text: "认证墨舍账号后，在手机与电脑间同步关注关系和粉丝。动态展示关注作者的新投稿。"
        action: KitButton {
            objectName: "socialGate.verify"
            kind: "filled"
            iconName: "verified_user"
            text: "认证墨舍账号"
            onClicked: SocialGateActions.verify(gate)
        }
    }
}
