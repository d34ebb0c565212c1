pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import QtQuick.Templates as T
import Lyrano.App

// "投稿工具箱": the tool chooser, the current tool's panel, the error line and the results, over one
// workbench state. The opener sets the inputs before the view completes; the state starts then.
// In dialog form a header with the close button stands on top; embedded, the opener frames it.
Item {
    id: root
    property AppState appState
    property string title
    property string body
    property string guideKind: "other"
    property string thumb
    property string tool: "command"
    property var sources: []
    property var categories: []
    property int postId: 0
    property bool embedded: false
    // The item whose scope opens routes (the dialog itself sits in the overlay, outside any scope).
    property Item opener: null
    readonly property SubmissionWorkbenchState bench: state
    readonly property bool roomy: (Window.width || width) >= 640

    // The confirmed change ({organizedHtml, metadata}), the back button, the close button.
    signal applied(var change)
    signal backRequested()
    signal closeRequested()

    SubmissionWorkbenchState {
        id: state
        appState: root.appState
        context: root
        title: root.title
        body: root.body
        guideKind: root.guideKind
        thumb: root.thumb
        sources: root.sources
        categories: root.categories
        // qint64 is unknown to the 6.4 lint (it has no qlonglong); the value reads as a number.
        postId: root.postId // qmllint disable type
        embedded: root.embedded
        onApplied: change => root.applied(change)
    }
    Component.onCompleted: state.open(root.tool)
    Component.onDestruction: state.close()

    function openPost(address) {
        const from = root.opener
        root.closeRequested()
        if (from)
            SharedActions.openLink(from, address, false,
                                   id => Desk.openRoute(from, Desk.route("article", "作品详情", "", "", id)))
    }

    RowLayout {
        id: header
        visible: !root.embedded
        width: parent.width
        height: visible ? implicitHeight : 0
        spacing: 12
        Rectangle {
            Layout.alignment: Qt.AlignVCenter
            width: 44
            height: 44
            radius: 14
            color: Theme.alpha(Theme.brand, 0.12)
            Icon { anchors.centerIn: parent; name: "handyman"; size: 24; color: Theme.brand }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            KitText { Layout.fillWidth: true; text: "投稿工具箱"; role: "titleLarge" }
            KitText {
                Layout.fillWidth: true
                text: "让资料更完整，让修改更轻松"
                role: "bodySmall"
                color: Theme.onSurfaceVariant
            }
        }
        IconButton {
            objectName: "workbench.close"
            iconName: "close"
            tip: "关闭工具箱"
            onClicked: root.closeRequested()
        }
    }

    Rectangle {
        id: progress
        objectName: "workbench.progress"
        visible: state.busy
        anchors { left: parent.left; right: parent.right; top: header.bottom; topMargin: 8 }
        height: 3
        radius: 1.5
        color: Theme.alpha(Theme.brand, 0.18)
        clip: true
        Rectangle {
            id: runner
            width: parent.width / 4
            height: parent.height
            radius: 1.5
            color: Theme.brand
            SequentialAnimation on x {
                running: progress.visible
                loops: Animation.Infinite
                NumberAnimation { from: -runner.width; to: progress.width; duration: 1200 }
            }
        }
    }

    Flickable {
        id: scroller
        objectName: "workbench.scroller"
        anchors { left: parent.left; right: parent.right; top: header.bottom; topMargin: 14; bottom: bar.top }
        contentHeight: column.height + 16
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        T.ScrollBar.vertical: KitScrollBar {}

        Column {
            id: column
            x: 2
            y: 2
            width: scroller.width - 12
            spacing: 16

            WorkbenchToolChooser {
                width: parent.width
                bench: state
                wide: root.roomy
            }

            WorkbenchTaskPanel {
                width: parent.width
                bench: state
            }

            AiNotice {
                objectName: "workbench.error"
                width: parent.width
                visible: state.error !== ""
                text: state.error
                iconName: "error_outline"
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }

            WorkbenchResults {
                width: parent.width
                visible: state.showsResults
                bench: state
                onOpenRequested: address => root.openPost(address)
            }
        }
    }

    Rectangle {
        id: bar
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 60
        color: "transparent"
        Rectangle { width: parent.width; height: 1; color: Theme.outlineVariant }
        RowLayout {
            anchors { fill: parent; topMargin: 1 }
            spacing: 8
            KitButton {
                objectName: "workbench.back"
                kind: "text"
                iconName: "arrow_back"
                text: state.backLabel
                onClicked: root.backRequested()
            }
            Item { Layout.fillWidth: true }
            KitButton {
                objectName: "workbench.apply"
                kind: "filled"
                iconName: "done_all"
                text: "应用已确认结果"
                enabled: state.canApply
                onClicked: state.applyResult()
            }
        }
    }
}
