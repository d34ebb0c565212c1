import QtQuick
import QtQuick.Layouts
import Lyrano.App

// The assistant's title row: badge, "AI 投稿助手", its line and the close button.
RowLayout {
    id: header
    signal closeRequested()
    spacing: 12
    IconBadge { icon: "auto_awesome"; size: 44 }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        KitText { Layout.fillWidth: true; text: "AI 投稿助手"; role: "titleLarge" }
        KitText {
            Layout.fillWidth: true
            text: "整理资料、翻译与编辑，都在这里"
            color: Theme.onSurfaceVariant
        }
    }
    IconButton {
        objectName: "ai.close"
        iconName: "close"
        tip: "关闭助手"
        onClicked: header.closeRequested()
    }
}
