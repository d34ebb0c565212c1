pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The menu of a right-clicked picture in the visual view. showAt() opens it with the entries the
// editor gives for the picture's slice; "删除图片" asks first. What the entries do is the
// opener's: `chosen` hands back the entry's value ("preview", "replace", "link", "size", "alt",
// "blur", "settings") with the picture's range, slice and the body as it stood at the opening,
// and "delete" comes only once confirmed.
Item {
    id: host
    property int start
    property int end
    property string slice
    property string body
    property var entries: []
    signal chosen(string value, int start, int end, string slice, string body)

    function showAt(start, end, slice, body, entries, globalPosition) {
        if (entries.length === 0) return
        host.start = start
        host.end = end
        host.slice = slice
        host.body = body
        host.entries = entries
        const overlay = menu.parent
        const local = overlay.mapFromGlobal(globalPosition.x, globalPosition.y)
        menu.x = Math.min(local.x, overlay.width - menu.width - 12)
        menu.y = Math.min(local.y, overlay.height - menu.implicitHeight - 12)
        menu.open()
    }

    T.Popup {
        id: menu
        objectName: "editor.image.menu"
        parent: T.Overlay.overlay
        modal: true
        // The keyboard is the dialog's while it is open: Esc closes it, not the page beneath.
        focus: true
        width: 220
        padding: 6
        // Templates give a popup no size of its own: take the content's.
        implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
        background: Rectangle { radius: 14; color: Theme.surface; border.color: Theme.outlineVariant }
        // A Templates control has no default content to skip: ids in this one defer nothing.
        contentItem: Column { // qmllint disable deferred-property-id
            Repeater {
                model: host.entries
                delegate: T.ItemDelegate {
                    id: item
                    required property var modelData
                    objectName: "editor.image." + modelData.value
                    width: menu.width - 12
                    height: 48
                    onClicked: {
                        menu.close()
                        if (modelData.value === "delete") confirm.open()
                        else host.chosen(modelData.value, host.start, host.end, host.slice, host.body)
                    }
                    contentItem: Row {
                        spacing: 12
                        leftPadding: 12
                        Icon { name: item.modelData.icon; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                        KitText { text: item.modelData.label; anchors.verticalCenter: parent.verticalCenter }
                    }
                    background: Rectangle {
                        radius: 10
                        color: item.hovered ? Theme.alpha(Theme.primary, 0.08) : "transparent"
                    }
                }
            }
        }
    }

    ConfirmDialog {
        id: confirm
        parent: T.Overlay.overlay
        heading: "删除这张图片？"
        text: "可通过撤销恢复图片。"
        actionText: "删除"
        onAboutToShow: answer = false
        onFinished: yes => { if (yes) host.chosen("delete", host.start, host.end, host.slice, host.body) }
    }
}
