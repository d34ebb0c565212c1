import QtQuick
import Lyrano.App

// "动态模板 · AI 设置": the built-in AI or the user's own endpoint; "保存" closes once the form
// accepts what was entered.
KitDialog {
    id: dialog
    property TemplateAiSettingsForm form
    property bool accepted: false
    signal finished(bool yes)

    objectName: "templates.aiSettings"
    heading: "动态模板 · AI 设置"
    width: Math.min(parent ? parent.width - 32 : 480, 480)

    Flickable {
        id: scroller
        width: parent.width
        height: Math.min(content.height, Math.max(160, (dialog.parent ? dialog.parent.height - 48 : content.height + 200)
                                                     - dialog.topPadding - dialog.bottomPadding - 120))
        contentHeight: content.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            width: scroller.width
            spacing: 12
            Item {
                width: parent.width
                height: 52
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - customSwitch.width - 12
                    KitText { text: "使用自定义模型"; role: "labelLarge" }
                    KitText {
                        width: parent.width
                        text: "与现有 AI 投稿助手共用模型配置"
                        role: "bodySmall"
                        color: Theme.onSurfaceVariant
                    }
                }
                KitSwitch {
                    id: customSwitch
                    objectName: "aiSettings.custom"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    stored: dialog.form.custom
                    onToggled: dialog.form.custom = checked
                }
            }
            KitTextField {
                objectName: "aiSettings.address"
                visible: dialog.form.custom
                width: parent.width
                label: "HTTPS API 地址"
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                text: dialog.form.address
                onTextChanged: if (text !== dialog.form.address) dialog.form.address = text
            }
            KitTextField {
                objectName: "aiSettings.model"
                visible: dialog.form.custom
                width: parent.width
                label: "模型名称"
                inputMethodHints: Qt.ImhNoAutoUppercase
                text: dialog.form.model
                onTextChanged: if (text !== dialog.form.model) dialog.form.model = text
            }
            KitTextField {
                objectName: "aiSettings.key"
                visible: dialog.form.custom
                width: parent.width
                label: "API Key"
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                text: dialog.form.key
                onTextChanged: if (text !== dialog.form.key) dialog.form.key = text
            }
            KitText {
                visible: !dialog.form.custom
                width: parent.width
                text: "使用内置 AI 的每日共享额度。网页提取、缺项检查和原文排版在本机完成，不消耗 AI 次数。"
                color: Theme.onSurfaceVariant
            }
        }
    }

    actions: [
        KitButton {
            kind: "text"
            text: "取消"
            onClicked: dialog.close()
        },
        KitButton {
            objectName: "aiSettings.save"
            kind: "filled"
            text: "保存"
            onClicked: {
                if (dialog.form.accept()) {
                    dialog.accepted = true
                    dialog.close()
                } else {
                    SharedActions.message(dialog.contentItem, dialog.form.failure())
                }
            }
        }
    ]
    onClosed: finished(accepted)
}
