import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// Cut, copy, paste and select-all on a right click, for text fields and areas.
Item {
    id: root
    required property Item target
    anchors.fill: parent

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => menu.popup(point.position.x, point.position.y)
    }

    T.Menu {
        id: menu
        function popup(px, py) { x = px; y = py; open() }
        implicitWidth: 160
        padding: 6
        background: Rectangle {
            radius: 12
            color: Theme.surface
            border.color: Theme.divider
        }
        contentItem: Column {
            Repeater {
                model: [
                    { label: "剪切", act: () => root.target.cut(), on: root.target.selectedText.length > 0 && !root.target.readOnly },
                    { label: "复制", act: () => root.target.copy(), on: root.target.selectedText.length > 0 },
                    { label: "粘贴", act: () => root.target.paste(), on: root.target.canPaste && !root.target.readOnly },
                    { label: "全选", act: () => root.target.selectAll(), on: root.target.length > 0 }
                ]
                delegate: T.ItemDelegate {
                    required property var modelData
                    width: 148
                    height: 34
                    enabled: modelData.on
                    opacity: enabled ? 1 : 0.4
                    onClicked: { modelData.act(); menu.close() }
                    contentItem: KitText { text: modelData.label; leftPadding: 10; verticalAlignment: Text.AlignVCenter }
                    background: Rectangle { radius: 8; color: parent.hovered ? Theme.alpha(Theme.primary, 0.08) : "transparent" }
                }
            }
        }
    }
}
