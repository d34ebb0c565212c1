// Not a bound file: components here are built by a Loader, outside their creation context, which Qt
// 6.4 refuses for a bound component. The lint cannot follow the file's ids into them; they are
// marked for it (qmllint disable unqualified).
import QtQuick
import QtQuick.Dialogs
import Lyrano.App

// Private messages: a thread with one peer ("dm") or one of the lists (conversations, recipient
// search, block list), all behind the identity gate.
Item {
    id: page
    property deskRoute route
    property var storage: null
    readonly property alias privateState: pageState

    PrivatePageState {
        id: pageState
        objectName: "private.state"
        route: page.route
        context: page
        onFileRequested: picker.open()
    }
    Component.onCompleted: pageState.appState = Desk.stateOf(page)

    FileDialog {
        id: picker
        title: "发送图片"
        nameFilters: ["图片 (*.jpg *.jpeg *.png *.gif *.webp *.bmp *.avif)"]
        onAccepted: pageState.filePicked(String(selectedFile))
        onRejected: pageState.filePicked("")
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    IdentityGate {
        anchors.fill: parent
        onPassed: pageState.start()
        Loader {
            anchors.fill: parent
            sourceComponent: pageState.kind === "dm" ? threadView : listView
        }
    }

    // qmllint disable unqualified
    Component {
        id: threadView
        PrivateThreadView { state: pageState }
    }
    Component {
        id: listView
        PrivateListsView { state: pageState; storage: page.storage }
    }
    // qmllint enable unqualified
}
