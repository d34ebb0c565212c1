pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Window
import QtQuick.Templates as T
import Lyrano.App

// "资料与翻译": sources, the AI service, the draft preview and the import, over one dialog state.
Item {
    id: root
    required property AiAssistantDialogState assistant
    readonly property bool wide: width >= 840
    readonly property bool roomy: Window.width >= 640

    Component.onCompleted: assistant.startLoad()

    // The workbench's metadata tool over the sources and the draft; its facts come back here.
    SubmissionWorkbenchDialog {
        id: metadataBench
        objectName: "ai.metadataBench"
        appState: root.assistant.appState
        opener: root
        onApplied: change => root.assistant.takeMetadata(change.metadata)
    }

    // The full catalog picker; its answer replaces the proposal.
    SubmissionCategories {
        id: picker
        scope: Desk.scopeOf(root)
        onChosen: ids => root.assistant.takePickedCategories(ids)
    }

    FileDialog {
        id: proofPicker
        title: "选择自购证明图片"
        nameFilters: ["图片 (*.jpg *.jpeg *.png *.webp *.gif *.bmp)"]
        onAccepted: root.assistant.imageChosen(selectedFile)
        onRejected: root.assistant.imageChosen("")
    }
    Connections {
        target: root.assistant
        function onImagePickRequested() { proofPicker.open() }
    }

    // "官网规范辅助检查" over the preview.
    KitDialog {
        id: report
        objectName: "ai.guideReport"
        property string text
        parent: T.Overlay.overlay
        width: Math.min(640, (parent ? parent.width : 640) - 32)
        heading: "官网规范辅助检查"
        Flickable {
            width: parent.width
            height: Math.min(reportText.implicitHeight, (report.parent ? report.parent.height : 600) * 0.6)
            contentHeight: reportText.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            KitSelectableText {
                id: reportText
                width: parent.width
                text: report.text
                color: Theme.onSurface
                font.pixelSize: 14
            }
        }
        actions: [
            KitButton {
                kind: "text"
                text: "官网完整规则"
                onClicked: SharedActions.openLink(root, root.assistant.guidanceUrl, true, null)
            },
            KitButton { kind: "filled"; text: "返回编辑"; onClicked: report.close() }
        ]
    }

    Spinner {
        anchors.centerIn: parent
        visible: !root.assistant.settingsReady
    }

    Rectangle {
        id: progress
        objectName: "ai.progress"
        visible: root.assistant.busy
        width: parent.width
        height: 2
        color: Theme.alpha(Theme.brand, 0.18)
        Rectangle {
            id: runner
            width: parent.width / 4
            height: 2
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
        objectName: "ai.scroller"
        visible: root.assistant.settingsReady
        anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 4; bottom: bar.top }
        contentHeight: column.height + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        // Scrolls as little as needed for the item (inside the column) to be in view.
        function reveal(item: Item) {
            const top = column.y + item.y
            if (top < contentY) contentY = top
            else if (top + item.height > contentY + height)
                contentY = Math.min(top + item.height - height, Math.max(0, contentHeight - height))
        }
        T.ScrollBar.vertical: KitScrollBar {}

        Column {
            id: column
            x: 4
            y: 8
            width: scroller.width - 8
            spacing: 16

            GridLayout {
                width: parent.width
                columns: root.wide ? 2 : 1
                columnSpacing: 16
                rowSpacing: 16

                SourcesPanel {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 6
                    Layout.alignment: Qt.AlignTop
                    assistant: root.assistant
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 5
                    Layout.alignment: Qt.AlignTop
                    spacing: 16
                    ServicePanel { Layout.fillWidth: true; assistant: root.assistant }
                    AiPanel {
                        Layout.fillWidth: true
                        title: "投稿资料"
                        subtitle: "可选填写，未知信息保持留空"
                        iconName: "assignment"
                        tag: "02"
                        AiAssistantDetails {
                            assistant: root.assistant
                            onMetadataRequested: {
                                const opening = root.assistant.metadataOpening()
                                if (opening.tool) metadataBench.show(opening)
                            }
                            onPickerRequested: picker.show(root.assistant.pickerSelection())
                        }
                    }
                    AiNotice {
                        Layout.fillWidth: true
                        text: "原标题不翻译。需要官网标题格式时，在草稿中手动点击“套用投稿格式”。"
                    }
                }
            }

            AiNotice {
                id: statusNotice
                objectName: "ai.status"
                // A new status (a failed save, an extraction error) is brought into view: it sits
                // below the panels, where the button that caused it may not be.
                readonly property string said: root.assistant.status
                // Qt.callLater is a method; the 6.4 lint takes it for a property.
                onSaidChanged: if (said !== "") Qt.callLater(scroller.reveal, statusNotice) // qmllint disable type
                width: parent.width
                visible: root.assistant.status !== ""
                text: root.assistant.progressText !== "" ? root.assistant.status + "（" + root.assistant.progressText + "）"
                                                         : root.assistant.status
                iconName: root.assistant.running ? "hourglass_empty" : "info_outline"
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }

            PreviewPanel {
                width: parent.width
                visible: root.assistant.hasDraft
                assistant: root.assistant
            }
        }
    }

    Rectangle {
        id: bar
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 64
        color: "transparent"
        Rectangle { width: parent.width; height: 1; color: Theme.outlineVariant }
        RowLayout {
            anchors { fill: parent; leftMargin: 4; rightMargin: 4; topMargin: 1 }
            spacing: 8
            KitText {
                Layout.fillWidth: true
                visible: root.roomy
                text: root.assistant.bottomHint
                color: Theme.onSurfaceVariant
                elide: Text.ElideRight
                wrapMode: Text.NoWrap
            }
            Item { Layout.fillWidth: true; visible: !root.roomy }
            KitButton {
                objectName: "ai.cancel"
                visible: root.assistant.running
                kind: "text"
                text: "取消任务"
                onClicked: root.assistant.cancel()
            }
            KitButton {
                objectName: "ai.recover"
                visible: root.assistant.canRecover
                kind: "outlined"
                text: "恢复结果"
                onClicked: root.assistant.startGenerate(true)
            }
            KitButton {
                objectName: "ai.generate"
                kind: root.assistant.hasDraft ? "outlined" : "filled"
                iconName: "auto_awesome"
                text: root.assistant.generateLabel
                enabled: root.assistant.canGenerate
                onClicked: root.assistant.startGenerate(false)
            }
            KitButton {
                objectName: "ai.import"
                visible: root.assistant.hasDraft
                kind: "filled"
                iconName: "download_done"
                text: "导入草稿"
                enabled: !root.assistant.busy
                onClicked: root.assistant.startImport()
            }
        }
    }

    // "添加来源": links, extraction, one block per source, and the supplementary material.
    component SourcesPanel: AiPanel {
        id: panel
        required property AiAssistantDialogState assistant
        title: "添加来源"
        subtitle: "支持 Steam、DLsite、游戏官网及其他公开介绍页"
        iconName: "link"
        tag: "01"
        Column {
            spacing: 12
            KitTextArea {
                objectName: "ai.links"
                width: parent.width
                label: "作品链接"
                placeholderText: "粘贴 HTTPS 链接，每行一个"
                enabled: !panel.assistant.busy
                text: panel.assistant.links
                onTextChanged: if (text !== panel.assistant.links) panel.assistant.links = text
            }
            KitText {
                width: parent.width
                text: "最多 3 个来源；优先提取详细介绍和原图"
                role: "bodySmall"
                color: Theme.onSurfaceVariant
            }
            Flow {
                width: parent.width
                spacing: 8
                KitButton {
                    objectName: "ai.extract"
                    text: "提取介绍"
                    iconName: "travel_explore"
                    enabled: !panel.assistant.busy
                    onClicked: panel.assistant.startExtract(false)
                }
                KitButton {
                    objectName: "ai.manual"
                    kind: "outlined"
                    text: "手动粘贴"
                    iconName: "content_paste"
                    enabled: !panel.assistant.busy
                    onClicked: panel.assistant.startExtract(true)
                }
            }
            Repeater {
                model: panel.assistant.sources
                delegate: Column {
                    id: sourceBlock
                    required property var modelData
                    width: parent.width
                    spacing: 8
                    RowLayout {
                        width: parent.width
                        KitText { text: sourceBlock.modelData.header; role: "titleMedium" }
                        KitText {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignRight
                            text: sourceBlock.modelData.counts
                            role: "bodySmall"
                            color: Theme.onSurfaceVariant
                        }
                    }
                    AiInput {
                        objectName: sourceBlock.modelData.titleKey
                        width: parent.width
                        label: "原标题"
                        helper: "保持原语言；提取缺失时请手动填写"
                        enabled: !panel.assistant.busy
                        text: sourceBlock.modelData.title
                        onTextChanged: panel.assistant.setSourceTitle(sourceBlock.modelData.index, text)
                    }
                    KitTextArea {
                        objectName: sourceBlock.modelData.bodyKey
                        width: parent.width
                        label: "公开介绍"
                        readOnly: sourceBlock.modelData.readOnly
                        enabled: !panel.assistant.busy
                        text: sourceBlock.modelData.text
                        height: Math.min(Math.max(implicitHeight, 96), 180)
                        onTextChanged: if (!readOnly) panel.assistant.setSourceText(sourceBlock.modelData.index, text)
                    }
                    KitText {
                        width: parent.width
                        text: sourceBlock.modelData.textHelp
                        role: "bodySmall"
                        color: Theme.onSurfaceVariant
                    }
                    KitSelectableText {
                        width: parent.width
                        text: sourceBlock.modelData.url
                        wrapMode: TextEdit.WrapAnywhere
                        font.pixelSize: 11
                        color: Theme.onSurfaceVariant
                    }
                }
            }
            KitCheckBox {
                objectName: "ai.noTranslation"
                text: "正文无需翻译"
                enabled: !panel.assistant.busy
                checked: panel.assistant.noTranslation
                onToggled: panel.assistant.noTranslation = checked
            }
            KitText {
                width: parent.width
                text: "原文已是中文时直接带入，不消耗 AI 次数"
                role: "bodySmall"
                color: Theme.onSurfaceVariant
            }
            KitTextArea {
                objectName: "ai.material"
                width: parent.width
                label: "补充素材（可选）"
                placeholderText: "提取失败时可在此粘贴公开介绍"
                enabled: !panel.assistant.busy
                text: panel.assistant.material
                onTextChanged: if (text !== panel.assistant.material) panel.assistant.material = text
            }
            KitText {
                width: parent.width
                text: "不要填写密码、会话或私人资料"
                role: "bodySmall"
                color: Theme.onSurfaceVariant
            }
        }
    }

    // "AI 服务": the built-in service or the user's own endpoint.
    component ServicePanel: AiPanel {
        id: service
        required property AiAssistantDialogState assistant
        property bool quotaOpen: false
        title: "AI 服务"
        subtitle: "原标题保留，只翻译正文"
        iconName: "smart_toy"
        Column {
            spacing: 12
            Row {
                spacing: 8
                Chip {
                    objectName: "ai.builtin"
                    text: "内置 AI"
                    checked: !service.assistant.custom
                    enabled: !service.assistant.busy
                    onClicked: { checked = Qt.binding(() => !service.assistant.custom); service.assistant.startChooseService(false) }
                }
                Chip {
                    objectName: "ai.custom"
                    text: "自定义 AI"
                    checked: service.assistant.custom
                    enabled: !service.assistant.busy
                    onClicked: { checked = Qt.binding(() => service.assistant.custom); service.assistant.startChooseService(true) }
                }
            }
            AiNotice {
                width: parent.width
                iconName: "shield"
                text: service.assistant.serviceNotice
            }
            Column {
                width: parent.width
                spacing: 10
                visible: service.assistant.custom
                AiInput {
                    objectName: "ai.address"
                    width: parent.width
                    label: "API 地址"
                    hint: "https://你的服务/v1"
                    enabled: !service.assistant.busy
                    text: service.assistant.address
                    onTextEdited: service.assistant.address = text
                }
                AiInput {
                    objectName: "ai.key"
                    width: parent.width
                    label: "API Key"
                    helper: "服务无需密钥时可留空"
                    echoMode: TextInput.Password
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    enabled: !service.assistant.busy
                    text: service.assistant.apiKey
                    onTextEdited: service.assistant.apiKey = text
                }
                AiInput {
                    objectName: "ai.model"
                    width: parent.width
                    label: "模型名称"
                    enabled: !service.assistant.busy
                    text: service.assistant.model
                    onTextEdited: service.assistant.model = text
                }
                Flow {
                    width: parent.width
                    spacing: 8
                    KitButton {
                        objectName: "ai.save"
                        kind: "outlined"
                        text: "保存配置"
                        enabled: !service.assistant.busy
                        onClicked: service.assistant.startSaveSettings()
                    }
                    KitButton {
                        objectName: "ai.test"
                        kind: "outlined"
                        text: "测试连接"
                        enabled: !service.assistant.busy
                        onClicked: service.assistant.startTestConnection()
                    }
                }
            }
            KitButton {
                kind: "text"
                iconName: service.quotaOpen ? "expand_less" : "expand_more"
                text: "额度与隐私说明"
                onClicked: service.quotaOpen = !service.quotaOpen
            }
            KitText {
                width: parent.width
                visible: service.quotaOpen
                text: service.assistant.quotaNote
                role: "bodySmall"
                color: Theme.onSurfaceVariant
            }
        }
    }

    // "确认草稿": the title, the preview as the post will read, and the import options.
    component PreviewPanel: AiPanel {
        id: preview
        required property AiAssistantDialogState assistant
        title: "确认草稿"
        subtitle: "先检查效果，再决定导入哪些字段"
        iconName: "preview"
        tag: "03"
        Column {
            spacing: 12
            AiNotice {
                width: parent.width
                text: "原标题原样保留；正文忠实翻译，图片保持原样。导入只修改本机草稿。"
            }
            AiInput {
                objectName: "ai.draftTitle"
                width: parent.width
                label: "投稿标题"
                helper: preview.assistant.titleHelp
                enabled: !preview.assistant.busy
                text: preview.assistant.draftTitle
                onTextEdited: preview.assistant.draftTitle = text
            }
            Flow {
                width: parent.width
                spacing: 8
                KitButton {
                    objectName: "ai.titleFormat"
                    kind: "tonal"
                    iconName: "title"
                    text: "套用投稿格式"
                    enabled: !preview.assistant.busy
                    onClicked: preview.assistant.applyTitleFormat()
                }
                KitButton {
                    objectName: "ai.guideCheck"
                    kind: "outlined"
                    iconName: "fact_check"
                    text: "检查官网规范"
                    enabled: !preview.assistant.busy && preview.assistant.guidanceReady
                    onClicked: {
                        report.text = preview.assistant.guideReport()
                        report.open()
                    }
                }
            }
            Rectangle {
                objectName: "ai.draft.preview"
                width: parent.width
                height: previewColumn.height + 32
                radius: 16
                color: Theme.alpha(Theme.onSurface, 0.03)
                border.width: 1
                border.color: Theme.alpha(Theme.outlineVariant, 0.5)
                Column {
                    id: previewColumn
                    x: 16
                    y: 16
                    width: parent.width - 32
                    RichContent {
                        width: Math.min(parent.width, 760)
                        visible: preview.assistant.draftHasBlocks
                        html: preview.visible && preview.assistant.draftHasBlocks ? preview.assistant.previewHtml : ""
                        autoPreview: true
                        sourceUrl: ""
                        fontSize: 14
                        maxImageHeight: 320
                        maxWidth: 760
                    }
                    KitSelectableText {
                        width: parent.width
                        visible: !preview.assistant.draftHasBlocks
                        text: preview.assistant.draftSummary
                        color: Theme.onSurface
                    }
                }
            }
            KitText { text: "导入选项"; role: "titleMedium" }
            Flow {
                width: parent.width
                spacing: 8
                Chip {
                    objectName: "ai.replaceTitle"
                    filter: true
                    text: "替换标题"
                    enabled: !preview.assistant.busy
                    checked: preview.assistant.replaceTitle
                    onToggled: preview.assistant.replaceTitle = checked
                }
                Chip {
                    objectName: "ai.importBody"
                    filter: true
                    text: "导入正文"
                    enabled: !preview.assistant.busy
                    checked: preview.assistant.importBody
                    onToggled: preview.assistant.importBody = checked
                }
                Chip {
                    objectName: "ai.replaceCover"
                    filter: true
                    text: "使用来源封面"
                    enabled: !preview.assistant.busy
                    checked: preview.assistant.replaceCover
                    onToggled: preview.assistant.replaceCover = checked
                }
                Chip {
                    objectName: "ai.appendBody"
                    filter: true
                    text: "追加到正文"
                    enabled: !preview.assistant.busy
                    checked: preview.assistant.appendBody
                    onToggled: preview.assistant.appendBody = checked
                }
            }
            KitCheckBox {
                objectName: "ai.useCategories"
                text: "使用已确认分类"
                enabled: !preview.assistant.busy
                checked: preview.assistant.useCategories
                onToggled: {
                    preview.assistant.setUseCategories(checked)
                    checked = Qt.binding(() => preview.assistant.useCategories)
                }
            }
            KitText {
                width: parent.width
                text: preview.assistant.useCategoriesLine
                role: "bodySmall"
                color: Theme.onSurfaceVariant
            }
        }
    }
}
