import QtQuick
import Lyrano.App

// The page of the three authoring routes: "editor" the post editor, "drafts" the local drafts,
// every other kind the list of the user's own site posts.
Item {
    id: page
    property deskRoute route
    property var storage
    readonly property DeskScope scope: parent ? Desk.scopeOf(page) : null
    readonly property AppState appState: scope ? scope.state : null

    onAppStateChanged: load()
    Component.onCompleted: load()

    function load() {
        if (!page.appState || view.item) return
        const name = page.route.kind === "editor" ? "PostEditor" : page.route.kind === "drafts" ? "DraftsList" : "ManageList"
        view.setSource(name + ".qml", { appState: page.appState, route: page.route, storage: page.storage })
    }

    Loader {
        id: view
        objectName: "authoring.view"
        anchors.fill: parent
    }
}
