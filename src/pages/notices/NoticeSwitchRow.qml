import QtQuick
import QtQuick.Layouts
import Lyrano.App

// One switch of the notice settings: an optional icon badge, title, subtitle and the switch.
RowLayout {
    id: row
    property string icon
    property string title
    property string subtitle
    property bool checked
    property bool switchEnabled: true
    signal toggled(bool on)

    width: parent ? parent.width : 400
    spacing: 14
    IconBadge {
        visible: row.icon !== ""
        icon: row.icon
        size: 40
        Layout.alignment: Qt.AlignVCenter
    }
    Column {
        Layout.fillWidth: true
        KitText { width: parent.width; text: row.title; role: "titleMedium" }
        KitText {
            width: parent.width
            text: row.subtitle
            font.pixelSize: 12
            color: Theme.onSurfaceVariant
        }
    }
    KitSwitch {
        objectName: "notice.switch." + row.title
        enabled: row.switchEnabled
        stored: row.checked
        Accessible.name: row.title
        onToggled: row.toggled(checked)
    }
}
