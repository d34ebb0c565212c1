import QtQuick
import Lyrano.App

// Stands where a page of a subsystem not built in yet will show, and names it.
Item {
    id: page
    property string pageName
    property deskRoute route
    property var storage
    property var shell
    property int postId: 0
    property bool preview: false
    property int userId: 0

    readonly property var names: ({
        PostListPage: "作品列表", FollowingFeedPage: "关注动态", QuickFeedPage: "快撸",
        DynamicTemplatesPage: "动态模板", FollowPeoplePage: "关注与粉丝", CategoryPage: "分类",
        NetworkSettingsPage: "网络与代理", NotificationSettingsPage: "通知设置",
        NoticeCenterPage: "消息提醒", ArticlePage: "作品详情", AuthorPage: "作者主页",
        ChatPage: "聊天室", PrivatePage: "私信", AuthoringPage: "投稿与管理", AccountPage: "我的岚帆",
        CheckinPage: "每日签到", WorkbenchHabits: "个人投稿习惯"
    })

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 12
        Rectangle {
            width: 64
            height: 64
            radius: 20
            anchors.horizontalCenter: parent.horizontalCenter
            color: Theme.alpha(Theme.brand, 0.1)
            Icon { anchors.centerIn: parent; name: "auto_awesome"; size: 30; color: Theme.brand }
        }
        KitText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            role: "titleLarge"
            text: page.names[page.pageName] || page.pageName
        }
        KitText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            color: Theme.onSurfaceVariant
            text: "「" + (page.names[page.pageName] || page.pageName) + "」页面即将在这里呈现。"
        }
        KitText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            role: "bodySmall"
            color: Theme.alpha(Theme.onSurfaceVariant, 0.7)
            text: page.pageName + (page.route.kind !== "" ? " · " + page.route.key : "")
        }
    }
}
