pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Lyrano.App

// Tab 对话: the task's chat, the chips of the missing material, the message input and its buttons.
Item {
    id: tab
    required property DynamicTemplatesPageState pageState
    signal chooseTemplate()

    Connections {
        target: tab.pageState
        function onScrollChatToEnd() { scroller.restart() }
    }
    NumberAnimation {
        id: scroller
        target: list
        property: "contentY"
        duration: 180
        easing.type: Easing.OutCubic
        to: Math.max(list.originY, list.contentHeight + list.originY - list.height + list.bottomMargin)
        // The newest bubbles may have grown while the list moved: end on the true end.
        onFinished: if (!list.atYEnd) list.positionViewAtEnd()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        // Without a task.
        Item {
            visible: !tab.pageState.hasTask
            Layout.fillWidth: true
            Layout.fillHeight: true
            Column {
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 480)
                spacing: 12
                IconBadge { anchors.horizontalCenter: parent.horizontalCenter; icon: "auto_awesome_motion"; size: 68 }
                KitText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "选个模板，开始一篇投稿"
                    role: "titleLarge"
                }
                KitText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "也可以直接描述：“按游戏分享模板整理这个 Steam 链接”。\n模板和任务在本机按账号保存，随时继续。"
                    color: Theme.onSurfaceVariant
                }
                KitButton {
                    objectName: "templates.chooseTemplate"
                    anchors.horizontalCenter: parent.horizontalCenter
                    kind: "filled"
                    iconName: "dashboard_customize"
                    text: "选择模板"
                    enabled: !tab.pageState.busy
                    onClicked: tab.chooseTemplate()
                }
            }
        }

        // The messages.
        ListView {
            id: list
            objectName: "templates.messages"
            visible: tab.pageState.hasTask
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 10
            bottomMargin: 8
            boundsBehavior: Flickable.StopAtBounds
            model: tab.pageState.messages
            delegate: Item {
                id: row
                required property string role
                required property string caption
                required property string content
                required property string icon
                required property bool mine
                width: ListView.view.width
                implicitHeight: bubble.height
                Rectangle {
                    id: bubble
                    width: Math.min(720, row.width - 40, Math.max(captionRow.implicitWidth, body.implicitWidth) + 28)
                    height: column.implicitHeight + 20
                    x: row.mine ? row.width - width : 0
                    radius: 16
                    color: row.mine ? Theme.alpha(Theme.primary, Theme.dark ? 0.28 : 0.14) : Theme.surface
                    border.width: row.mine ? 0 : 1
                    border.color: Theme.outlineVariant
                    Column {
                        id: column
                        x: 14
                        y: 10
                        width: parent.width - 28
                        spacing: 4
                        Row {
                            id: captionRow
                            spacing: 6
                            Icon { name: row.icon; size: 16; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                            KitText { text: row.caption; role: "bodySmall"; color: Theme.onSurfaceVariant }
                        }
                        KitSelectableText {
                            id: body
                            width: parent.width
                            text: row.content
                            color: Theme.onSurface
                            selectionColor: Theme.alpha(Theme.primary, 0.35)
                            selectedTextColor: Theme.onSurface
                            font.pixelSize: 14
                        }
                    }
                }
            }
        }

        // Missing material.
        Flow {
            objectName: "templates.missing"
            visible: tab.pageState.hasTask && tab.pageState.missing.length > 0
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: tab.pageState.missing
                delegate: Chip {
                    required property string modelData
                    checkable: false
                    iconName: "add"
                    text: modelData
                    enabled: !tab.pageState.busy
                    onClicked: tab.pageState.openMissing()
                }
            }
        }

        KitTextArea {
            id: inputArea
            objectName: "templates.input"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(Math.max(implicitHeight, 76), 140)
            placeholderText: "发送作品链接、网盘链接，或描述修改要求…"
            counted: false
            enabled: !tab.pageState.busy
            text: tab.pageState.messageInput
            onTextChanged: if (text !== tab.pageState.messageInput) tab.pageState.messageInput = text
            Keys.onReturnPressed: event => {
                if (event.modifiers & Qt.ShiftModifier) { event.accepted = false; return }
                tab.pageState.startSend()
            }
            Keys.onEnterPressed: tab.pageState.startSend()
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            KitButton {
                objectName: "templates.aiEdit"
                visible: tab.pageState.hasTask
                kind: "outlined"
                iconName: "auto_fix_high"
                text: "AI 按要求修改"
                enabled: !tab.pageState.busy
                onClicked: tab.pageState.startAiEdit()
            }
            KitButton {
                objectName: "templates.send"
                kind: "filled"
                iconName: tab.pageState.busy ? "" : "send"
                busy: tab.pageState.busy
                text: tab.pageState.busy ? "处理中" : "发送"
                enabled: !tab.pageState.busy
                onClicked: tab.pageState.startSend()
            }
        }
    }
}
