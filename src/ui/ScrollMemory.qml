import QtQuick

// Keeps a list view's scroll offset in the page's storage (the shell's bucket of the route) and
// puts it back once the content is tall enough, so returning to the route restores it.
QtObject {
    id: memory
    required property Flickable view
    property var storage: null
    property string storageKey

    property bool restored: !storage || storage[storageKey] === undefined
    function tryRestore() {
        if (restored) return
        const wanted = storage[storageKey]
        if (view.contentHeight - view.height >= wanted) {
            view.contentY = view.originY + wanted
            restored = true
        }
    }
    readonly property Connections tracking: Connections {
        target: memory.view
        function onContentYChanged() {
            if (memory.restored && memory.storage) memory.storage[memory.storageKey] = memory.view.contentY - memory.view.originY
        }
        function onContentHeightChanged() { memory.tryRestore() }
    }
    Component.onCompleted: Qt.callLater(tryRestore)
}
