pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Dialogs
import QtQuick.Window
import Lyrano.App

// The post editor page: the heading with the submit button, the post form, the tools above the
// body (visual or HTML source) and its live preview. PostEditorState holds the post and every
// rule, PostEditorTools the commands; this only lays them out and forwards input. The tools and
// the body are made once the page's first frame is on screen, so that the click that opened the
// page is answered at once: that frame holds the heading and the form, and in the card that the
// tools and the body then fill, their shapes with a spinner.
Item {
    id: root
    property AppState appState
    property deskRoute route
    property var storage
    readonly property alias editor: editor
    readonly property alias tools: tools
    readonly property bool desktopTools: (Window.width > 0 ? Window.width : width) >= 700
    // The pickers and the assistant are made the first time they are asked for, and kept: the
    // page opens without them.
    property SubmissionCategories categories: null
    property FileDialog imagePicker: null
    property FileDialog savePicker: null
    property AiAssistantHub assistantHub: null
    // The tools and the body, made after the page's first frame (null until then).
    property EditorWorkArea work: null

    PostEditorState {
        id: editor
        appState: root.appState
        route: root.route
        context: root
        onImagePickRequested: {
            root.imagePicker = root.imagePicker ?? imagePickerMaker.createObject(root)
            root.imagePicker.open()
        }
        onCategoriesRequested: (ids) => {
            root.categories = root.categories ?? categoriesMaker.createObject(root)
            root.categories.show(ids)
        }
        onSavePathRequested: (name) => {
            root.savePicker = root.savePicker ?? savePickerMaker.createObject(root)
            root.savePicker.selectedFile = root.savePicker.currentFolder + "/" + name
            root.savePicker.open()
        }
        onSelectionRequested: (start, end) => { if (root.work) root.work.body.selectSource(start, end) }
        onFocusRequested: if (root.work && !dialogs.anyOpen) root.work.body.focusField()
        onChanged: if (root.work) root.work.body.syncSource()
    }
    PostEditorTools {
        id: tools
        editor: editor
        onDialogRequested: (kind, option) => kind === "ai" ? root.openAssistant() : dialogs.open(kind, option)
    }

    // The AI assistant over the post as it is now; what it returns is applied here.
    EditorAssistantEntry {
        id: assistantEntry
        editor: editor
    }
    Component {
        id: assistantMaker
        AiAssistantHub {
            appState: root.appState
            opener: root
            onFinished: (imported, result) => { if (imported) assistantEntry.apply(result) }
        }
    }
    function openAssistant() {
        const values = assistantEntry.opening()
        if (Object.keys(values).length === 0) return
        root.assistantHub = root.assistantHub ?? assistantMaker.createObject(root)
        root.assistantHub.show(values)
    }

    // Save and submit work anywhere on the page, the title and form fields included.
    Shortcut {
        enabled: root.visible && !editor.loading
        sequences: [tools.saveKeys]
        onActivated: editor.save()
    }
    Shortcut {
        enabled: root.visible && !editor.loading
        sequences: [tools.submitKeys, "Ctrl+Enter"]
        onActivated: editor.submitPost()
    }

    Component {
        id: categoriesMaker
        SubmissionCategories {
            scope: Desk.scopeOf(root)
            onChosen: (ids) => editor.categoriesChosen(ids)
        }
    }
    Component {
        id: imagePickerMaker
        FileDialog {
            id: imageDialog
            title: "选择图片"
            nameFilters: ["图片 (*.jpg *.jpeg *.png *.webp *.gif *.bmp)"]
            onAccepted: editor.imageChosen(imageDialog.selectedFile)
            onRejected: editor.imageChosen("")
        }
    }
    Component {
        id: savePickerMaker
        FileDialog {
            id: saveDialog
            title: "打印与导出"
            fileMode: FileDialog.SaveFile
            acceptLabel: "保存"
            defaultSuffix: "html"
            nameFilters: ["HTML文章 (*.html *.htm)"]
            onAccepted: editor.savePathChosen(saveDialog.selectedFile)
            onRejected: editor.savePathChosen("")
        }
    }

    // The tools and the body, made once the page is on screen.
    FirstFrame {
        id: firstFrame
        onDrawnChanged: root.work = root.work ?? workMaker.createObject(workSlot, { width: Qt.binding(() => workSlot.width) })
    }
    Component {
        id: workMaker
        EditorWorkArea {
            editor: editor
            tools: tools
            desktop: root.desktopTools
            windowHeight: root.Window.height > 0 ? root.Window.height : root.height
            windowWidth: root.Window.width > 0 ? root.Window.width : root.width
        }
    }

    EditorPageDialogs {
        id: dialogs
        editor: editor
        tools: tools
        onClosed: if (root.work) root.work.body.focusField()
    }

    Spinner {
        anchors.centerIn: parent
        visible: editor.loading
    }

    Blank {
        visible: editor.loadFailed
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 520)
        icon: "bedtime"
        title: "无法载入这篇投稿"
        text: editor.message
    }

    PageBody {
        id: page
        objectName: "editor.page"
        visible: !editor.loading && !editor.loadFailed
        anchors.fill: parent
        maxWidth: editor.focusMode ? 1800 : 1500
        storage: root.storage
        storageKey: "editor-page"

        Column {
        width: parent.width
        spacing: 16

        Heading {
            // qint64 is unknown to the 6.4 lint (it has no qlonglong); the value reads as a number.
            title: root.route.id !== 0 ? "继续你的创作" : "写下新的故事" // qmllint disable type
            subtitle: tools.subtitle
            trailing: KitButton {
                objectName: "editor.submit"
                iconName: "publish"
                text: editor.busy ? "正在处理…" : "提交到网站"
                enabled: !editor.busy
                onClicked: editor.submitPost()
            }
        }

        KitText {
            objectName: "editor.message"
            visible: editor.message !== ""
            width: parent.width
            text: editor.message
            color: Theme.error
        }
        // The settings file has no room for the draft: the body can still be kept as a file.
        KitButton {
            objectName: "editor.roomExport"
            visible: editor.roomShort
            kind: "tonal"
            iconName: "print"
            text: "打印/导出 HTML"
            onClicked: tools.run("export")
        }

        EditorPostForm {
            visible: !editor.focusMode
            width: parent.width
            editor: editor
        }

        // The card of the tools and the body.
        Surface {
            id: workCard
            objectName: "editor.workCard"
            width: parent.width
            padding: 16
            Item {
                id: workSlot
                width: parent.width
                height: root.work ? root.work.implicitHeight : Math.max(320, root.height * 0.75)
                // Until then: the shapes of the tools and of the body's box, and a spinner in it.
                Column {
                    visible: !root.work
                    width: parent.width
                    spacing: 12
                    Rectangle {
                        width: parent.width
                        height: 96
                        radius: 13
                        color: Theme.alpha(Theme.onSurface, 0.055)
                    }
                    Rectangle {
                        width: parent.width
                        height: workSlot.height - 108
                        radius: 14
                        color: "transparent"
                        border.width: 1
                        border.color: Theme.outlineVariant
                        Spinner {
                            anchors.horizontalCenter: parent.horizontalCenter
                            y: 48
                        }
                    }
                }
            }
        }

        KitText {
            width: parent.width
            role: "bodySmall"
            color: Theme.onSurfaceVariant
            text: "草稿只保存在本机。上传图片和提交投稿都会写入网站，提交前请确认内容与权限。"
        }
        }
    }
}
