// Not a bound file: components here are built by a Loader, outside their creation context, which Qt
// 6.4 refuses for a bound component. The lint cannot follow the file's ids into them; they are
// marked for it (qmllint disable unqualified).
import QtQuick
import Lyrano.App

// The root view: a spinner while the state loads, the login page while nobody is signed in, and
// a desktop shell per signed-in user (a new user id builds a fresh shell).
Item {
    id: app
    property AppState appState: AppRoot.state
    // Reading `loading` ties the binding to the state's change notification.
    readonly property string homeKey: appState && !appState.loading ? AppRoot.homeKey(appState) : "loading"
    readonly property alias snackBar: snackBar

    Binding {
        target: Theme
        property: "dark"
        value: app.appState ? app.appState.dark : false
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Loader {
        id: home
        anchors.fill: parent
        // The new view takes the focus and says which it is (a view built while the root itself
        // is being made arrives after rebuild() has returned).
        onLoaded: {
            const view = home.item as Item
            view.forceActiveFocus()
            if (app.shownKey !== "loading") AppRoot.homeShown(view, app.shownKey)
        }
    }

    Component {
        id: spinnerPage
        Item {
            Spinner { anchors.centerIn: parent; size: 36 }
        }
    }
    // qmllint disable unqualified
    Component {
        id: loginPage
        LoginPage { appState: app.appState }
    }
    // qmllint enable unqualified

    // The shell is loaded by its name, so that neither the root nor the login page waits for it
    // to compile. While nobody is signed in it compiles on the engine's loader thread, and the
    // page it opens on with it: the sign-in (or the remembered session's answer) finds both ready.
    property Component shellInAdvance: null
    property Component firstPageInAdvance: null
    function compileShellInAdvance() {
        if (!shellInAdvance) shellInAdvance = Qt.createComponent("DesktopShell.qml", Component.Asynchronous)
        if (!firstPageInAdvance)
            firstPageInAdvance = Qt.createComponent(AppRoot.firstPageSource(), Component.Asynchronous)
    }

    // The key of the view on screen: the change handler and the completion both ask for the
    // first view, which is built once.
    property string shownKey: ""
    function rebuild() {
        if (home.item && shownKey === homeKey) return
        shownKey = homeKey
        // Dropping the component first discards the old view with everything it held (and the
        // shell's name, so that the next shell is loaded afresh).
        home.sourceComponent = undefined
        home.source = ""
        if (homeKey === "loading" || homeKey === "login") {
            home.sourceComponent = homeKey === "loading" ? spinnerPage : loginPage
            compileShellInAdvance()
        } else {
            home.setSource("DesktopShell.qml", { appState: app.appState })
        }
    }
    onHomeKeyChanged: rebuild()
    Component.onCompleted: rebuild()

    // Page Up/Down, Space, Home/End and the arrows scroll the view on screen.
    KeyScroller {}
    SettingsNoticeBanner { appState: app.appState }
    SnackBarHost { id: snackBar; objectName: "messageHost" }
}
