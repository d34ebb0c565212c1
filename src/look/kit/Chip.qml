import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// A choice chip (checkable, exclusive in a ButtonGroup) or filter chip (checkable, with a tick).
T.AbstractButton {
    id: control
    property bool filter: false
    property string iconName
    checkable: true

    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: Math.max(32, contentItem.implicitHeight + topPadding + bottomPadding)
    leftPadding: 12
    rightPadding: 12
    topPadding: 6
    bottomPadding: 6
    opacity: enabled ? 1 : 0.45
    focusPolicy: Qt.StrongFocus
    // Enter and Return act as Space does.
    Keys.onReturnPressed: { toggle(); toggled(); clicked() }
    Keys.onEnterPressed: { toggle(); toggled(); clicked() }

    contentItem: Row {
        spacing: 4
        Icon {
            visible: (control.filter && control.checked) || control.iconName !== ""
            name: control.filter && control.checked ? "check" : control.iconName
            size: 16
            color: control.checked ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
            anchors.verticalCenter: parent.verticalCenter
        }
        KitText {
            text: control.text
            role: "button"
            wrapMode: Text.NoWrap
            color: control.checked ? Theme.onSecondaryContainer : Theme.onSurface
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    background: Rectangle {
        radius: 11
        color: control.checked ? Theme.secondaryContainer : Theme.surfaceContainer
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.onSurface
            opacity: control.down ? 0.12 : control.hovered ? 0.06 : 0
        }
        FocusRing { shown: control.visualFocus }
    }
}
