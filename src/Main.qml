import QtQuick

Rectangle {
    color: "#FBF8FF"

    Text {
        anchors.centerIn: parent
        text: "墨舍 · 岚帆"
        font.pixelSize: 28
        color: "#8A6ADB"
    }
}
