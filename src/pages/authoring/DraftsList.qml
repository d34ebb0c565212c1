// Not a bound file: components here are built by a list's footer, outside their creation context,
// which Qt 6.4 refuses for a bound component. The lint cannot follow the file's ids into them; they
// are marked for it (qmllint disable unqualified).
import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// "本机草稿": the account's local drafts; a tap opens one in the editor.
Item {
    id: root
    property AppState appState
    property deskRoute route
    property var storage
    readonly property alias drafts: drafts

    DraftsListState {
        id: drafts
        appState: root.appState
        route: root.route
        context: root
    }

    Item {
        id: column
        readonly property real inset: root.width < Theme.narrowWidth ? 16 : 32
        x: (root.width - width) / 2
        width: Math.min(1000, root.width - inset * 2)
        height: root.height

        Heading {
            id: heading
            y: column.inset
            width: parent.width
            title: "本机草稿"
            subtitle: "仅保存在本机，按墨舍账号隔离，不会自动提交网站。"
        }
        Blank {
            visible: drafts.empty
            y: heading.y + heading.height + 24
            width: parent.width
            icon: "edit_note"
            title: "还没有本机草稿"
            text: "在投稿编辑器中输入后会自动保存。"
        }

        ListView {
            id: view
            objectName: "drafts.list"
            y: heading.y + heading.height + 20
            width: parent.width
            height: parent.height - y
            clip: true
            spacing: 10
            model: drafts.model
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: KitScrollBar {}
            footer: Item { height: column.inset } // qmllint disable unqualified
            // qmllint disable unqualified
            delegate: Card {
                id: entry
                required property string draftKey
                required property string title
                required property string line
                objectName: "drafts.entry." + draftKey
                width: view.width
                height: row.implicitHeight + padding * 2
                TapHandler { onTapped: drafts.open(entry.draftKey) }
                Row {
                    id: row
                    width: parent.width
                    spacing: 14
                    IconBadge { icon: "description"; size: 40; anchors.verticalCenter: parent.verticalCenter }
                    Column {
                        width: parent.width - 54 - 48
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        KitText { width: parent.width; text: entry.title; role: "titleMedium"; maximumLineCount: 2; elide: Text.ElideRight }
                        KitText { width: parent.width; text: entry.line; role: "bodySmall"; color: Theme.onSurfaceVariant }
                    }
                    IconButton {
                        objectName: "drafts.delete." + entry.draftKey
                        anchors.verticalCenter: parent.verticalCenter
                        iconName: "delete"
                        tip: "删除"
                        onClicked: drafts.remove(entry.draftKey)
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
