// Not a bound file: the heading is built by the grid's header, outside its creation context, which
// Qt 6.4 refuses for a bound component. The lint cannot follow the file's ids into it; it is marked
// for it (qmllint disable unqualified).
import QtQuick
import QtQuick.Window
import Lyrano.App

// "阅读足迹": the posts this client opened for the account, newest first, kept on this machine, in
// the shared post grid with the cards of every post list.
Item {
    id: root
    property AppState appState
    property deskRoute route
    property var storage
    property string section
    readonly property alias history: history
    readonly property real inset: root.Window.width > 0 && root.Window.width < Theme.narrowWidth ? 16 : 32

    HistoryPageState {
        id: history
        appState: root.appState
    }

    Column {
        visible: history.empty
        x: (root.width - width) / 2
        width: Math.min(1500, root.width - root.inset * 2)
        topPadding: root.inset
        Heading { title: "阅读足迹"; subtitle: "按账号保存在本机，只记录最近150篇作品。" }
        Blank {
            title: "还没有阅读足迹"
            text: "去发现页看看吧。"
            icon: "history"
        }
    }

    PostGrid {
        objectName: "history.grid"
        visible: !history.empty
        anchors.fill: parent
        model: history.model
        inset: root.inset
        pinBadges: false
        storage: root.storage
        storageKey: "history"
        keyPrefix: "history."
        // qmllint disable unqualified
        header: Heading {
            width: Math.min(1500, root.width - root.inset * 2)
            title: "阅读足迹"
            subtitle: "按账号保存在本机，只记录最近150篇作品。"
        }
        // qmllint enable unqualified
        onPostTapped: (id) => Desk.openRoute(root, Desk.route("article", "作品详情", "", "", id))
    }
}
