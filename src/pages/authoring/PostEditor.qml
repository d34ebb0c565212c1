pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Templates as T
import Lyrano.App

// The post editor: the form above, the body's HTML source beside its live preview, and the
// actions (save, export, pictures, submit). Everything it decides lives in PostEditorState.
Item {
    id: root
    property AppState appState
    property deskRoute route
    property var storage
    readonly property alias editor: editor
    readonly property bool wide: width >= 960

    PostEditorState {
        id: editor
        appState: root.appState
        route: root.route
        context: root
        onImagePickRequested: imagePicker.open()
        onSavePathRequested: (name) => {
            savePicker.selectedFile = savePicker.currentFolder + "/" + name
            savePicker.open()
        }
        onSelectionRequested: (start, end) => body.select(start, end)
        onChanged: if (body.text !== editor.content) body.text = editor.content
    }

    FileDialog {
        id: imagePicker
        title: "选择图片"
        nameFilters: ["图片 (*.jpg *.jpeg *.png *.webp *.gif *.bmp)"]
        onAccepted: editor.imageChosen(selectedFile)
        onRejected: editor.imageChosen("")
    }
    FileDialog {
        id: savePicker
        title: "打印与导出"
        fileMode: FileDialog.SaveFile
        defaultSuffix: "html"
        nameFilters: ["HTML文章 (*.html *.htm)"]
        onAccepted: editor.savePathChosen(selectedFile)
        onRejected: editor.savePathChosen("")
    }

    KitDialog {
        id: exportDialog
        objectName: "editor.exportDialog"
        parent: T.Overlay.overlay
        heading: "打印与导出"
        KitText {
            width: parent.width
            text: "将当前标题和正文保存为 HTML 文件。选择“保存并打开”会用系统浏览器打开文件，再按 ⌘+P 打印或另存为 PDF。"
        }
        actions: [
            KitButton { kind: "text"; text: "取消"; onClicked: exportDialog.close() },
            KitButton {
                kind: "text"
                text: "只保存 HTML"
                onClicked: { exportDialog.close(); editor.exportPrintable(false) }
            },
            KitButton {
                kind: "text"
                text: "保存并打开"
                onClicked: { exportDialog.close(); editor.exportPrintable(true) }
            }
        ]
    }

    Spinner {
        anchors.centerIn: parent
        visible: editor.loading
    }

    Blank {
        visible: editor.loadFailed
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 520)
        icon: "error"
        title: "无法打开这篇投稿"
        text: editor.message
    }

    Flickable {
        id: page
        objectName: "editor.page"
        visible: !editor.loading && !editor.loadFailed
        anchors.fill: parent
        contentWidth: width
        contentHeight: form.implicitHeight + form.y * 2
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: T.ScrollBar {
            policy: T.ScrollBar.AsNeeded
            padding: 2
            contentItem: Rectangle { implicitWidth: 6; radius: 3; color: Theme.scrollbarThumb }
        }

        ColumnLayout {
            id: form
            readonly property real inset: root.width < Theme.narrowWidth ? 16 : 32
            x: (page.width - width) / 2
            y: inset
            width: Math.min(root.wide ? 1400 : 1000, page.width - inset * 2)
            spacing: 14
            enabled: !editor.busy

            Rectangle {
                visible: editor.message !== ""
                Layout.fillWidth: true
                implicitHeight: notice.implicitHeight + 20
                radius: 12
                color: Theme.alpha(Theme.error, 0.1)
                KitText {
                    id: notice
                    objectName: "editor.message"
                    x: 14
                    y: 10
                    width: parent.width - 28
                    text: editor.message
                    color: Theme.error
                }
            }

            Flow {
                Layout.fillWidth: true
                spacing: 8
                KitButton {
                    objectName: "editor.mode"
                    kind: "tonal"
                    iconName: editor.htmlMode ? "visibility" : "code"
                    text: editor.htmlMode ? "退出 HTML 源码" : "HTML 源码"
                    onClicked: editor.htmlMode = !editor.htmlMode
                }
                KitButton {
                    kind: "tonal"
                    iconName: editor.focusMode ? "unfold_more" : "center_focus_strong"
                    text: editor.focusMode ? "显示表单" : "专注编辑"
                    onClicked: editor.focusMode = !editor.focusMode
                }
                KitButton {
                    objectName: "editor.image"
                    kind: "tonal"
                    iconName: "image"
                    text: "插入图片"
                    onClicked: editor.uploadImage(false)
                }
                IconButton {
                    iconName: "text_decrease"
                    tip: "缩小字号"
                    onClicked: editor.zoom(-1)
                }
                IconButton {
                    iconName: "text_increase"
                    tip: "放大字号"
                    onClicked: editor.zoom(1)
                }
                KitButton {
                    kind: "tonal"
                    iconName: editor.livePreview ? "visibility_off" : "preview"
                    text: editor.livePreview ? "隐藏预览" : "实时预览"
                    onClicked: editor.livePreview = !editor.livePreview
                }
                KitButton {
                    objectName: "editor.export"
                    kind: "outlined"
                    iconName: "print"
                    text: "打印与导出"
                    onClicked: exportDialog.open()
                }
                KitButton {
                    objectName: "editor.save"
                    kind: "outlined"
                    iconName: "save"
                    text: "保存草稿"
                    onClicked: editor.save()
                }
                KitButton {
                    objectName: "editor.submit"
                    iconName: "send"
                    text: "提交投稿"
                    busy: editor.busy
                    onClicked: editor.submitPost()
                }
            }

            GridLayout {
                visible: !editor.focusMode
                Layout.fillWidth: true
                columns: root.width < Theme.narrowWidth ? 1 : 2
                columnSpacing: 12
                rowSpacing: 12
                KitTextField {
                    objectName: "editor.title"
                    Layout.fillWidth: true
                    Layout.columnSpan: parent.columns
                    label: "标题"
                    text: editor.title
                    onTextEdited: editor.title = text
                }
                KitTextField {
                    objectName: "editor.thumb"
                    Layout.fillWidth: true
                    label: "封面图片地址（HTTPS）"
                    text: editor.thumb
                    onTextEdited: editor.thumb = text
                }
                KitButton {
                    kind: "outlined"
                    iconName: "add_photo_alternate"
                    text: "上传封面"
                    onClicked: editor.uploadImage(true)
                }
                KitTextField {
                    objectName: "editor.tags"
                    Layout.fillWidth: true
                    label: "标签（用逗号分隔）"
                    text: editor.tagText
                    onTextEdited: editor.tagText = text
                }
                KitComboBox {
                    id: statusBox
                    objectName: "editor.status"
                    Layout.fillWidth: true
                    label: "发布状态"
                    model: editor.statusChoices.map((choice) => choice.label)
                    currentIndex: editor.statusChoices.findIndex((choice) => choice.key === editor.status)
                    onActivated: (index) => editor.status = editor.statusChoices[index].key
                }
                KitTextField {
                    objectName: "editor.schedule"
                    visible: editor.status === "future"
                    Layout.fillWidth: true
                    Layout.columnSpan: parent.columns
                    label: "定时发布（上海时间 YYYY-MM-DD HH:mm:ss）"
                    text: editor.schedule
                    onTextEdited: editor.schedule = text
                }
            }

            GridLayout {
                Layout.fillWidth: true
                columns: root.wide && editor.livePreview ? 2 : 1
                columnSpacing: 16
                rowSpacing: 16
                KitTextArea {
                    id: body
                    objectName: "editor.body"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    Layout.minimumHeight: 420
                    label: editor.htmlMode ? "正文（HTML 源码）" : "正文"
                    placeholderText: "在这里写正文，支持 HTML"
                    font.pixelSize: editor.fontSize
                    Component.onCompleted: text = editor.content
                    onTextChanged: if (text !== editor.content) editor.content = text
                    onSelectionStartChanged: editor.setSelection(selectionStart, selectionEnd)
                    onSelectionEndChanged: editor.setSelection(selectionStart, selectionEnd)
                    onCursorPositionChanged: editor.setSelection(selectionStart, selectionEnd)
                    background: Rectangle { radius: 16; color: Theme.surfaceContainerHigh }
                }
                Card {
                    visible: editor.livePreview
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    Layout.minimumHeight: 420
                    implicitHeight: preview.implicitHeight + padding * 2
                    KitText {
                        visible: editor.previewHtml === ""
                        width: parent.width
                        text: "预览会显示在这里"
                        color: Theme.onSurfaceVariant
                    }
                    RichContent {
                        id: preview
                        width: parent.width
                        html: editor.previewHtml
                        autoPreview: false
                    }
                }
            }
        }
    }
}
