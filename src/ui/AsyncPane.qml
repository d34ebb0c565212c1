// Not a bound file: components here are built by a Loader, outside their creation context, which Qt
// 6.4 refuses for a bound component. The lint cannot follow the file's ids into them; they are
// marked for it (qmllint disable unqualified).
import QtQuick
import Lyrano.App

// The loading pane: a cached copy first, the loader's answer after, the copy kept and marked when
// the network fails, a skeleton or a loading row while there is nothing, the error state when
// loading failed. `builder` is a component whose root declares `property var reload`, and
// `property var result` (the data object) when it reads the data: a root without it is handed
// none, so a page whose controller reads the answer is not given a script copy of it as well. A page controller that owns its pane's state hands it in as `state`; the
// pane's own state then stays idle. With `fitContent` the pane is as tall as what it shows (a
// pane inside a page that scrolls as a whole); otherwise it fills the room it is given.
Item {
    id: pane
    property alias reloadKey: ownState.reloadKey
    property alias cacheKey: ownState.cacheKey
    property alias appState: ownState.appState
    property alias loader: ownState.loader
    property bool article: false
    property bool fitContent: false
    property Component builder
    property AsyncPaneState state: ownState
    readonly property AsyncPaneState paneState: pane.state

    function reload() { pane.paneState.reload() }

    implicitHeight: !pane.fitContent ? 0
                  : pane.paneState.hasData ? content.y + (content.item ? (content.item as Item).implicitHeight : 0)
                  : pane.paneState.hasError ? (failure.item ? (failure.item as Item).implicitHeight : 0)
                  : 56

    AsyncPaneState {
        id: ownState
        Component.onCompleted: if (pane.state === ownState) start()
    }

    // Loading with nothing to show: chosen once the pane has begun, when its keys are known (a page
    // controller sets them as it completes), so that it is built once.
    Loader {
        anchors.fill: parent
        active: pane.paneState.started && !pane.paneState.hasData && !pane.paneState.hasError
        sourceComponent: pane.paneState.cacheKey !== "" || pane.article ? skeleton : loadingRow
    }
    // qmllint disable unqualified
    Component {
        id: skeleton
        LoadingLayout { article: pane.article }
    }
    // qmllint enable unqualified
    Component {
        id: loadingRow
        Item {
            Row {
                x: 16
                y: 16
                spacing: 10
                Icon { name: "cloud_download"; size: 18; anchors.verticalCenter: parent.verticalCenter }
                KitText {
                    text: "正在载入内容…"
                    font.pixelSize: 12
                    color: Theme.onSurfaceVariant
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }

    // Nothing to show and a failure.
    Loader {
        id: failure
        anchors.fill: parent
        active: !pane.paneState.hasData && pane.paneState.hasError
        // qmllint disable unqualified
        sourceComponent: Item {
            implicitHeight: failureBlank.implicitHeight
            Blank {
                id: failureBlank
                anchors.centerIn: parent
                title: "暂时无法载入"
                text: pane.paneState.errorText
                icon: "error_outline"
                action: KitButton {
                    objectName: "asyncPane.retry"
                    kind: "tonal"
                    iconName: "refresh"
                    text: "重新加载"
                    onClicked: pane.reload()
                }
            }
        }
        // qmllint enable unqualified
    }

    // The data, with the cache strip above a cached copy.
    Item {
        anchors.fill: parent
        visible: pane.paneState.hasData
        // Made while a cached copy is shown.
        Loader {
            id: strip
            active: pane.paneState.cached
            visible: active
            x: 16
            y: 4
            width: parent.width - 32
            height: active && item ? (item as Item).implicitHeight : 0
            // qmllint disable unqualified
            sourceComponent: Item {
                implicitHeight: Math.max(refresh.implicitHeight, 22)
                Row {
                    anchors.fill: parent
                    spacing: 8
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: pane.paneState.offline ? "cloud_off" : "offline_bolt"
                        size: 15
                        color: Theme.brand
                    }
                    KitText {
                        objectName: "asyncPane.strip"
                        anchors.verticalCenter: parent.verticalCenter
                        width: strip.width - 15 - refresh.width - 16
                        text: pane.paneState.stripText
                        font.pixelSize: 11
                        color: Theme.onSurfaceVariant
                        elide: Text.ElideRight
                        wrapMode: Text.NoWrap
                    }
                    KitButton {
                        id: refresh
                        objectName: "asyncPane.refresh"
                        anchors.verticalCenter: parent.verticalCenter
                        kind: "text"
                        text: pane.paneState.loading ? "更新中" : "刷新"
                        enabled: !pane.paneState.loading
                        onClicked: pane.reload()
                    }
                }
            }
            // qmllint enable unqualified
        }
        Loader {
            id: content
            width: parent.width
            y: strip.visible ? strip.height + 8 : 0
            height: pane.fitContent ? (item ? (item as Item).implicitHeight : 0) : parent.height - y
            active: pane.paneState.hasData && pane.builder !== null
            sourceComponent: pane.builder
            onLoaded: {
                if ("result" in item)
                    item.result = Qt.binding(function() { return pane.paneState.data })
                item.reload = pane.reload
            }
        }
    }
}
