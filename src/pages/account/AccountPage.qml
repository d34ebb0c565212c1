import QtQuick
import Lyrano.App

// The page of every route kind that no other page takes: the account view of the kind (overview,
// settings hub or section, the notification and comment lists, history, credit log, check-in).
Item {
    id: page
    property deskRoute route
    property var storage
    readonly property DeskScope scope: parent ? Desk.scopeOf(page) : null
    readonly property AppState appState: scope ? scope.state : null

    AccountPageState {
        id: choice
        route: page.route
    }

    onAppStateChanged: load()
    Component.onCompleted: load()

    function load() {
        if (!page.appState || view.item) return
        view.setSource(choice.view + ".qml", {
            appState: page.appState, route: page.route, storage: page.storage, section: choice.section
        })
    }

    Loader {
        id: view
        objectName: "account.view"
        anchors.fill: parent
    }
}
