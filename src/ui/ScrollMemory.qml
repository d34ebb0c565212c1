import QtQuick

// Keeps a list view's scroll offset in the page's storage (the shell's bucket of the route) and
// puts it back once the content is tall enough, so returning to the route restores it. Until the
// user scrolls, the view stays at its top while its header grows (a banner arriving late).
QtObject {
    id: memory
    required property Flickable view
    property var storage: null
    property string storageKey

    property bool restored: !storage || storage[storageKey] === undefined
    property bool moved: false
    readonly property real top: view.originY - view.topMargin
    function tryRestore() {
        if (restored) return
        const wanted = storage[storageKey]
        if (view.contentHeight - view.height >= wanted) {
            view.contentY = view.originY + wanted
            restored = true
            moved = true
        }
    }
    onTopChanged: if (restored && !moved) view.contentY = top
    readonly property Connections tracking: Connections {
        target: memory.view
        function onMovementStarted() { memory.moved = true }
        function onContentYChanged() {
            if (memory.restored && memory.storage && memory.moved)
                memory.storage[memory.storageKey] = memory.view.contentY - memory.view.originY
        }
        function onContentHeightChanged() { memory.tryRestore() }
    }
    // Qt.callLater is a method; the 6.4 lint takes it for a property.
    Component.onCompleted: Qt.callLater(tryRestore) // qmllint disable type
}
