pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Lyrano.App

// The panel of the current tool: its fields and buttons. Everything is disabled while a step runs.
AiPanel {
    id: panel
    required property SubmissionWorkbenchState bench
    readonly property bool idle: !bench.busy
    property bool sourcesOpen: false
    property bool serviceOpen: false
    objectName: "workbench.panel"
    title: bench.taskLabel
    subtitle: bench.taskSubtitle
    iconName: bench.taskIcon

    Column {
        spacing: 12

        // "habits"
        Column {
            visible: panel.bench.task === "habits"
            width: parent.width
            spacing: 6
            KitText { objectName: "workbench.fontLabel"; text: "正文字号 " + panel.bench.font + " px"; role: "titleSmall" }
            KitSlider {
                objectName: "workbench.font"
                width: Math.min(parent.width, 420)
                from: 13
                to: 24
                stepSize: 1
                snapMode: KitSlider.SnapAlways
                enabled: panel.idle
                value: panel.bench.font
                onMoved: panel.bench.font = Math.round(value)
            }
            KitText {
                text: "段落行高 " + panel.bench.lineHeight.toFixed(1)
                role: "titleSmall"
            }
            KitSlider {
                objectName: "workbench.lineHeight"
                width: Math.min(parent.width, 420)
                from: 1.4
                to: 2.4
                stepSize: 0.1
                snapMode: KitSlider.SnapAlways
                enabled: panel.idle
                value: panel.bench.lineHeight
                onMoved: panel.bench.lineHeight = value
            }
            KitSwitch {
                objectName: "workbench.compact"
                text: "紧凑段间距"
                enabled: panel.idle
                stored: panel.bench.compact
                onToggled: panel.bench.compact = checked
            }
            Flow {
                width: parent.width
                spacing: 8
                topPadding: 6
                KitButton {
                    objectName: "workbench.saveHabits"
                    text: "保存习惯"
                    iconName: "save"
                    enabled: panel.idle
                    onClicked: panel.bench.startSaveHabits()
                }
                KitButton {
                    objectName: "workbench.previewHabits"
                    kind: "outlined"
                    text: "预览应用到正文"
                    enabled: panel.idle
                    onClicked: panel.bench.previewHabits()
                }
                KitButton {
                    objectName: "workbench.restoreHabits"
                    kind: "text"
                    text: "恢复默认"
                    enabled: panel.idle
                    onClicked: panel.bench.startRestoreHabits()
                }
            }
        }

        // "download"
        Column {
            visible: panel.bench.task === "download"
            width: parent.width
            spacing: 10
            KitTextArea {
                objectName: "workbench.shareText"
                width: parent.width
                label: "分享信息"
                placeholderText: "粘贴网盘链接、提取码和解压密码"
                enabled: panel.idle
                text: panel.bench.shareText
                height: Math.min(Math.max(implicitHeight, 4 * 22 + 42), 9 * 22 + 42)
                onTextChanged: if (text !== panel.bench.shareText) panel.bench.shareText = text
            }
            KitButton {
                objectName: "workbench.makeDownloads"
                text: "本机拆分并预览"
                iconName: "call_split"
                enabled: panel.idle
                onClicked: panel.bench.startDownloads()
            }
        }

        // "duplicates"
        Column {
            visible: panel.bench.task === "duplicates"
            width: parent.width
            spacing: 6
            KitTextArea {
                objectName: "workbench.duplicateQuery"
                width: parent.width
                label: "作品名 / RJ 号"
                placeholderText: "例如：RJ01699082 或作品原名，每行一个"
                maximumLength: 600
                enabled: panel.idle
                text: panel.bench.duplicateQuery
                height: Math.min(Math.max(implicitHeight, 2 * 22 + 54), 4 * 22 + 54)
                onTextChanged: if (text !== panel.bench.duplicateQuery) panel.bench.duplicateQuery = text
            }
            KitText {
                width: parent.width
                text: "自动带入标题和来源编号，可在这里修改。最多 4 项，仅用于检索，不会修改投稿标题。"
                role: "bodySmall"
                color: Theme.onSurfaceVariant
            }
            KitButton {
                objectName: "workbench.findDuplicates"
                text: "检索官网投稿"
                iconName: "search"
                enabled: panel.idle
                onClicked: panel.bench.startDuplicates()
            }
        }

        AiNotice {
            objectName: "workbench.selectionNotice"
            width: parent.width
            visible: panel.bench.selectionNotice !== ""
            text: panel.bench.selectionNotice
            iconName: "text_fields"
        }

        KitTextArea {
            objectName: "workbench.instruction"
            visible: panel.bench.takesInstruction
            width: parent.width
            label: panel.bench.instructionLabel
            placeholderText: panel.bench.instructionHint
            maximumLength: 1000
            enabled: panel.idle
            text: panel.bench.instruction
            height: Math.min(Math.max(implicitHeight, 2 * 22 + 54), 6 * 22 + 54)
            onTextChanged: if (text !== panel.bench.instruction) panel.bench.instruction = text
        }

        // The sources the AI and the local checks read, with room for pasted text.
        Column {
            visible: panel.bench.takesSources
            width: parent.width
            spacing: 8
            FoldRow {
                objectName: "workbench.sourcesFold"
                title: panel.bench.sourcesTitle
                subtitle: "可补充原文，未知事实留空"
                open: panel.sourcesOpen
                onToggled: panel.sourcesOpen = !panel.sourcesOpen
            }
            KitTextArea {
                objectName: "workbench.extraSource"
                visible: panel.sourcesOpen
                width: parent.width
                label: "补充来源原文"
                enabled: panel.idle
                text: panel.bench.extraSource
                height: Math.min(Math.max(implicitHeight, 3 * 22 + 42), 8 * 22 + 42)
                onTextChanged: if (text !== panel.bench.extraSource) panel.bench.extraSource = text
            }
            KitText {
                visible: panel.sourcesOpen
                width: parent.width
                text: "仅粘贴公开作品资料，不填写密码、订单或会话"
                role: "bodySmall"
                color: Theme.onSurfaceVariant
            }
        }

        KitButton {
            objectName: "workbench.localCheck"
            visible: panel.bench.task === "preflight"
            kind: "outlined"
            text: "本机规范检查 · 免费"
            iconName: "rule"
            enabled: panel.idle
            onClicked: panel.bench.startLocalCheck()
        }
        KitButton {
            objectName: "workbench.localMetadata"
            visible: panel.bench.task === "metadata"
            kind: "outlined"
            text: "提取明确字段 · 免费"
            iconName: "list_alt"
            enabled: panel.idle
            onClicked: panel.bench.startLocalMetadata()
        }
        KitButton {
            objectName: "workbench.proofreadChecks"
            visible: panel.bench.task === "proofread"
            kind: "outlined"
            text: "本机数字与图片检查"
            iconName: "pin"
            enabled: panel.idle
            onClicked: panel.bench.proofreadChecks()
        }

        // The AI service and the AI button.
        Column {
            visible: panel.bench.aiTool
            width: parent.width
            spacing: 10
            FoldRow {
                objectName: "workbench.serviceFold"
                title: panel.bench.serviceTitle
                open: panel.serviceOpen
                onToggled: panel.serviceOpen = !panel.serviceOpen
            }
            Column {
                visible: panel.serviceOpen
                width: parent.width
                spacing: 10
                KitSwitch {
                    objectName: "workbench.custom"
                    text: "使用自定义 AI"
                    enabled: panel.idle
                    stored: panel.bench.custom
                    onToggled: panel.bench.custom = checked
                }
                KitText {
                    width: parent.width
                    text: "沿用投稿助手的模型配置，密钥本机加密保存"
                    role: "bodySmall"
                    color: Theme.onSurfaceVariant
                }
                AiInput {
                    objectName: "workbench.address"
                    visible: panel.bench.custom
                    width: parent.width
                    label: "API 地址"
                    hint: "https://你的服务/v1"
                    enabled: panel.idle
                    text: panel.bench.aiAddress
                    onTextEdited: panel.bench.aiAddress = text
                }
                AiInput {
                    objectName: "workbench.key"
                    visible: panel.bench.custom
                    width: parent.width
                    label: "API Key"
                    echoMode: TextInput.Password
                    passwordCharacter: "•"
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    enabled: panel.idle
                    text: panel.bench.aiKey
                    onTextEdited: panel.bench.aiKey = text
                }
                AiInput {
                    objectName: "workbench.model"
                    visible: panel.bench.custom
                    width: parent.width
                    label: "模型名称"
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    enabled: panel.idle
                    text: panel.bench.aiModel
                    onTextEdited: panel.bench.aiModel = text
                }
                AiNotice {
                    visible: !panel.bench.custom
                    width: parent.width
                    iconName: "shield"
                    text: "工具调用与翻译共用个人每天 3 次、全体每天 16 个处理单位；失败不自动重试。本机检查、检索和拆分不消耗 AI 次数。"
                }
            }
            KitButton {
                objectName: "workbench.runAi"
                kind: "filled"
                iconName: "auto_awesome"
                text: panel.bench.aiButtonLabel
                enabled: panel.bench.canRunAi
                onClicked: panel.bench.startAi()
            }
        }
    }

    // A fold-out heading: title, optional subtitle and the chevron.
    component FoldRow: Rectangle {
        id: fold
        property string title
        property string subtitle
        property bool open: false
        signal toggled()
        width: parent ? parent.width : 300
        height: foldRow.implicitHeight + 20
        radius: 12
        color: foldHover.hovered ? Theme.alpha(Theme.brand, 0.08) : Theme.alpha(Theme.brand, 0.04)
        Accessible.role: Accessible.Button
        Accessible.name: title
        HoverHandler { id: foldHover }
        TapHandler { onTapped: fold.toggled() }
        RowLayout {
            id: foldRow
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 14; rightMargin: 10 }
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                KitText { Layout.fillWidth: true; text: fold.title; role: "titleSmall" }
                KitText {
                    Layout.fillWidth: true
                    visible: fold.subtitle !== ""
                    text: fold.subtitle
                    role: "bodySmall"
                    color: Theme.onSurfaceVariant
                }
            }
            Icon { name: fold.open ? "expand_less" : "expand_more"; size: 20; color: Theme.onSurfaceVariant }
        }
    }
}
