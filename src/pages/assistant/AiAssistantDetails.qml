pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Lyrano.App

// "投稿资料": the work kind, the categories, the confirmed work facts, author, date and traits, the
// purchase proof and the AI-images flag. Nothing here spends an AI use but "AI 自动分类".
Column {
    id: details
    required property AiAssistantDialogState assistant
    property bool expanded: false
    // The dialogs this panel opens, owned by the assistant's view.
    signal metadataRequested()
    signal pickerRequested()
    spacing: 10

    KitText {
        width: parent.width
        visible: !details.assistant.guidanceReady
        text: "规范模块暂不可用，请对照官网须知核对。"
        color: Theme.onSurfaceVariant
    }

    T.AbstractButton {
        id: toggle
        objectName: "ai.guide.toggle"
        visible: details.assistant.guidanceReady
        width: parent.width
        implicitHeight: 64
        focusPolicy: Qt.StrongFocus
        onClicked: details.expanded = !details.expanded
        background: Rectangle {
            radius: 12
            color: toggle.hovered ? Theme.alpha(Theme.primary, 0.08) : Theme.alpha(Theme.primary, 0.04)
            FocusRing { shown: toggle.visualFocus }
        }
        contentItem: RowLayout {
            spacing: 10
            Icon { Layout.leftMargin: 12; name: "rule"; size: 20; color: Theme.primary }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                KitText { Layout.fillWidth: true; text: "官网规范 · 标题与分类辅助"; role: "titleSmall" }
                KitText {
                    Layout.fillWidth: true
                    text: "展开确认分类与已知信息 · 不消耗AI次数"
                    role: "bodySmall"
                    color: Theme.onSurfaceVariant
                }
            }
            Icon {
                Layout.rightMargin: 12
                name: details.expanded ? "expand_less" : "expand_more"
                size: 22
                color: Theme.onSurfaceVariant
            }
        }
    }

    Column {
        width: parent.width
        visible: details.assistant.guidanceReady && details.expanded
        spacing: 10

        KitComboBox {
            objectName: "guide.kind." + details.assistant.kind
            width: parent.width
            label: "作品类型"
            model: details.assistant.kindLabels
            currentIndex: details.assistant.kindIndex
            enabled: !details.assistant.busy
            onActivated: (index) => details.assistant.chooseKindAt(index)
        }

        KitText { text: "投稿分类"; role: "titleSmall" }
        Flow {
            width: parent.width
            spacing: 8
            KitButton {
                objectName: "ai.categories.auto"
                kind: "tonal"
                iconName: "auto_awesome"
                text: "AI 自动分类"
                enabled: !details.assistant.busy
                onClicked: details.assistant.startAutoClassify()
            }
            KitButton {
                objectName: "ai.categories.full"
                kind: "outlined"
                iconName: "account_tree"
                text: details.assistant.pickerLabel
                enabled: !details.assistant.busy
                onClicked: details.pickerRequested()
            }
        }
        KitText {
            width: parent.width
            text: details.assistant.classifyHint
            role: "bodySmall"
            color: Theme.onSurfaceVariant
        }
        KitText {
            objectName: "ai.categories.note"
            width: parent.width
            visible: text !== ""
            text: details.assistant.categoryNote
            color: Theme.onSurfaceVariant
        }
        KitText {
            objectName: "ai.categories.label"
            width: parent.width
            visible: text !== ""
            text: details.assistant.categoryLabel
            color: Theme.primary
        }

        KitButton {
            objectName: "ai.organizeMetadata"
            kind: "outlined"
            iconName: "dataset"
            text: "自动整理作品资料"
            enabled: !details.assistant.busy
            onClicked: details.metadataRequested()
        }
        Repeater {
            model: details.assistant.factLines
            delegate: KitText {
                required property string modelData
                width: details.width
                text: modelData
            }
        }
        Repeater {
            model: details.assistant.profileTips
            delegate: KitText {
                required property string modelData
                width: details.width
                text: modelData
                role: "bodySmall"
                color: Theme.onSurfaceVariant
            }
        }

        AiInput {
            objectName: "ai.author"
            width: parent.width
            label: "作者 / 开发商 / 社团"
            helper: "仅填写来源中已确认的信息"
            maximumLength: 200
            enabled: !details.assistant.busy
            text: details.assistant.author
            onTextEdited: details.assistant.author = text
        }
        AiInput {
            objectName: "ai.releaseDate"
            width: parent.width
            label: "发行日期"
            helper: "未知可留空；不是上传日期"
            maximumLength: 40
            enabled: !details.assistant.busy
            text: details.assistant.releaseDate
            onTextEdited: details.assistant.releaseDate = text
        }
        AiInput {
            objectName: "ai.traits"
            width: parent.width
            label: "版本、平台与格式"
            helper: "多个属性用逗号分隔"
            maximumLength: 500
            enabled: !details.assistant.busy
            text: details.assistant.traits
            onTextEdited: details.assistant.traits = text
        }

        KitCheckBox {
            objectName: "ai.selfPurchased"
            text: "自购资源"
            enabled: !details.assistant.busy
            checked: details.assistant.selfPurchased
            onToggled: details.assistant.selfPurchased = checked
        }
        KitText {
            width: parent.width
            text: "仅本人购买时勾选；非自购不需要证明"
            role: "bodySmall"
            color: Theme.onSurfaceVariant
        }
        Column {
            width: parent.width
            visible: details.assistant.selfPurchased
            spacing: 8
            AiNotice {
                width: parent.width
                iconName: "shield"
                text: "请上传一张自购证明，先遮盖邮箱、订单号等私人信息。图片上传官网图床，导入后会随正文公开，不会交给 AI。"
            }
            CachedImage {
                id: proofImage
                objectName: "ai.proofImage"
                visible: details.assistant.proofUrl !== "" && status !== CachedImage.Error
                width: parent.width
                height: 180
                url: details.assistant.proofUrl
                fit: "contain"
            }
            AiNotice {
                width: parent.width
                visible: details.assistant.proofUrl !== "" && proofImage.status === CachedImage.Error
                text: "证明已上传，图片暂未加载"
            }
            Flow {
                width: parent.width
                spacing: 8
                KitButton {
                    objectName: "ai.uploadProof"
                    kind: "outlined"
                    iconName: "upload"
                    text: details.assistant.proofUrl !== "" ? "更换证明图片" : "上传自购证明"
                    enabled: !details.assistant.busy
                    onClicked: details.assistant.startUploadProof()
                }
                KitButton {
                    objectName: "ai.removeProof"
                    visible: details.assistant.proofUrl !== ""
                    kind: "text"
                    text: "移除证明"
                    enabled: !details.assistant.busy
                    onClicked: details.assistant.removeProof()
                }
            }
        }

        KitCheckBox {
            objectName: "ai.aiImages"
            text: "资源为 AI 生成图片"
            enabled: !details.assistant.busy
            checked: details.assistant.aiImages
            onToggled: details.assistant.aiImages = checked
        }
        KitText {
            width: parent.width
            text: "仅限资源本身；使用AI写稿不需要勾选"
            role: "bodySmall"
            color: Theme.onSurfaceVariant
        }
        KitButton {
            objectName: "ai.guideRules"
            kind: "text"
            iconName: "open_in_new"
            text: "官网投稿须知"
            onClicked: SharedActions.openLink(details, details.assistant.guidanceUrl, true, null)
        }
    }
}
