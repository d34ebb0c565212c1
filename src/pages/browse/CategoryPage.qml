// Not a bound file: components here are built by AsyncPane's builder and a Loader, outside their
// creation context, which Qt 6.4 refuses for a bound component. The lint cannot follow the file's
// ids into them; they are marked for it (qmllint disable unqualified).
import QtQuick
import Lyrano.App

// "分类": the category tree as cards with their child chips, or the category tabs in the
// account's tabs layout.
Item {
    id: page
    property var storage: null

    CategoryPageState { id: overview }

    Loader {
        anchors.fill: parent
        sourceComponent: overview.tabs ? tabs : cards
    }

    // qmllint disable unqualified
    Component {
        id: tabs
        CategoryTabsPage { storage: page.storage }
    }

    Component {
        id: cards
        AsyncPane {
            state: overview.pane
            Component.onCompleted: overview.start()
            builder: Component {
                PageBody {
                    property var result
                    property var reload
                    maxWidth: 1500
                    storage: page.storage
                    storageKey: "category-grid"
                    CategorySectionHeader {
                        title: "兴趣分类"
                        action: IconButton {
                            iconName: "refresh"
                            tip: "刷新内容"
                            onClicked: overview.pane.reload()
                        }
                    }
                    Item { width: 1; height: 16 }
                    Column {
                        width: parent.width
                        spacing: 16
                        Repeater {
                            model: overview.roots
                            delegate: Surface {
                                id: card
                                required property int categoryId
                                required property string name
                                required property var children
                                width: parent.width
                                padding: 20
                                implicitHeight: inner.implicitHeight + 40
                                Column {
                                    id: inner
                                    width: parent.width
                                    spacing: 12
                                    Item {
                                        width: parent.width
                                        height: all.height
                                        KitText {
                                            anchors.verticalCenter: parent.verticalCenter
                                            width: parent.width - all.width - 8
                                            text: card.name
                                            role: "titleMedium"
                                            font.weight: Font.Bold
                                            elide: Text.ElideRight
                                            wrapMode: Text.NoWrap
                                        }
                                        KitButton {
                                            id: all
                                            anchors.right: parent.right
                                            kind: "text"
                                            text: "全部 ›"
                                            onClicked: overview.openCategory(card.categoryId, card.name)
                                        }
                                    }
                                    Flow {
                                        width: parent.width
                                        spacing: 8
                                        visible: card.children.length > 0
                                        Repeater {
                                            model: card.children
                                            delegate: Chip {
                                                required property var modelData
                                                checkable: false
                                                text: modelData.name
                                                onClicked: overview.openCategory(modelData.id, modelData.name)
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    // qmllint enable unqualified
}
