pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The 记忆 tab: search the memories, open what one belongs to, delete one.
Item {
    id: root
    property TemplatesPage page
    readonly property alias memory: memory

    MemoryTabState {
        id: memory
        page: root.page
    }

    Column {
        id: top
        width: parent.width
        spacing: 10
        Item {
            width: parent.width
            height: 56
            KitTextField {
                id: queryField
                objectName: "memory.query"
                width: parent.width - 50
                label: "搜索模板或已提交作品"
                iconName: "search"
                text: memory.query
                onTextChanged: if (text !== memory.query) memory.query = text
                onAccepted: memory.submit(text)
            }
            IconButton {
                objectName: "memory.search"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                iconName: "manage_search"
                tip: "搜索记忆"
                onClicked: memory.search()
            }
        }
        KitText {
            width: parent.width
            text: "只检索模板和投稿摘要，完整对话留在各自任务中。下载密码、自购证明不进入记忆索引。"
            role: "bodySmall"
            color: Theme.onSurfaceVariant
        }
    }

    ListView {
        anchors.top: top.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        spacing: 8
        boundsBehavior: Flickable.StopAtBounds
        model: memory.results
        T.ScrollBar.vertical: KitScrollBar {}
        delegate: Rectangle {
            id: card
            required property string memoryId
            required property string title
            required property string content
            required property string icon
            objectName: "memory.card." + memoryId
            width: ListView.view.width
            height: Math.max(64, texts.implicitHeight + 24)
            radius: 16
            color: Theme.surface
            border.width: 1
            border.color: Theme.divider
            T.ItemDelegate {
                id: tap
                anchors.fill: parent
                anchors.rightMargin: 48
                onClicked: memory.open(card.memoryId)
                background: Rectangle {
                    radius: 16
                    color: Theme.onSurface
                    opacity: tap.down ? 0.1 : tap.hovered ? 0.05 : 0
                }
                contentItem: Item {}
            }
            Icon {
                x: 14
                y: 14
                name: card.icon
                color: Theme.primary
            }
            Column {
                id: texts
                x: 46
                width: parent.width - 46 - 52
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                KitText {
                    width: parent.width
                    text: card.title
                    role: "labelLarge"
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                }
                KitText {
                    width: parent.width
                    text: card.content
                    role: "bodySmall"
                    color: Theme.onSurfaceVariant
                    maximumLineCount: 3
                    elide: Text.ElideRight
                }
            }
            IconButton {
                objectName: "memory.delete." + card.memoryId
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                iconName: "delete"
                tip: "删除这条记忆"
                onClicked: memory.remove(card.memoryId)
            }
        }
    }
}
