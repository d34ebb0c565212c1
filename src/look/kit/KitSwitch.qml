import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// A switch that shows what is stored, never what was only asked for: the page binds `stored` and
// stores the wished value in `onToggled` (reading `checked`, the value asked for). Once the handlers
// have run the switch follows `stored` again, so a refused or failed change springs back, and an
// asynchronous one shows once it is stored.
T.Switch {
    id: control
    property bool stored: false
    checked: stored
    onToggled: Qt.callLater(control.showStored) // qmllint disable type
    function showStored() { checked = Qt.binding(() => control.stored) }
    implicitWidth: indicator.width + (text !== "" ? contentItem.implicitWidth + spacing : 0)
    implicitHeight: 32
    spacing: 12
    opacity: enabled ? 1 : 0.45
    focusPolicy: Qt.StrongFocus
    // Enter and Return act as Space does.
    Keys.onReturnPressed: { toggle(); toggled(); clicked() }
    Keys.onEnterPressed: { toggle(); toggled(); clicked() }
    indicator: Rectangle {
        width: 52
        height: 32
        radius: 16
        y: (control.height - height) / 2
        color: control.checked ? Theme.primary : Theme.surfaceContainerHigh
        border.width: control.checked ? 0 : 2
        border.color: Theme.outline
        FocusRing { shown: control.visualFocus }
        Rectangle {
            width: control.checked ? 24 : 16
            height: width
            radius: width / 2
            anchors.verticalCenter: parent.verticalCenter
            x: control.checked ? parent.width - width - 4 : 8
            color: control.checked ? Theme.onPrimary : Theme.outline
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }
    contentItem: KitText {
        text: control.text
        leftPadding: control.indicator.width + control.spacing
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
    }
}
