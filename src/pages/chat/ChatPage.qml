// Not a bound file: components here are built by a list's header, outside their creation context,
// which Qt 6.4 refuses for a bound component. The lint cannot follow the file's ids into them; they
// are marked for it (qmllint disable unqualified).
import QtQuick
import QtQuick.Dialogs
import QtQuick.Templates as T
import Lyrano.App

// The two chat rooms of the service: room choice, the selected room's messages and the composer.
// Everything it shows comes from the shell's one chat controller through the page's state.
Item {
    id: page
    property ChatController controller
    property var storage: null
    readonly property alias chat: chatState

    ChatPageState {
        id: chatState
        objectName: "chat.state"
        context: page
        windowWidth: page.Window.width > 0 ? page.Window.width : page.width
        onComposerSet: (text, cursor) => {
            field.text = text
            field.cursorPosition = cursor
        }
        onFocusRequested: field.forceActiveFocus()
        onFileRequested: picker.open()
        // Qt.callLater is a method; the 6.4 lint takes it for a property.
        onJumpToNewest: Qt.callLater(list.jump) // qmllint disable type
        onFollowNewest: Qt.callLater(list.follow) // qmllint disable type
    }
    Component.onCompleted: chatState.controller = page.controller

    FileDialog {
        id: picker
        title: "发送图片"
        nameFilters: ["图片 (*.jpg *.jpeg *.png *.gif *.webp *.bmp *.avif)"]
        onAccepted: chatState.filePicked(String(selectedFile))
        onRejected: chatState.filePicked("")
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    IdentityGate {
        anchors.fill: parent
        onPassed: chatState.start()

        // ---- rooms: side panel (wide) -------------------------------------------------------
        Rectangle {
            id: side
            visible: chatState.wide
            width: chatState.wide ? 205 : 0
            height: parent.height
            color: Theme.surface
            Rectangle { anchors.right: parent.right; width: 1; height: parent.height; color: Theme.divider }
            Column {
                x: 16
                y: 22
                width: parent.width - 32
                spacing: 6
                IconBadge { icon: "forum"; size: 44 }
                Item { width: 1; height: 6 }
                KitText { width: parent.width; text: "一起聊点喜欢的"; role: "titleMedium" }
                KitText { width: parent.width; text: "遇见同好，分享此刻。"; role: "bodySmall"; color: Theme.onSurfaceVariant }
                Item { width: 1; height: 12 }
                Repeater {
                    model: ["1", "2"]
                    // qmllint disable unqualified
                    delegate: Rectangle {
                        id: tile
                        required property string modelData
                        readonly property bool chosen: chatState.channel === modelData
                        objectName: "chat.room." + modelData
                        width: parent.width
                        height: 58
                        radius: 14
                        color: chosen ? Theme.alpha(Theme.primary, 0.12) : tileArea.containsMouse ? Theme.alpha(Theme.onSurface, 0.05) : "transparent"
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            x: 14
                            spacing: 2
                            KitText {
                                text: tile.modelData === "1" ? "频道一" : "频道二"
                                role: "titleSmall"
                                color: tile.chosen ? Theme.primary : Theme.onSurface
                            }
                            KitText { text: "独立消息空间"; role: "bodySmall"; color: Theme.onSurfaceVariant }
                        }
                        MouseArea {
                            id: tileArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: chatState.chooseRoom(tile.modelData)
                        }
                    }
                    // qmllint enable unqualified
                }
            }
            Row {
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 18
                x: 16
                spacing: 8
                Icon { name: "verified"; size: 18; color: Theme.primary }
                KitText {
                    width: side.width - 58
                    text: "墨舍账号认证\n昵称、UID、头像来自官网"
                    role: "bodySmall"
                    color: Theme.onSurfaceVariant
                }
            }
        }

        // ---- the room -----------------------------------------------------------------------
        Item {
            id: main
            x: side.width
            width: parent.width - side.width
            height: parent.height

            // Room switch (narrow).
            Row {
                id: roomSwitch
                visible: !chatState.wide
                height: visible ? 44 : 0
                x: 16
                y: visible ? 10 : 0
                spacing: 8
                Repeater {
                    model: ["1", "2"]
                    // qmllint disable unqualified
                    delegate: Chip {
                        required property string modelData
                        objectName: "chat.switch." + modelData
                        text: modelData === "1" ? "频道一" : "频道二"
                        checkable: false
                        checked: chatState.channel === modelData
                        onClicked: chatState.chooseRoom(modelData)
                    }
                    // qmllint enable unqualified
                }
            }

            Item {
                id: header
                y: roomSwitch.y + roomSwitch.height + (roomSwitch.visible ? 4 : 10)
                width: parent.width
                height: 64
                IconBadge {
                    id: headerIcon
                    objectName: "chat.headerIcon"
                    x: 18
                    anchors.verticalCenter: parent.verticalCenter
                    icon: chatState.headerIcon
                    size: 42
                }
                Column {
                    anchors.left: headerIcon.right
                    anchors.leftMargin: 12
                    anchors.right: connectButton.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    KitText { objectName: "chat.title"; text: chatState.title; role: "titleMedium" }
                    KitText {
                        width: parent.width
                        text: "与同好聊聊喜欢的作品"
                        role: "bodySmall"
                        color: Theme.onSurfaceVariant
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                KitButton {
                    id: connectButton
                    objectName: "chat.connect"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    kind: "tonal"
                    iconName: chatState.connected ? "" : chatState.connecting ? "" : "refresh"
                    text: chatState.connectLabel
                    enabled: !chatState.connecting
                    leftPadding: chatState.connected ? 30 : 18
                    onClicked: chatState.reconnect()
                    Rectangle {
                        visible: chatState.connected
                        width: 8
                        height: 8
                        radius: 4
                        color: "#2e9d57"
                        anchors.verticalCenter: parent.verticalCenter
                        x: 15
                    }
                }
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.divider }
            }

            ListView {
                id: list
                objectName: "chat.messages"
                y: header.y + header.height
                width: parent.width
                height: composer.y - y
                clip: true
                model: chatState.messages
                spacing: 6
                boundsBehavior: Flickable.StopAtBounds
                // Few messages sit at the bottom, next to the composer.
                topMargin: Math.max(12, height - contentHeight - 12)
                bottomMargin: 12
                leftMargin: 16
                rightMargin: 16
                // Asking the view for its geometry before it is complete would lay it out too early.
                property bool complete: false
                Component.onCompleted: complete = true
                function measure() {
                    if (complete) chatState.distanceFromEnd = Math.max(0, contentHeight + originY + bottomMargin - contentY - height)
                }
                onContentYChanged: measure()
                onHeightChanged: measure()

                function jump() { positionViewAtEnd() }
                // Pictures and late delegates grow the list: a reader at the newest end stays there.
                onContentHeightChanged: if (chatState.nearNewest) Qt.callLater(list.jump) // qmllint disable type
                function follow() {
                    const from = contentY
                    positionViewAtEnd()
                    const to = contentY
                    if (Math.abs(to - from) < 1) return
                    contentY = from
                    followAnimation.from = from
                    followAnimation.to = to
                    followAnimation.restart()
                }
                NumberAnimation {
                    id: followAnimation
                    target: list
                    property: "contentY"
                    duration: 200
                    easing.type: Easing.OutCubic
                }

                // qmllint disable unqualified
                header: ChatListTop {
                    width: list.width - list.leftMargin - list.rightMargin
                    entry: chatState.topEntry
                    loadingOlder: chatState.loadingOlder
                    onOlder: chatState.loadOlder()
                    onRetry: chatState.retryHistory()
                }

                delegate: MessageBubble {
                    id: row
                    required property int index
                    required property string key
                    required property string avatar
                    required nameLine
                    required timeText
                    required mine
                    required mentioned
                    required quote
                    required imageId
                    required text
                    required canReply
                    required canMention
                    width: list.width - list.leftMargin - list.rightMargin
                    messageKey: key
                    author: ({ "avatar": avatar })
                    onNameTapped: chatState.mention(row.index, field.selectionStart)
                    onAvatarLongPressed: chatState.mention(row.index, field.selectionStart)
                    onAvatarTapped: chatState.openAuthor(row.index)
                    onReplyTapped: chatState.replyTo(row.index)
                }
                // qmllint enable unqualified
            }

            // ---- composer ---------------------------------------------------------------------
            Rectangle {
                id: composer
                y: parent.height - height
                width: parent.width
                height: composerColumn.implicitHeight + 20
                color: Theme.surface
                Rectangle { width: parent.width; height: 1; color: Theme.divider }
                Column {
                    id: composerColumn
                    x: 16
                    y: 10
                    width: parent.width - 32
                    spacing: 8
                    ChatQuoteBar {
                        objectName: "chat.quote"
                        visible: chatState.quoteText !== ""
                        width: parent.width
                        text: chatState.quoteText
                        onClosed: chatState.dropReply()
                    }
                    ChatQuoteBar {
                        objectName: "chat.attached"
                        visible: chatState.hasImage
                        width: parent.width
                        text: "已添加图片 · 发送后保留7天"
                        onClosed: chatState.dropImage()
                    }
                    Item {
                        width: parent.width
                        height: 34
                        IconButton {
                            id: imageButton
                            objectName: "chat.image"
                            anchors.verticalCenter: parent.verticalCenter
                            iconName: chatState.uploading ? "hourglass_top" : "image"
                            tip: "发送图片"
                            enabled: chatState.canPickImage
                            onClicked: chatState.pickImage()
                        }
                        KitText {
                            objectName: "chat.status"
                            anchors.left: imageButton.right
                            anchors.leftMargin: 6
                            anchors.right: hint.left
                            anchors.rightMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            text: chatState.status
                            role: "bodySmall"
                            color: Theme.onSurfaceVariant
                            wrapMode: Text.NoWrap
                            elide: Text.ElideRight
                        }
                        KitText {
                            id: hint
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Enter 发送 · Shift+Enter 换行"
                            role: "bodySmall"
                            color: Theme.alpha(Theme.onSurfaceVariant, 0.8)
                            wrapMode: Text.NoWrap
                        }
                    }
                    Item {
                        width: parent.width
                        height: fieldBox.height
                        Flickable {
                            id: fieldBox
                            width: parent.width - sendButton.width - 10
                            readonly property real line: 22
                            height: Math.min(Math.max(field.implicitHeight, (chatState.wide ? 2 : 1) * line + 32), 5 * line + 32)
                            contentHeight: field.implicitHeight
                            clip: true
                            boundsBehavior: Flickable.StopAtBounds
                            T.TextArea.flickable: KitTextArea {
                                id: field
                                objectName: "chat.field"
                                placeholderText: "分享此刻的心情…"
                                maximumLength: 600
                                counted: false
                                enabled: !chatState.sending
                                onTextChanged: chatState.setDraft(text)
                                Keys.onReturnPressed: (event) => { event.accepted = chatState.enterPressed(event.modifiers, field.preeditText !== "") }
                                Keys.onEnterPressed: (event) => { event.accepted = chatState.enterPressed(event.modifiers, field.preeditText !== "") }
                            }
                        }
                        KitButton {
                            id: sendButton
                            objectName: "chat.send"
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            kind: "filled"
                            iconName: "send"
                            text: chatState.sendLabel
                            enabled: chatState.canSend
                            onClicked: chatState.send()
                        }
                    }
                }
            }
        }
    }
}
