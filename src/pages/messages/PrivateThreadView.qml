// Not a bound file: components here are built by a list's header, outside their creation context,
// which Qt 6.4 refuses for a bound component. The lint cannot follow the file's ids into them; they
// are marked for it (qmllint disable unqualified).
import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// A private thread: the peer's header, the messages oldest first, and the composer; a spinner
// during the first load and a panel when the peer cannot receive private messages.
Item {
    id: view
    required property PrivatePageState state

    Connections {
        target: view.state
        function onComposerSet(text) {
            field.text = text
            field.cursorPosition = text.length
        }
        // Qt.callLater is a method; the 6.4 lint takes it for a property.
        function onJumpToNewest() { Qt.callLater(list.jump) } // qmllint disable type
    }
    Component.onCompleted: {
        field.text = view.state.composer
        field.cursorPosition = field.length
    }

    Spinner {
        anchors.centerIn: parent
        visible: view.state.firstLoad
    }

    Blank {
        objectName: "private.unavailable"
        anchors.centerIn: parent
        visible: !view.state.firstLoad && !view.state.available
        width: Math.min(parent.width - 32, 560)
        icon: "mark_chat_unread"
        title: "暂时不能开始私信"
        text: view.state.error
        action: KitButton {
            objectName: "private.recheck"
            kind: "tonal"
            text: "重新检查"
            onClicked: view.state.recheck()
        }
    }

    Item {
        anchors.fill: parent
        visible: !view.state.firstLoad && view.state.available

        Item {
            id: header
            width: parent.width
            height: 68
            Avatar {
                id: avatar
                x: 18
                anchors.verticalCenter: parent.verticalCenter
                user: view.state.peer
                radius: 21
                interactive: true
                // qint64 is unknown to the 6.4 lint (it has no qlonglong); the value reads as a number.
                onTapped: view.state.openAuthor(view.state.route.id) // qmllint disable type
            }
            Column {
                anchors.left: avatar.right
                anchors.leftMargin: 12
                anchors.right: actions.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                KitText {
                    objectName: "private.peerName"
                    width: parent.width
                    text: view.state.peerName
                    role: "titleMedium"
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                KitText { text: view.state.peerUid; role: "bodySmall"; color: Theme.onSurfaceVariant }
            }
            Row {
                id: actions
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                KitButton {
                    objectName: "private.block"
                    kind: "text"
                    iconName: "block"
                    text: "拒收"
                    onClicked: view.state.block(view.state.route.id, true) // qmllint disable type
                }
                IconButton {
                    objectName: "private.refresh"
                    iconName: "refresh"
                    tip: "刷新私信"
                    onClicked: view.state.refresh()
                }
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.divider }
        }

        ListView {
            id: list
            objectName: "private.messages"
            y: header.height
            width: parent.width
            height: composer.y - y
            clip: true
            model: view.state.messages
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
                if (complete) view.state.distanceFromEnd = Math.max(0, contentHeight + originY + bottomMargin - contentY - height)
            }
            onContentYChanged: {
                measure()
                // A reader who scrolls back into the history lets go of the end; the view's own
                // moves (delegates measured, margins settling) do not.
                if (!jumping && (moving || dragging) && view.state.distanceFromEnd >= 1) atEnd = false
            }
            onHeightChanged: {
                measure()
                if (atEnd) Qt.callLater(list.jump) // qmllint disable type
            }
            // Held at the newest end from a jump until the reader scrolls away: bubbles measure
            // their text and pictures after they are built, and each such change moves the end.
            property bool atEnd: false
            property bool jumping: false
            function jump() {
                atEnd = true
                jumping = true
                positionViewAtEnd()
                contentY = Math.max(originY - topMargin, originY + contentHeight + bottomMargin - height)
                jumping = false
                measure()
            }
            onContentHeightChanged: if (atEnd || view.state.nearNewest) Qt.callLater(list.jump) // qmllint disable type

            // qmllint disable unqualified
            header: Item {
                width: list.width - list.leftMargin - list.rightMargin
                height: (view.state.showOlder ? 52 : 0) + (view.state.threadEmpty ? empty.height : 0)
                KitButton {
                    objectName: "private.older"
                    visible: view.state.showOlder
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 6
                    kind: "text"
                    iconName: "history"
                    text: "加载更早的私信"
                    enabled: !view.state.loading
                    onClicked: view.state.loadOlder()
                }
                Blank {
                    id: empty
                    objectName: "private.empty"
                    visible: view.state.threadEmpty
                    y: view.state.showOlder ? 52 : 0
                    width: parent.width
                    icon: "drafts"
                    title: "第一封信，从这里开始。"
                    text: "只有你与收信人可以读取这段对话。"
                }
            }

            delegate: MessageBubble {
                id: row
                required property string key
                required property string avatar
                required property var senderId
                required nameLine
                required timeText
                required mine
                required imageId
                required text
                width: list.width - list.leftMargin - list.rightMargin
                messageKey: key
                author: ({ "avatar": avatar })
                onNameTapped: view.state.openAuthor(row.senderId)
                onAvatarTapped: view.state.openAuthor(row.senderId)
            }
            // qmllint enable unqualified
        }

        Rectangle {
            id: composer
            y: parent.height - height
            width: parent.width
            height: column.implicitHeight + 20
            color: Theme.surface
            Rectangle { width: parent.width; height: 1; color: Theme.divider }
            Column {
                id: column
                x: 16
                y: 10
                width: parent.width - 32
                spacing: 8
                KitText {
                    objectName: "private.error"
                    visible: view.state.error !== ""
                    width: parent.width
                    text: view.state.error
                    role: "bodySmall"
                    color: Theme.error
                }
                Rectangle {
                    visible: view.state.hasImage
                    width: parent.width
                    height: 36
                    radius: 12
                    color: Theme.alpha(Theme.primary, 0.08)
                    KitText {
                        anchors.left: parent.left
                        anchors.leftMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        text: "已添加图片"
                        role: "bodySmall"
                        color: Theme.onSurfaceVariant
                    }
                    IconButton {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        iconName: "close"
                        tip: "移除图片"
                        enabled: !view.state.sending
                        onClicked: view.state.dropImage()
                    }
                }
                Item {
                    width: parent.width
                    height: 34
                    IconButton {
                        id: imageButton
                        objectName: "private.image"
                        anchors.verticalCenter: parent.verticalCenter
                        iconName: view.state.uploading ? "hourglass_top" : "image"
                        tip: "发送图片"
                        enabled: !view.state.uploading && !view.state.sending
                        onClicked: view.state.pickImage()
                    }
                    KitText {
                        anchors.left: imageButton.right
                        anchors.leftMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Enter 发送 · Shift+Enter 换行"
                        role: "bodySmall"
                        color: Theme.onSurfaceVariant
                        wrapMode: Text.NoWrap
                    }
                    KitText {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: "仅在前台同步"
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
                        height: Math.min(Math.max(field.contentHeight + 32, 2 * line + 32), 5 * line + 32)
                        contentHeight: field.implicitHeight
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        T.TextArea.flickable: KitTextArea {
                            id: field
                            objectName: "private.field"
                            placeholderText: view.state.placeholder
                            maximumLength: 1000
                            counted: false
                            enabled: !view.state.sending
                            onTextChanged: view.state.setComposer(text)
                            Keys.onReturnPressed: (event) => { event.accepted = view.state.enterPressed(event.modifiers, field.preeditText !== "") }
                            Keys.onEnterPressed: (event) => { event.accepted = view.state.enterPressed(event.modifiers, field.preeditText !== "") }
                        }
                    }
                    KitButton {
                        id: sendButton
                        objectName: "private.send"
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        kind: "filled"
                        iconName: "send"
                        text: view.state.sendLabel
                        enabled: !view.state.sending
                        onClicked: view.state.send()
                    }
                }
            }
        }
    }
}
