// Not a bound file: components here are built by AsyncPane's builder, a Loader and a list's header
// and footer, outside their creation context, which Qt 6.4 refuses for a bound component. The lint
// cannot follow the file's ids into them; they are marked for it (qmllint disable unqualified).
import QtQuick
import QtQuick.Window
import Lyrano.App

// A list of posts (or, for an author search, of authors) for one route: home with its banner and
// filter bar, a category, search with its two tabs, ranking with its periods, favourites and an
// author's posts. Everything it shows comes from its controller.
Item {
    id: page
    property deskRoute route
    property var storage: null
    // A scope of its own where the list is embedded (the category tabs); the shell's otherwise.
    property DeskScope scope: null
    readonly property alias controller: list

    PostListPageState {
        id: list
        route: page.route
        scope: page.scope
    }

    readonly property real inset: page.Window.width > 0 && page.Window.width < Theme.narrowWidth ? 16 : 32

    // The two tabs of a search, made for a search only.
    Loader {
        id: searchTabs
        active: list.search
        visible: active
        x: page.inset
        y: active ? 12 : 0
        height: active && item ? (item as Item).implicitHeight : 0
        // qmllint disable unqualified
        sourceComponent: Row {
            spacing: 8
            Chip {
                objectName: "search.works"
                checkable: false
                text: "作品"
                checked: !list.authorSearch
                onClicked: list.chooseSearchTab("")
            }
            Chip {
                objectName: "search.authors"
                checkable: false
                text: "作者"
                checked: list.authorSearch
                onClicked: list.chooseSearchTab("authors")
            }
        }
        // qmllint enable unqualified
    }

    AsyncPane {
        id: pane
        y: searchTabs.active ? searchTabs.y + searchTabs.height + 4 : 0
        width: parent.width
        height: parent.height - y
        state: list.pane
        // qmllint disable unqualified
        builder: Component {
            Item {
                property var result
                property var reload
                PostGrid {
                    anchors.fill: parent
                    visible: !list.authorSearch
                    model: list.authorSearch ? null : list.posts
                    inset: page.inset
                    pinBadges: list.pinBadges
                    compactCards: list.compactCards
                    storage: page.storage
                    storageKey: list.storageKey
                    buildAhead: !list.picturesPending
                    header: listHeader
                    footer: listFooter
                    onPostTapped: (id) => list.openPost(id)
                }
                // Only an author search has authors to show.
                Loader {
                    anchors.fill: parent
                    active: list.authorSearch
                    sourceComponent: AuthorList {
                        model: list.authors
                        inset: page.inset
                        storage: page.storage
                        storageKey: list.storageKey
                        header: listHeader
                        footer: listFooter
                        onAuthorTapped: (id) => list.openAuthor(id)
                    }
                }
            }
        }
        // qmllint enable unqualified
    }

    readonly property real contentWidth: Math.max(0, Math.min(1500, width - inset * 2))

    // qmllint disable unqualified
    Component {
        id: listHeader
        Column {
            width: page.contentWidth
            spacing: 0
            Loader {
                active: list.home
                visible: active
                width: parent.width
                sourceComponent: Column {
                    spacing: 20
                    HomeBanner { width: parent.width; scope: list.scope }
                    HomeFilterBar { width: parent.width; scope: list.scope; summary: list.filterSummary }
                }
            }
            Item { width: 1; height: list.home ? 20 : 0 }
            // A category's header row, made for a category only (the others have the heading).
            Loader {
                active: list.category
                visible: active
                width: parent.width
                sourceComponent: CategorySectionHeader {
                    title: list.title
                    action: IconButton {
                        iconName: "refresh"
                        tip: "刷新作品"
                        onClicked: pane.reload()
                    }
                }
            }
            Heading {
                visible: !list.category
                width: parent.width
                title: list.title
                subtitle: list.subtitle
                trailingIsIconButton: true
                trailing: IconButton {
                    objectName: "list.refresh"
                    iconName: "refresh"
                    tip: "刷新作品"
                    onClicked: pane.reload()
                }
            }
            Row {
                visible: list.rank
                height: visible ? implicitHeight + 8 : 0
                spacing: 8
                Repeater {
                    model: !list.rank ? [] : [{ option: "daily", label: "今日排行" }, { option: "weekly", label: "本周排行" },
                                              { option: "monthly", label: "本月排行" }]
                    delegate: Chip {
                        required property var modelData
                        checkable: false
                        objectName: "rank." + modelData.option
                        text: modelData.label
                        checked: list.rankOption === modelData.option
                        onClicked: list.chooseRank(modelData.option)
                    }
                }
            }
            Item { width: 1; height: 4 }
        }
    }

    Component {
        id: listFooter
        Column {
            width: page.contentWidth
            // The empty state, made only for an empty list.
            Loader {
                active: list.empty
                visible: active
                width: parent.width
                sourceComponent: Blank {
                    title: list.emptyTitle
                    text: "试试其他分类或关键词吧。"
                    icon: "nights_stay"
                }
            }
            BrowsePagination {
                width: parent.width
                page: list.page
                count: list.pageCount
                onPageChosen: (target) => list.openPage(target)
            }
        }
    }
    // qmllint enable unqualified
}
