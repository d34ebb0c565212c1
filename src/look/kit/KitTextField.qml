import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The filled text field: label above the text while it has focus or text, an optional leading icon,
// an error line under it.
T.TextField {
    id: control
    property string label
    property string iconName
    property string errorText
    // Marked as refused; the reason may be shown elsewhere (errorText shows it under the field).
    property bool invalid: errorText !== ""

    implicitWidth: 280
    implicitHeight: Math.max(56, contentHeight + topPadding + bottomPadding)
    leftPadding: iconName !== "" ? 48 : 18
    rightPadding: 18
    topPadding: label !== "" ? 24 : 17
    bottomPadding: label !== "" ? 10 : 17
    color: Theme.onSurface
    selectionColor: Theme.alpha(Theme.primary, 0.35)
    selectedTextColor: Theme.onSurface
    placeholderTextColor: Theme.alpha(Theme.onSurfaceVariant, 0.7)
    font: Theme.textFontOfSize(15)
    verticalAlignment: TextInput.AlignVCenter
    selectByMouse: true

    readonly property bool floating: activeFocus || text.length > 0 || preeditText.length > 0

    Icon {
        visible: control.iconName !== ""
        name: control.iconName
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        color: control.activeFocus ? Theme.primary : Theme.onSurfaceVariant
    }
    KitText {
        // Templates draw no placeholder of their own.
        visible: control.placeholderText !== "" && control.text.length === 0 && control.preeditText.length === 0
                 && (control.label === "" || control.activeFocus)
        text: control.placeholderText
        x: control.leftPadding
        y: control.topPadding
        height: control.height - control.topPadding - control.bottomPadding
        width: control.width - control.leftPadding - control.rightPadding
        role: "bodyLarge"
        color: control.placeholderTextColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        wrapMode: Text.NoWrap
    }
    // The label and the error line are made only for a field that has them.
    Loader {
        active: control.label !== ""
        visible: active
        x: control.leftPadding
        y: control.floating ? 7 : (control.height - height) / 2
        Behavior on y { NumberAnimation { duration: 120 } }
        // qmllint disable unqualified
        sourceComponent: KitText {
            text: control.label
            role: control.floating ? "bodySmall" : "bodyLarge"
            color: control.invalid ? Theme.error
                 : control.activeFocus ? Theme.primary : Theme.onSurfaceVariant
            wrapMode: Text.NoWrap
        }
        // qmllint enable unqualified
    }

    background: Rectangle {
        radius: 14
        color: Theme.fieldFill
        border.width: control.activeFocus || control.invalid ? 1.5 : 0
        border.color: control.invalid ? Theme.error : Theme.primary
    }

    Loader {
        active: control.errorText !== ""
        visible: active
        anchors.top: parent.bottom
        anchors.topMargin: 4
        x: 18
        width: parent.width - 36
        // qmllint disable unqualified
        sourceComponent: KitText {
            text: control.errorText
            role: "bodySmall"
            color: Theme.error
        }
        // qmllint enable unqualified
    }

    // The text menu is made on the first right click: a page of fields builds none of them.
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: point => {
            if (!textMenu.item)
                textMenu.setSource("TextContextMenu.qml", { target: control, opensOnRightClick: false })
            textMenu.item.popup(point.position.x, point.position.y) // qmllint disable type
        }
    }
    Loader {
        id: textMenu
        anchors.fill: parent
    }
}
