import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Lyrano.App

// One 48 high entry of the shared pop-up menus and sheets: as wide as its icon and label ask,
// stretched to the menu's width.
T.ItemDelegate {
    id: entry
    property string label
    property string iconName
    signal chosen()
    implicitWidth: leftPadding + rightPadding + implicitContentWidth
    width: parent ? parent.width : 220
    height: visible ? 48 : 0
    Layout.fillWidth: true
    Layout.preferredHeight: 48
    leftPadding: 14
    rightPadding: 14
    opacity: enabled ? 1 : 0.45
    onClicked: chosen()
    // Enter and Return act as Space does.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    contentItem: Row {
        spacing: 12
        Icon {
            visible: entry.iconName !== ""
            name: entry.iconName
            size: 20
            anchors.verticalCenter: parent.verticalCenter
        }
        KitText {
            text: entry.label
            wrapMode: Text.NoWrap
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    background: Rectangle {
        radius: 10
        color: Theme.onSurface
        opacity: entry.down ? 0.12 : entry.hovered ? 0.06 : 0
    }
    FocusRing { shown: entry.visualFocus; gap: -2; radius: 10 }
}
