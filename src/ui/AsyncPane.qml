import QtQuick
import QtQml.Models
import Lyrano.App

// The loading pane: a cached copy first, the loader's answer after, the copy kept and marked when
// the network fails, a skeleton or a loading row while there is nothing, the error state when
// loading failed. `builder` is a component whose root declares `property var result` (the data object) and
// `property var reload`. A page controller hands in the pane it owns (`controller`); without one the
// view makes its own from the fields below.
Item {
    id: pane
    property AsyncPaneState controller: null
    property var reloadKey
    property string cacheKey
    property QtObject appState: null
    property var loader
    property bool article: false
    property Component builder
    readonly property AsyncPaneState paneState: controller ? controller : own.object
    readonly property AsyncPaneState state: paneState
    readonly property bool ready: paneState !== null

    function reload() { if (paneState) paneState.reload() }

    Instantiator {
        id: own
        active: pane.controller === null
        delegate: AsyncPaneState {
            reloadKey: pane.reloadKey
            cacheKey: pane.cacheKey
            appState: pane.appState
            loader: pane.loader
            Component.onCompleted: start()
        }
    }

    // Loading with nothing to show.
    Loader {
        anchors.fill: parent
        active: pane.ready && !paneState.hasData && !paneState.hasError
        sourceComponent: (pane.ready && paneState.cacheKey !== "") || pane.article ? skeleton : loadingRow
    }
    Component {
        id: skeleton
        LoadingLayout { article: pane.article }
    }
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
        anchors.fill: parent
        active: pane.ready && !paneState.hasData && paneState.hasError
        sourceComponent: Item {
            Blank {
                anchors.centerIn: parent
                title: "暂时无法载入"
                text: pane.ready ? paneState.errorText : ""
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
    }

    // The data, with the cache strip above a cached copy.
    Item {
        anchors.fill: parent
        visible: pane.ready && paneState.hasData
        Row {
            id: strip
            visible: pane.ready && paneState.cached
            x: 16
            y: 4
            width: parent.width - 32
            height: visible ? Math.max(refresh.implicitHeight, 22) : 0
            spacing: 8
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: pane.ready && paneState.offline ? "cloud_off" : "offline_bolt"
                size: 15
                color: Theme.brand
            }
            KitText {
                objectName: "asyncPane.strip"
                anchors.verticalCenter: parent.verticalCenter
                width: strip.width - 15 - refresh.width - 16
                text: pane.ready ? paneState.stripText : ""
                font.pixelSize: 11
                color: Theme.onSurfaceVariant
                elide: Text.ElideRight
                lineHeight: 1
                wrapMode: Text.NoWrap
            }
            KitButton {
                id: refresh
                objectName: "asyncPane.refresh"
                anchors.verticalCenter: parent.verticalCenter
                kind: "text"
                text: pane.ready && paneState.loading ? "更新中" : "刷新"
                enabled: pane.ready && !paneState.loading
                onClicked: pane.reload()
            }
        }
        Loader {
            id: content
            width: parent.width
            y: strip.visible ? strip.height + 8 : 0
            height: parent.height - y
            active: pane.ready && paneState.hasData && pane.builder !== null
            sourceComponent: pane.builder
            onLoaded: {
                item.result = Qt.binding(function() { return paneState.data })
                item.reload = pane.reload
            }
        }
    }
}
