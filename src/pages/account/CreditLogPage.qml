// Not a bound file: components here are built by AsyncPane's builder and a list's header and
// footer, outside their creation context, which Qt 6.4 refuses for a bound component. The lint
// cannot follow the file's ids into them; they are marked for it (qmllint disable unqualified).
import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// "积分与经验": the site's log of points and experience, a page per route.
Item {
    id: root
    property AppState appState
    property deskRoute route
    property var storage
    property string section
    readonly property alias log: log

    CreditLogState {
        id: log
        appState: root.appState
        route: root.route
        context: root
    }

    AsyncPane {
        anchors.fill: parent
        state: log.pane
        // qmllint disable unqualified
        builder: ListView {
            id: view
            property var result
            property var reload
            readonly property real inset: root.width < Theme.narrowWidth ? 16 : 32
            readonly property real columnWidth: Math.min(950, width - inset * 2)
            objectName: "creditLog.list"
            clip: true
            spacing: 10
            model: log.model
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: KitScrollBar {}
            header: Item {
                x: (view.width - width) / 2
                width: view.columnWidth
                height: heading.height + view.inset + 12
                Heading {
                    id: heading
                    y: view.inset
                    width: parent.width
                    title: "积分与经验"
                    subtitle: "与官网账号同步"
                }
            }
            footer: Item {
                x: (view.width - width) / 2
                width: view.columnWidth
                height: pager.height + view.inset
                Pagination {
                    id: pager
                    width: parent.width
                    response: view.result
                    page: root.route.page
                    onPageRequested: (page) => log.openPage(page)
                }
            }
            delegate: Card {
                id: entry
                required property var card
                x: (view.width - width) / 2
                width: view.columnWidth
                height: lines.implicitHeight + padding * 2
                Row {
                    id: lines
                    width: parent.width
                    spacing: 14
                    IconBadge { icon: "military_tech"; size: 40 }
                    Column {
                        width: parent.width - 54
                        spacing: 2
                        KitText { width: parent.width; text: entry.card.title; role: "titleMedium" }
                        KitText { width: parent.width; text: entry.card.subtitle; role: "bodySmall"; color: Theme.onSurfaceVariant }
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
