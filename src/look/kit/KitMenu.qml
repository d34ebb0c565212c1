import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Lyrano.App

// The pop-up menu of the kit. It is as wide as its widest entry (at least minimumWidth) and as
// tall as its entries, drawn on a raised surface, and it lives in the window's overlay so that it
// stays inside the window: openAt() opens at a point (a right click) and to the left or upward
// where there is no room, openFrom() opens under a button and above it near the window's bottom;
// what still does not fit is shifted inside. While it is open it has the keyboard: Up and Down move
// between the entries, Enter or Space chooses, Esc closes it and reaches nothing beneath.
// Entries are its children (MenuEntry or any control), laid out in one column at its width.
T.Popup {
    id: menu
    default property alias entries: column.data
    property real minimumWidth: 200

    parent: T.Overlay.overlay
    focus: true
    margins: 8
    padding: 6
    implicitWidth: Math.max(minimumWidth, column.implicitWidth + leftPadding + rightPadding)
    implicitHeight: column.implicitHeight + topPadding + bottomPadding
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside

    // At (px, py) of `item`: below and to the right of the point where that fits.
    function openAt(item, px, py) {
        const room = menu.parent
        const at = item.mapToItem(room, px, py)
        x = at.x + width + margins <= room.width ? at.x : at.x - width
        y = at.y + height + margins <= room.height ? at.y : at.y - height
        open()
    }
    // Under `item`, its right edge on the item's; above the item where below has no room.
    function openFrom(item) {
        const room = menu.parent
        const top = item.mapToItem(room, 0, 0)
        x = top.x + item.width - width >= margins ? top.x + item.width - width : top.x
        y = top.y + item.height + 4 + height + margins <= room.height ? top.y + item.height + 4
                                                                        : top.y - height - 4
        open()
    }

    // The entries that take the keyboard, in their order.
    function choosable() {
        const out = []
        for (let i = 0; i < column.children.length; ++i) {
            const entry = column.children[i]
            // Controls (they have a focus policy, whatever it is) take the keyboard here; other items
            // (dividers, labels) do not.
            if (entry.visible && entry.enabled && entry["focusPolicy"] !== undefined) out.push(entry)
        }
        return out
    }
    function step(delta) {
        const entries = choosable()
        if (entries.length === 0) return
        let at = -1
        for (let i = 0; i < entries.length; ++i) if (entries[i].activeFocus) at = i
        const next = at < 0 ? (delta > 0 ? 0 : entries.length - 1) : (at + delta + entries.length) % entries.length
        entries[next].forceActiveFocus(Qt.TabFocusReason)
    }

    background: Rectangle {
        objectName: "kitMenu.surface"
        radius: 14
        color: Theme.surfaceContainerHigh
        border.width: 1
        border.color: Theme.outlineVariant
    }
    // A Templates control has no default content to skip: ids in this one defer nothing.
    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        id: column
        spacing: 0
        focus: true
        Keys.onUpPressed: menu.step(-1)
        Keys.onDownPressed: menu.step(1)
    }
}
