pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// Cut, copy, paste and select-all on a right click, for text fields and areas. The menu takes the
// keyboard while it is open (Up and Down move, Enter or Space choose, Esc closes) and hands it back
// to its field when it closes. A field that pastes in its own way names its entry in `pasteLabel`
// and gets `pasteRequested` in place of the text paste (offered whenever the field is writable).
Item {
    id: root
    required property Item target
    property string pasteLabel: ""
    // False: the owner opens the menu itself (popup) where a right click should offer it.
    property bool opensOnRightClick: true
    signal pasteRequested()
    readonly property alias menu: menu
    anchors.fill: parent

    TapHandler {
        enabled: root.opensOnRightClick
        acceptedButtons: Qt.RightButton
        onTapped: point => root.popup(point.position.x, point.position.y)
    }

    function popup(px, py) {
        menu.x = px
        menu.y = py
        menu.open()
    }

    T.Popup {
        id: menu
        objectName: "textContextMenu"
        property int current: -1
        readonly property var entries: [
            // The field is a TextInput or a TextEdit, which share no type with these members.
            { label: "剪切", on: root.target.selectedText.length > 0 && !root.target.readOnly }, // qmllint disable type
            { label: "复制", on: root.target.selectedText.length > 0 },
            // The clipboard is asked only while the menu shows: asking it lists every image format,
            // which loads all of Qt's image plug-ins, for each field as its page is built.
            root.pasteLabel !== "" ? { label: root.pasteLabel, on: !root.target.readOnly }
                                   : { label: "粘贴", on: menu.visible && root.target.canPaste && !root.target.readOnly },
            { label: "全选", on: root.target.length > 0 }
        ]
        function act(index) {
            if (index < 0 || !entries[index].on) return
            close()
            switch (index) {
            case 0: root.target.cut(); break // qmllint disable type
            case 1: root.target.copy(); break
            case 2:
                if (root.pasteLabel !== "") root.pasteRequested()
                else root.target.paste()
                break
            case 3: root.target.selectAll(); break
            }
        }
        function step(delta) {
            for (let i = 1; i <= entries.length; ++i) {
                const next = (current + delta * i + entries.length * 2) % entries.length
                if (entries[next].on) { current = next; return }
            }
        }

        focus: true
        margins: 8
        padding: 6
        implicitWidth: 160
        implicitHeight: column.implicitHeight + topPadding + bottomPadding
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        onAboutToShow: current = -1
        onClosed: if (root.target) root.target.forceActiveFocus()

        background: Rectangle {
            radius: 12
            color: Theme.surface
            border.color: Theme.divider
        }
        // A Templates control has no default content to skip: ids in this one defer nothing.
        contentItem: Column { // qmllint disable deferred-property-id
            id: column
            focus: true
            Keys.onUpPressed: menu.step(-1)
            Keys.onDownPressed: menu.step(1)
            Keys.onReturnPressed: menu.act(menu.current)
            Keys.onEnterPressed: menu.act(menu.current)
            Keys.onSpacePressed: menu.act(menu.current)
            Repeater {
                model: menu.entries
                delegate: T.ItemDelegate {
                    id: entry
                    required property var modelData
                    required property int index
                    objectName: "textContextMenu." + index
                    width: column.width
                    implicitHeight: 34
                    enabled: modelData.on
                    focusPolicy: Qt.NoFocus
                    opacity: enabled ? 1 : 0.4
                    onClicked: menu.act(index)
                    onHoveredChanged: if (hovered) menu.current = index
                    contentItem: KitText {
                        text: entry.modelData.label
                        leftPadding: 10
                        verticalAlignment: Text.AlignVCenter
                        wrapMode: Text.NoWrap
                    }
                    background: Rectangle {
                        radius: 8
                        color: menu.current === entry.index && entry.enabled ? Theme.alpha(Theme.primary, 0.1) : "transparent"
                    }
                }
            }
        }
    }
}
