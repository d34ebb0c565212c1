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

    // The entry or link that opened the page named it: that name, and nothing internal.
    readonly property string title: route.title !== "" ? route.title : "岚帆"

    Column {
        objectName: "placeholder"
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
            text: page.title
        }
        KitText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            color: Theme.onSurfaceVariant
            text: "「" + page.title + "」页面即将在这里呈现。"
        }
    }
}
