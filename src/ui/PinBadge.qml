import QtQuick
import Lyrano.App

// The "置顶" label: filled over pictures, light inside text rows.
Rectangle {
    id: badge
    property bool filled: true
    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 8
    width: implicitWidth
    height: implicitHeight
    radius: 7
    color: filled ? "#7960CD" : Theme.alpha(Theme.brand, 0.12)
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Icon {
            name: "push_pin"
            size: 12
            color: badge.filled ? "white" : Theme.brand
            anchors.verticalCenter: parent.verticalCenter
        }
        KitText {
            text: "置顶"
            font.pixelSize: 11
            font.weight: Font.Bold
            color: badge.filled ? "white" : Theme.brand
            wrapMode: Text.NoWrap
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
