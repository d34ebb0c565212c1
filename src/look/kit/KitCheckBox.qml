import QtQuick
import QtQuick.Templates as T
import Lyrano.App

T.CheckBox {
    id: control
    implicitWidth: indicator.width + (text !== "" ? contentItem.implicitWidth + spacing : 0)
    implicitHeight: 32
    spacing: 8
    opacity: enabled ? 1 : 0.45
    focusPolicy: Qt.StrongFocus
    // Enter and Return act as Space does.
    Keys.onReturnPressed: { toggle(); toggled(); clicked() }
    Keys.onEnterPressed: { toggle(); toggled(); clicked() }
    indicator: Rectangle {
        width: 20
        height: 20
        radius: 5
        y: (control.height - height) / 2
        readonly property bool marked: control.checkState !== Qt.Unchecked
        color: marked ? Theme.primary : "transparent"
        border.width: marked ? 0 : 2
        border.color: Theme.onSurfaceVariant
        FocusRing { shown: control.visualFocus }
        Icon {
            anchors.centerIn: parent
            visible: parent.marked
            name: control.checkState === Qt.PartiallyChecked ? "remove" : "check"
            size: 16
            color: Theme.onPrimary
        }
    }
    contentItem: KitText {
        text: control.text
        leftPadding: control.indicator.width + control.spacing
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
    }
}
