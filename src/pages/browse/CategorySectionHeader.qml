import QtQuick
import Lyrano.App

// The header row of a category list and of the category overview: badge, title and an action.
Item {
    id: header
    property string title
    property Item action: null
    width: parent ? parent.width : 400
    implicitHeight: 46
    onActionChanged: if (action) action.parent = actionBox

    IconBadge {
        id: badge
        icon: "grid_view"
        size: 30
        anchors.verticalCenter: parent.verticalCenter
    }
    KitText {
        x: badge.width + 12
        width: parent.width - x - actionBox.width - 8
        anchors.verticalCenter: parent.verticalCenter
        text: header.title
        font.pixelSize: 18
        font.weight: Font.Bold
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
    Item {
        id: actionBox
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: header.action ? header.action.width : 0
        height: header.action ? header.action.height : 0
    }
}
