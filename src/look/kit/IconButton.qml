import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// A square icon button with a tooltip.
T.Button {
    id: control
    property string iconName
    property string tip
    property color ink: Theme.onSurfaceVariant
    property bool selected: false

    implicitWidth: 42
    implicitHeight: 42
    padding: 0
    opacity: enabled ? 1 : 0.45
    focusPolicy: Qt.StrongFocus
    Accessible.name: tip
    // Enter and Return act as Space does.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Icon {
        name: control.iconName
        color: control.selected ? Theme.primary : control.ink
    }
    background: Rectangle {
        radius: 13
        color: control.selected ? Theme.alpha(Theme.primary, 0.12) : "transparent"
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.ink
            opacity: control.down ? 0.14 : control.hovered ? 0.08 : 0
        }
        FocusRing { shown: control.visualFocus; gap: 0 }
    }

    // Made while pointed at or focused: a page of icon buttons builds no popup before then.
    LazyToolTip {
        text: control.tip
        wanted: control.hovered || control.visualFocus
    }
}
