// Not a bound file: components here are built by a Loader, outside their creation context, which Qt
// 6.4 refuses for a bound component. The lint cannot follow the file's ids into them; they are
// marked for it (qmllint disable unqualified).
import QtQuick
import QtQuick.Window
import Lyrano.App

// "AI 投稿助手" on its own: the same assistant as the editor's, whose import becomes a new local
// draft that the editor opens.
Item {
    id: page
    property deskRoute route
    property var storage: null
    readonly property alias hub: hubState
    readonly property real inset: Window.width >= Theme.narrowWidth ? 24 : 10

    AiAssistantHubState {
        id: hubState
        standalone: true
        context: page
    }
    Component.onCompleted: hubState.appState = Desk.stateOf(page)

    Rectangle { anchors.fill: parent; color: Theme.background }

    Item {
        id: frame
        width: Math.min(1140, page.width - page.inset * 2)
        x: (page.width - width) / 2
        y: page.inset
        height: page.height - page.inset - 8
        AiAssistantHeader {
            id: header
            width: parent.width
            closable: false
        }
        Loader {
            anchors { left: parent.left; right: parent.right; top: header.bottom; topMargin: 12; bottom: parent.bottom }
            active: hubState.appState !== null
            sourceComponent: AiAssistantDialog { assistant: hubState.dialog } // qmllint disable unqualified
        }
    }
}
