pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The modal bottom sheet "排版与插入" of the narrow window: every further tool as a tile. A tile
// closes the sheet first, then runs its tool.
T.Popup {
    id: sheet
    objectName: "editor.sheet"
    required property PostEditorTools tools
    modal: true
    focus: true
    x: 0
    y: parent ? parent.height - height : 0
    width: parent ? parent.width : 680
    height: parent ? parent.height * 0.7 : 560
    padding: 20
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    T.Overlay.modal: Rectangle { color: Theme.scrim }

    background: Rectangle {
        radius: 24
        color: Theme.surface
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 24; color: Theme.surface }
    }

    // A Templates control has no default content to skip: ids in this one defer nothing.
    contentItem: Column { // qmllint disable deferred-property-id
        spacing: 12
        KitText {
            text: "排版与插入"
            role: "titleMedium"
        }
        GridView {
            id: grid
            width: parent.width
            height: sheet.availableHeight - 40
            clip: true
            cellWidth: width / Math.max(3, Math.floor(width / 110))
            cellHeight: 72
            boundsBehavior: Flickable.StopAtBounds
            model: sheet.tools.sheetTiles
            delegate: EditorToolTile {
                required property var modelData
                width: grid.cellWidth - 4
                height: grid.cellHeight - 4
                tool: modelData
                tips: tileTips
                onClicked: {
                    sheet.close()
                    sheet.tools.run(modelData.key, true)
                }
            }
        }
        EditorToolTip {
            id: tileTips
            home: grid
        }
    }
}
