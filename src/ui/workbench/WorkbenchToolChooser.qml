pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Lyrano.App

// The ten tools: a grid of tiles on a wide window; on a narrow one the current tool with a button
// that folds the grid in and out.
Column {
    id: chooser
    required property SubmissionWorkbenchState bench
    property bool wide: true
    spacing: 10

    RowLayout {
        visible: !chooser.wide
        width: parent.width
        spacing: 10
        Icon { name: chooser.bench.taskIcon; size: 22; color: Theme.brand }
        KitText {
            Layout.fillWidth: true
            text: chooser.bench.taskLabel
            role: "titleMedium"
            elide: Text.ElideRight
            wrapMode: Text.NoWrap
        }
        KitButton {
            objectName: "workbench.toggleTools"
            kind: "outlined"
            iconName: chooser.bench.toolsOpen ? "expand_less" : "apps"
            text: chooser.bench.toolsOpen ? "收起" : "切换工具"
            onClicked: chooser.bench.toggleTools()
        }
    }

    Grid {
        id: grid
        visible: chooser.wide || chooser.bench.toolsOpen
        width: parent.width
        columns: width >= 800 ? 5 : width >= 500 ? 3 : 2
        spacing: 10
        readonly property real tileWidth: (width - spacing * (columns - 1)) / columns

        Repeater {
            model: chooser.bench.tools
            delegate: Rectangle {
                id: tile
                required property var modelData
                readonly property bool selected: chooser.bench.task === modelData.key
                objectName: "workbench.tool." + modelData.key
                width: grid.tileWidth
                height: 64
                radius: 16
                opacity: chooser.bench.busy ? 0.5 : 1
                color: selected ? Theme.alpha(Theme.brand, 0.14)
                                : hover.hovered ? Theme.alpha(Theme.onSurface, 0.05) : Theme.surface
                border.width: 1
                border.color: selected ? Theme.alpha(Theme.brand, 0.55) : Theme.alpha(Theme.outlineVariant, 0.6)
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                HoverHandler { id: hover; enabled: !chooser.bench.busy }
                TapHandler {
                    enabled: !chooser.bench.busy
                    onTapped: chooser.bench.reset(tile.modelData.key)
                }
                RowLayout {
                    anchors { fill: parent; leftMargin: 12; rightMargin: 10 }
                    spacing: 10
                    Icon {
                        name: tile.modelData.icon
                        size: 22
                        color: tile.selected ? Theme.brand : Theme.onSurfaceVariant
                    }
                    KitText {
                        Layout.fillWidth: true
                        text: tile.modelData.label
                        font.pixelSize: 13
                        font.weight: tile.selected ? 700 : 500
                        color: tile.selected ? Theme.brand : Theme.onSurface
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }
}
