import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// One sidebar entry: a gradient badge for the icon and, when there is room, the label.
T.AbstractButton {
    id: control
    property string kind
    property string label
    property string iconName
    property bool roomy: true
    property bool selected: false
    objectName: "sidebar." + kind
    implicitHeight: 48
    focusPolicy: Qt.StrongFocus
    Accessible.name: label
    // Enter and Return act as Space does.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: 14
        color: control.selected ? Theme.alpha(Theme.primary, 0.12)
             : control.hovered ? Theme.alpha(Theme.onSurface, 0.05) : "transparent"
        Behavior on color { ColorAnimation { duration: 200 } }
        FocusRing { shown: control.visualFocus; gap: 0 }
    }
    contentItem: Item {
        Rectangle {
            width: 30
            height: 30
            radius: 10
            x: control.roomy ? 9 : (parent.width - width) / 2
            anchors.verticalCenter: parent.verticalCenter
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: control.selected ? Theme.primary : "transparent" }
                GradientStop { position: 1; color: control.selected ? Theme.secondary : "transparent" }
            }
            Icon {
                anchors.centerIn: parent
                name: control.iconName
                size: 20
                color: control.selected ? "white" : Theme.onSurfaceVariant
            }
        }
        KitText {
            visible: control.roomy
            // Right of the badge (at 9, 30 wide) by 12.
            x: 51
            anchors.verticalCenter: parent.verticalCenter
            text: control.label
            role: "labelLarge"
            font.weight: control.selected ? Font.Bold : Font.Medium
            color: control.selected ? Theme.primary : Theme.onSurface
            wrapMode: Text.NoWrap
        }
        Rectangle {
            visible: control.roomy && control.selected
            width: 6
            height: 6
            radius: 3
            color: Theme.primary
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    LazyToolTip {
        text: control.label
        wanted: (control.hovered || control.visualFocus) && !control.roomy
    }
}
