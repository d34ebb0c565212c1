pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Window
import Lyrano.App

// "动态模板": the frame of the templates page (header, banner, tab selector, the side list on wide
// windows) and its four tabs over one page state. The tabs and the list are files of their own;
// every one of them binds to `pageState` and forwards input to it.
Item {
    id: root
    objectName: "templates.page"
    property var storage
    property EditorHandOff handOff
    readonly property alias pageState: pageState
    // A window at least 1050 wide shows the list beside the page.
    readonly property bool wide: (root.Window.width > 0 ? root.Window.width : width) >= 1050
    readonly property real margin: wide ? 24 : 12

    DynamicTemplatesPageState {
        id: pageState
        handOff: root.handOff
        context: root
        onQuestionAsked: (kind, details) => {
            if (kind === "choose") choiceDialog.ask(details.heading, details.entries)
            else if (kind === "input") inputDialog.ask(details.kind)
            else if (kind === "image") picker.open()
        }
        onCategoriesRequested: ids => categories.show(ids)
    }
    Component.onCompleted: {
        pageState.appState = Desk.stateOf(root)
        pageState.start()
    }
    Component.onDestruction: pageState.close()

    TemplatesChoiceDialog {
        id: choiceDialog
        onAnswered: index => pageState.answer(index)
    }
    TemplatesInputDialog {
        id: inputDialog
        pageState: pageState
    }
    FileDialog {
        id: picker
        title: "选择图片"
        nameFilters: ["图片 (*.jpg *.jpeg *.png *.webp *.gif *.bmp)"]
        onAccepted: pageState.imageChosen(selectedFile)
        onRejected: pageState.answer("")
    }
    SubmissionCategories {
        id: categories
        scope: Desk.scopeOf(root)
        onChosen: ids => pageState.setCategories(ids)
    }
    // The bottom sheet with the template and task list on narrow windows.
    TemplateSheet {
        id: sheet
        page: pageState
    }

    // ---- loading and start-up failure -------------------------------------------------------------
    Column {
        visible: !pageState.ready
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 16
        Spinner {
            objectName: "templates.spinner"
            visible: pageState.banner === ""
            anchors.horizontalCenter: parent.horizontalCenter
        }
        KitText {
            objectName: "templates.startupError"
            visible: pageState.banner !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: pageState.banner
            color: Theme.error
        }
        KitButton {
            objectName: "templates.retry"
            visible: pageState.banner !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            kind: "tonal"
            text: "重试"
            onClicked: pageState.start()
        }
    }

    // ---- the page frame ---------------------------------------------------------------------------
    // Built only when the store is open: until then the click that opened the page draws the
    // spinner above, not the tabs and lists it cannot fill yet. (A repeater of one, not a Loader:
    // a Loader builds in a context of its own, which Qt 6.4 refuses for a bound component.)
    Repeater {
        model: pageState.ready ? 1 : 0
        delegate: RowLayout {
            anchors.fill: parent
            anchors.margins: root.margin
            spacing: 20

            TemplateList {
                objectName: "templates.sideList"
                visible: root.wide
                Layout.preferredWidth: 270
                Layout.fillHeight: true
                page: pageState
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 12

                // Header.
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    IconBadge { icon: "auto_awesome_motion"; size: 44 }
                    Column {
                        Layout.fillWidth: true
                        KitText { width: parent.width; text: "动态模板"; role: "titleLarge" }
                        KitText {
                            objectName: "templates.subtitle"
                            width: parent.width
                            text: pageState.subtitle
                            role: "bodySmall"
                            color: Theme.onSurfaceVariant
                            elide: Text.ElideRight
                            wrapMode: Text.NoWrap
                        }
                    }
                    KitButton {
                        objectName: "templates.listButton"
                        visible: !root.wide
                        kind: "outlined"
                        iconName: "view_list"
                        text: "模板与任务"
                        enabled: !pageState.busy
                        onClicked: sheet.open()
                    }
                    IconButton {
                        objectName: "templates.settings"
                        iconName: "tune"
                        tip: "AI 设置"
                        enabled: !pageState.busy
                        onClicked: pageState.startSettings()
                    }
                    KitButton {
                        objectName: "templates.preview"
                        visible: pageState.hasTask
                        kind: "tonal"
                        iconName: "visibility"
                        text: "预览"
                        enabled: !pageState.busy
                        onClicked: pageState.startPreview()
                    }
                }

                // Banner.
                Rectangle {
                    objectName: "templates.banner"
                    visible: pageState.banner !== ""
                    Layout.fillWidth: true
                    implicitHeight: bannerText.implicitHeight + 20
                    radius: 12
                    color: Theme.alpha(Theme.error, Theme.dark ? 0.22 : 0.12)
                    KitText {
                        id: bannerText
                        anchors.fill: parent
                        anchors.margins: 10
                        anchors.leftMargin: 14
                        text: pageState.banner
                        color: Theme.dark ? Theme.onSurface : Theme.error
                    }
                }

                // Tab selector: stays enabled while a step runs.
                Row {
                    objectName: "templates.tabs"
                    spacing: 8
                    Repeater {
                        model: ["对话", "资料", "预览", "记忆"]
                        delegate: Chip {
                            required property int index
                            required property string modelData
                            objectName: "templates.tab." + index
                            text: modelData
                            checkable: false
                            checked: pageState.tab === index
                            onClicked: pageState.tab = index
                        }
                    }
                }

                StackLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    currentIndex: pageState.tab
                    TemplatesChatTab { pageState: pageState; onChooseTemplate: sheet.open() }
                    TemplatesMaterialsTab { pageState: pageState }
                    TemplatesPreviewTab { pageState: pageState }
                    MemoryTab { page: pageState }
                }
            }
        }
    }
}
