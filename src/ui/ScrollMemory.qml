import QtQuick

// Keeps a view where the user left it, however it was scrolled (drag, wheel, keys, scroll bar).
// With a page storage (the shell's bucket of the route) the position is kept there under
// storageKey and put back once the content is long enough, so returning to the route restores
// it; a model reset (a fresh answer replacing the cached copy) puts it back as well. The position
// is the view's own contentY: a list's rows keep their places when a header above them grows.
// Until the user scrolls, the view stays at its top while its header grows (a banner or the head
// of a list arriving late), with or without a storage.
QtObject {
    id: memory
    required property Flickable view
    property var storage: null
    property string storageKey

    // A view with a model object (a list or a grid) rebuilds itself on a reset; a plain Flickable
    // has none, and a list over an array has no resets to follow.
    readonly property var model: {
        const shown = view ? view["model"] : null
        return shown && shown.objectName !== undefined ? shown : null
    }
    readonly property real startY: view ? view.originY - view.topMargin : 0
    // The place to come back to, while it is still to be taken.
    property bool pending: !!storage && storageKey !== "" && storage[storageKey] !== undefined
    property real wanted: pending ? storage[storageKey] : 0
    // Where it was put back, held while the view settles.
    property real placed: 0
    property bool moved: false
    // The view's own changes while it builds or rebuilds are not the user's.
    property bool ready: false
    property bool placing: false
    property bool resetting: false
    // Just put back: a view that is still laying itself out may move once more before it is done.
    property bool settling: false

    function place(y) {
        placing = true
        view.contentY = y
        placing = false
    }
    function lastY() { return view.originY + view.contentHeight + view.bottomMargin - view.height }
    function tryRestore() {
        if (!pending || resetting || view.width <= 0 || view.height <= 0 || lastY() < wanted) return
        placed = wanted
        place(placed)
        pending = false
        moved = placed > startY + 0.5
        settling = true
        Qt.callLater(settle) // qmllint disable type
    }
    function settle() {
        settling = false
        if (Math.abs(view.contentY - placed) > 0.5 && lastY() >= placed) place(placed)
    }
    function remember() {
        if (storage && storageKey !== "") storage[storageKey] = view.contentY
    }

    onStartYChanged: {
        if (pending) tryRestore()
        else if (!moved && !resetting) place(startY)
    }
    readonly property Connections tracking: Connections {
        target: memory.view
        // Lists and grids only: a new model rebuilds the view from its start, as a reset does.
        ignoreUnknownSignals: true
        function onModelChanged() {
            memory.beforeRebuild()
            memory.afterRebuild()
        }
        function onContentYChanged() {
            if (memory.placing || memory.resetting || memory.settling || !memory.ready) return
            // Moved by the user (or by the view keeping in bounds): that is the place now.
            memory.pending = false
            memory.moved = memory.view.contentY > memory.startY + 0.5
            memory.remember()
        }
        function onContentHeightChanged() { memory.tryRestore() }
        function onWidthChanged() { memory.tryRestore() }
        function onHeightChanged() { memory.tryRestore() }
    }
    readonly property Connections resets: Connections {
        target: memory.model
        ignoreUnknownSignals: true
        function onModelAboutToBeReset() { memory.beforeRebuild() }
        function onModelReset() { memory.afterRebuild() }
    }
    function beforeRebuild() {
        if (!pending && moved) {
            wanted = view.contentY
            pending = true
        }
        resetting = true
    }
    // The view puts itself at its start when it rebuilds; put it back once it has.
    function afterRebuild() { Qt.callLater(rebuilt) } // qmllint disable type
    function rebuilt() {
        resetting = false
        if (pending) tryRestore()
        else if (!moved) place(startY)
    }
    function start() {
        ready = true
        tryRestore()
    }
    // Qt.callLater is a method; the 6.4 lint takes it for a property.
    Component.onCompleted: Qt.callLater(start) // qmllint disable type
}
