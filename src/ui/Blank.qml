import QtQuick
import Lyrano.App

// The empty or error state: badge, title, text and an optional action button.
Item {
    id: blank
    property string title
    property string text
    property string icon: "inbox"
    property Item action: null

    implicitWidth: Math.min(560, parent ? parent.width : 560)
    implicitHeight: column.implicitHeight + 80
    width: parent ? parent.width : implicitWidth
    height: implicitHeight
    onActionChanged: if (action) action.parent = actionBox

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.min(560, blank.width - 80)
        IconBadge {
            anchors.horizontalCenter: parent.horizontalCenter
            icon: blank.icon
            size: 68
        }
        Item { width: 1; height: 20 }
        KitText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: blank.title
            role: "titleLarge"
            font.weight: 700
        }
        Item { width: 1; height: 12 }
        KitText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: blank.text
            color: Theme.onSurfaceVariant
            lineSpacing: 1.65
        }
        Item { width: 1; height: 22; visible: blank.action !== null }
        Item {
            id: actionBox
            visible: blank.action !== null
            anchors.horizontalCenter: parent.horizontalCenter
            width: blank.action ? blank.action.width : 0
            height: blank.action ? blank.action.height : 0
        }
    }
}
