import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// A continuous or stepped slider: the track filled up to the handle in the primary colour.
T.Slider {
    id: control
    implicitWidth: 280
    implicitHeight: 36
    padding: 10
    opacity: enabled ? 1 : 0.45
    focusPolicy: Qt.StrongFocus

    background: Item {
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        width: control.availableWidth
        height: 4
        Rectangle { anchors.fill: parent; radius: 2; color: Theme.surfaceContainerHigh }
        Rectangle {
            width: control.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: Theme.primary
        }
    }
    handle: Rectangle {
        x: control.leftPadding + control.visualPosition * (control.availableWidth - width)
        y: control.topPadding + (control.availableHeight - height) / 2
        width: 20
        height: 20
        radius: 10
        color: Theme.primary
        border.width: control.visualFocus ? 3 : 0
        border.color: Theme.alpha(Theme.primary, 0.35)
        scale: control.pressed ? 1.1 : 1
        Behavior on scale { NumberAnimation { duration: 100 } }
    }
}
