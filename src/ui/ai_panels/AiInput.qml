import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The input decoration of the AI and workbench forms: label, hint, helper (up to 3 lines),
// optional prefix icon, a faint brand fill and a brand outline.
T.TextField {
    id: control
    property string label
    property string helper
    property string hint
    property string iconName

    implicitWidth: 320
    implicitHeight: Math.max(52, contentHeight + topPadding + bottomPadding)
    bottomInset: helperText.visible ? helperText.height + 6 : 0
    leftPadding: iconName !== "" ? 15 + 19 + 10 : 15
    rightPadding: 15
    topPadding: label !== "" ? 24 : 16
    bottomPadding: 16 + bottomInset
    placeholderTextColor: Theme.alpha(Theme.onSurfaceVariant, 0.7)
    color: Theme.onSurface
    selectionColor: Theme.alpha(Theme.primary, 0.35)
    selectedTextColor: Theme.onSurface
    font: Theme.textFontOfSize(14)
    selectByMouse: true
    enabled: true

    Icon {
        visible: control.iconName !== ""
        name: control.iconName
        size: 19
        x: 15
        y: (control.height - control.bottomInset - height) / 2
        color: control.activeFocus ? Theme.brand : Theme.onSurfaceVariant
    }
    KitText {
        visible: control.label !== ""
        text: control.label
        x: control.leftPadding
        y: 6
        role: "bodySmall"
        color: control.activeFocus ? Theme.brand : Theme.onSurfaceVariant
        wrapMode: Text.NoWrap
    }
    // Templates draw no placeholder; the hint keeps its size while the field has text.
    Text {
        visible: control.text.length === 0 && control.preeditText.length === 0
        text: control.hint
        textFormat: Text.PlainText
        x: control.leftPadding
        y: control.topPadding
        width: control.width - control.leftPadding - control.rightPadding
        height: control.height - control.topPadding - control.bottomPadding
        verticalAlignment: Text.AlignVCenter
        font: control.font
        color: control.placeholderTextColor
        elide: Text.ElideRight
    }
    KitText {
        id: helperText
        visible: control.helper !== ""
        text: control.helper
        role: "bodySmall"
        color: Theme.onSurfaceVariant
        maximumLineCount: 3
        elide: Text.ElideRight
        width: control.width - 30
        x: 15
        anchors.bottom: parent.bottom
    }
    background: Rectangle {
        radius: 13
        color: Theme.alpha(Theme.brand, 0.035)
        border.width: 1
        border.color: Theme.alpha(Theme.brand, control.enabled && !control.activeFocus ? 0.15 : 0.18)
    }

    TextContextMenu { target: control }
}
