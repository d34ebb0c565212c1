pragma ComponentBehavior: Bound
import QtQuick
import Lyrano.App

// "插入抽奖" / "插入我的投票": a searchable, paged list of references to insert.
EditorDialogFrame {
    id: dialog
    property alias editor: reference.editor
    function start(option) {
        reference.open(option)
        open()
    }

    objectName: "editor.referenceDialog"
    heading: reference.heading
    wanted: 760
    onOpened: searchField.forceActiveFocus()

    ReferenceDialogState {
        id: reference
        onFinished: dialog.close()
        onPollChanged: {
            if (!reference.poll) return
            const editing = pollDialog.createObject(dialog.contentItem, { form: reference.poll })
            editing.closed.connect(() => {
                reference.closePoll()
                editing.destroy()
            })
            editing.open()
        }
    }
    Component { id: pollDialog; PollDialog {} }

    Row {
        width: parent.width
        spacing: 12
        bottomPadding: 12
        KitTextField {
            id: searchField
            objectName: "reference.search"
            width: parent.width - (createButton.visible ? createButton.width + 12 : 0)
            label: "搜索主题"
            text: reference.search
            rightPadding: 52
            onTextEdited: reference.search = text
            onAccepted: reference.submitSearch()
            IconButton {
                iconName: "search"
                tip: "搜索"
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                onClicked: reference.submitSearch()
            }
        }
        KitButton {
            id: createButton
            objectName: "reference.create"
            visible: reference.canEditPolls
            iconName: "add"
            text: "创建投票"
            enabled: !reference.loading
            anchors.verticalCenter: parent.verticalCenter
            onClicked: reference.edit(-1)
        }
    }
    DialogError { message: reference.error }
    Item {
        width: parent.width
        height: Math.max(160, 520 - 56 - 12 - 56 - (reference.error !== "" ? 36 : 0))
        Spinner {
            anchors.centerIn: parent
            visible: reference.loading
        }
        KitText {
            anchors.centerIn: parent
            visible: !reference.loading && reference.rows.count === 0
            text: "暂无可插入的内容"
            color: Theme.onSurfaceVariant
        }
        ListView {
            id: list
            objectName: "reference.list"
            anchors.fill: parent
            visible: !reference.loading && reference.rows.count > 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: reference.rows
            delegate: Item {
                id: entry
                required property int index
                required property string title
                required property string subtitle
                width: list.width
                height: 64
                Column {
                    x: 8
                    width: parent.width - actionsRow.width - 24
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    KitText {
                        width: parent.width
                        text: entry.title
                        role: "titleSmall"
                        elide: Text.ElideRight
                        wrapMode: Text.NoWrap
                    }
                    KitText {
                        text: entry.subtitle
                        role: "bodySmall"
                        color: Theme.onSurfaceVariant
                    }
                }
                Row {
                    id: actionsRow
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    IconButton {
                        visible: reference.canEditPolls
                        iconName: "edit"
                        tip: "修改投票"
                        onClicked: reference.edit(entry.index)
                    }
                    KitButton {
                        objectName: "reference.insert" + entry.index
                        kind: "tonal"
                        text: "插入"
                        onClicked: reference.insert(entry.index)
                    }
                }
                Rectangle {
                    visible: entry.index < reference.rows.count - 1
                    width: parent.width
                    height: 1
                    anchors.bottom: parent.bottom
                    color: Theme.divider
                }
            }
        }
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        topPadding: 8
        KitButton {
            kind: "text"
            text: "上一页"
            enabled: !reference.loading && reference.page > 1
            onClicked: reference.previousPage()
        }
        KitText {
            objectName: "reference.pageLine"
            text: reference.page + " / " + reference.pages
            anchors.verticalCenter: parent.verticalCenter
        }
        KitButton {
            kind: "text"
            text: "下一页"
            enabled: !reference.loading && reference.page < reference.pages
            onClicked: reference.nextPage()
        }
        KitButton {
            visible: reference.error !== ""
            kind: "text"
            text: "重试"
            onClicked: reference.reload()
        }
    }

    actions: [
        KitButton { kind: "text"; text: "关闭"; onClicked: dialog.close() }
    ]
}
