import QtQuick
import QtQuick.Layouts
import Lyrano.App

// A titled panel for one step of an AI or workbench form.
Rectangle {
    id: panel
    property string title
    property string subtitle
    property string iconName
    property string tag
    default property alias content: body.data

    implicitWidth: 360
    implicitHeight: column.implicitHeight + 40
    radius: 22
    color: Theme.surface
    border.width: 1
    border.color: Theme.alpha(Theme.outlineVariant, 0.42)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 20
        spacing: 18
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Rectangle {
                Layout.alignment: Qt.AlignTop
                width: 40
                height: 40
                radius: 13
                color: Theme.alpha(Theme.brand, 0.10)
                Icon { anchors.centerIn: parent; name: panel.iconName; size: 22; color: Theme.brand }
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                spacing: 4
                KitText { Layout.fillWidth: true; text: panel.title; font.pixelSize: 16; font.weight: 700 }
                KitText {
                    Layout.fillWidth: true
                    visible: panel.subtitle !== ""
                    text: panel.subtitle
                    font.pixelSize: 12
                    lineSpacing: 1.5
                    color: Theme.onSurfaceVariant
                }
            }
            KitText {
                visible: panel.tag !== ""
                Layout.alignment: Qt.AlignTop
                Layout.leftMargin: -4  // 8 from the column with the row's 12
                text: panel.tag
                color: Theme.alpha(Theme.brand, 0.65)
                font.pixelSize: 12
                font.weight: 700
                wrapMode: Text.NoWrap
            }
        }
        Item {
            id: body
            Layout.fillWidth: true
            implicitHeight: childrenRect.height
            // The content is stretched to the panel's width.
            function stretch() { for (let i = 0; i < children.length; ++i) children[i].width = width }
            onWidthChanged: stretch()
            onChildrenChanged: stretch()
        }
    }
}
