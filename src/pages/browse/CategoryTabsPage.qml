// Not a bound file: components here are built by AsyncPane's builder and a Loader, outside their
// creation context, which Qt 6.4 refuses for a bound component. The lint cannot follow the file's
// ids into them; they are marked for it (qmllint disable unqualified).
import QtQuick
import QtQuick.Window
import Lyrano.App

// The category tree as two rows of tabs over the posts of the category chosen.
Item {
    id: page
    property var storage: null

    CategoryTabsState { id: tabState }

    AsyncPane {
        anchors.fill: parent
        state: tabState.pane
        // qmllint disable unqualified
        builder: Component {
            Item {
                id: body
                property var result
                property var reload
                readonly property real inset: page.Window.width > 0 && page.Window.width < Theme.narrowWidth ? 16 : 32

                Blank {
                    visible: tabState.empty
                    anchors.centerIn: parent
                    title: "分类暂不可用"
                    text: "请联网后重新打开分类"
                    icon: "nights_stay"
                }

                Column {
                    id: top
                    visible: !tabState.empty
                    width: parent.width
                    topPadding: 16
                    Item {
                        x: body.inset
                        width: parent.width - body.inset * 2
                        height: 44
                        IconBadge { id: badge; icon: "interests"; size: 28; anchors.verticalCenter: parent.verticalCenter }
                        KitText {
                            x: badge.width + 10
                            anchors.verticalCenter: parent.verticalCenter
                            text: "兴趣频道"
                            role: "titleMedium"
                            font.weight: Font.Bold
                        }
                        IconButton {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            iconName: "view_quilt"
                            tip: "排版设置"
                            onClicked: tabState.openAppearance()
                        }
                    }
                    CategoryTabStrip {
                        objectName: "category-root-tabs"
                        leftInset: body.inset
                        rightInset: body.inset
                        Repeater {
                            model: tabState.roots
                            delegate: Chip {
                                required property var modelData
                                checkable: false
                                text: modelData.name
                                checked: modelData.selected
                                onClicked: tabState.chooseRoot(modelData.id)
                            }
                        }
                    }
                    CategoryTabStrip {
                        objectName: "category-child-tabs:" + tabState.rootInView
                        visible: tabState.children.length > 0
                        leftInset: body.inset
                        rightInset: body.inset
                        Repeater {
                            model: tabState.children
                            delegate: Chip {
                                required property var modelData
                                checkable: false
                                text: modelData.name
                                checked: modelData.selected
                                onClicked: tabState.chooseCategory(modelData.id)
                            }
                        }
                    }
                }

                Loader {
                    id: list
                    visible: !tabState.empty
                    y: top.height
                    width: parent.width
                    height: parent.height - y
                    // A new category or page is a new list with a pane of its own.
                    property string key: tabState.listKey
                    onKeyChanged: reloadList()
                    Component.onCompleted: reloadList()
                    function reloadList() {
                        setSource("")
                        setSource("PostListPage.qml", { route: tabState.listRoute, scope: tabState.listScope,
                                                        storage: page.storage })
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
