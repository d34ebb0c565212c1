pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// "阅读足迹": the posts this client opened for the account, newest first, kept on this machine.
Item {
    id: root
    property AppState appState
    property deskRoute route
    property var storage
    property string section
    readonly property alias history: history
    readonly property real inset: width < Theme.narrowWidth ? 16 : 32
    readonly property real columnWidth: Math.min(1500, width - inset * 2)
    readonly property int columns: Math.max(1, Math.floor((columnWidth + 16) / 276))

    HistoryPageState {
        id: history
        appState: root.appState
    }

    Column {
        id: top
        x: (root.width - width) / 2
        width: root.columnWidth
        topPadding: root.inset
        bottomPadding: 16
        Heading { title: "阅读足迹"; subtitle: "按账号保存在本机，只记录最近150篇作品。" }
        Blank {
            visible: history.empty
            title: "还没有阅读足迹"
            text: "去发现页看看吧。"
            icon: "history"
        }
    }

    GridView {
        id: grid
        objectName: "history.grid"
        visible: !history.empty
        anchors.fill: parent
        anchors.topMargin: top.height
        leftMargin: (width - root.columnWidth) / 2
        rightMargin: leftMargin
        clip: true
        cellWidth: (root.columnWidth + 16) / root.columns
        cellHeight: cellWidth * 0.62 + 96
        model: history.model
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: KitScrollBar {}
        delegate: Item {
            id: cell
            required property var card
            width: grid.cellWidth
            height: grid.cellHeight
            Card {
                anchors.fill: parent
                anchors.rightMargin: 16
                anchors.bottomMargin: 16
                padding: 0
                clip: true
                HoverHandler { id: hover }
                TapHandler {
                    onTapped: Desk.openRoute(root, Desk.route("article", "作品详情", "", "", cell.card.id))
                }
                Column {
                    width: parent.width
                    Item { width: 1; height: 10 }
                    Cover {
                        x: 10
                        width: parent.width - 20
                        coverHeight: (grid.cellWidth - 36) * 0.62
                        url: SharedActions.textOf(cell.card, "thumb")
                    }
                    Column {
                        x: 14
                        width: parent.width - 28
                        topPadding: 10
                        spacing: 4
                        KitText {
                            width: parent.width
                            text: SharedActions.textOf(cell.card, "title")
                            role: "titleMedium"
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            wrapMode: Text.NoWrap
                            color: hover.hovered ? Theme.primary : Theme.onSurface
                        }
                        KitText {
                            width: parent.width
                            text: SharedActions.textOf(cell.card.user || ({}), "nickname")
                            role: "bodySmall"
                            color: Theme.onSurfaceVariant
                            elide: Text.ElideRight
                            wrapMode: Text.NoWrap
                        }
                    }
                }
            }
        }
    }
}
