import QtQuick
import Lyrano.App

// A notice line inside an AI or workbench form.
Rectangle {
    id: notice
    property string text
    property string iconName: "info_outline"
    implicitWidth: 360
    implicitHeight: Math.max(noticeIcon.height, label.implicitHeight) + 26
    radius: 14
    color: Theme.alpha(Theme.brand, 0.07)
    Icon {
        id: noticeIcon
        x: 13
        y: 13
        name: notice.iconName
        size: 18
        color: Theme.brand
    }
    KitText {
        id: label
        x: 13 + 18 + 9
        y: 13
        width: notice.width - x - 13
        text: notice.text
        font.pixelSize: 12
        lineSpacing: 1.6
        color: Theme.onSurfaceVariant
    }
}
