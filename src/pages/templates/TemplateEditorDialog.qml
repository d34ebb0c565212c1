pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The template editor: every control edits TemplateEditorState; "保存模板" closes only once the
// state has built a valid template.
KitDialog {
    id: dialog
    property TemplateEditorState form
    property bool accepted: false
    signal finished(bool yes)

    objectName: "templates.editor"
    heading: form ? form.heading : ""
    width: Math.min(parent ? parent.width - 32 : 650, 650)
    closePolicy: T.Popup.CloseOnEscape

    Flickable {
        id: scroller
        width: parent.width
        height: Math.min(content.height, Math.max(160, (dialog.parent ? dialog.parent.height - 48 : content.height + 200)
                                                     - dialog.topPadding - dialog.bottomPadding - 120))
        contentHeight: content.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: KitScrollBar {}

        Column {
            id: content
            width: scroller.width - 10
            spacing: 12

            KitTextField {
                objectName: "editor.name"
                width: parent.width
                label: "模板名称"
                text: dialog.form.name
                onTextChanged: if (text !== dialog.form.name) dialog.form.name = text
            }
            KitComboBox {
                objectName: "editor.kind"
                width: parent.width
                label: "作品类型"
                model: dialog.form.kindLabels
                currentIndex: dialog.form.kindIndex
                onActivated: (index) => dialog.form.kindIndex = index
            }
            Column {
                width: parent.width
                spacing: 4
                KitTextField {
                    objectName: "editor.titleFormat"
                    width: parent.width
                    label: "标题格式"
                    text: dialog.form.titleFormat
                    onTextChanged: if (text !== dialog.form.titleFormat) dialog.form.titleFormat = text
                }
                KitText {
                    x: 18
                    text: "{title} 为原标题，{rj} 为来源中的 RJ 编号"
                    role: "bodySmall"
                    color: Theme.onSurfaceVariant
                }
            }

            KitText { text: "必填资料"; role: "titleMedium" }
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: dialog.form.fields
                    delegate: Chip {
                        required property var modelData
                        objectName: "editor.field." + modelData.key
                        filter: true
                        text: modelData.label
                        checked: modelData.selected
                        onClicked: dialog.form.toggleField(modelData.key)
                    }
                }
            }
            KitSwitch {
                objectName: "editor.proof"
                text: "自购时必须提供证明"
                stored: dialog.form.proof
                onToggled: dialog.form.proof = checked
            }

            KitText { text: "正文顺序"; role: "titleMedium" }
            Column {
                width: parent.width
                spacing: 4
                Repeater {
                    id: sectionRows
                    model: dialog.form.sections
                    delegate: Rectangle {
                        id: sectionRow
                        required property var modelData
                        required property int index
                        width: parent ? parent.width : 0
                        height: 48
                        radius: 12
                        color: Theme.surfaceContainer
                        Icon {
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            name: "drag_indicator"
                        }
                        KitText {
                            x: 44
                            anchors.verticalCenter: parent.verticalCenter
                            text: sectionRow.modelData.label
                            wrapMode: Text.NoWrap
                        }
                        Row {
                            anchors.right: parent.right
                            anchors.rightMargin: 4
                            anchors.verticalCenter: parent.verticalCenter
                            KitButton {
                                objectName: "editor.up." + sectionRow.index
                                kind: "text"
                                text: "上移"
                                enabled: sectionRow.index > 0
                                onClicked: dialog.form.moveSection(sectionRow.index, -1)
                            }
                            KitButton {
                                objectName: "editor.down." + sectionRow.index
                                kind: "text"
                                text: "下移"
                                enabled: sectionRow.index < sectionRows.count - 1
                                onClicked: dialog.form.moveSection(sectionRow.index, 1)
                            }
                        }
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 4
                KitTextField {
                    objectName: "editor.aliases"
                    width: parent.width
                    label: "别名与关键词"
                    text: dialog.form.aliases
                    onTextChanged: if (text !== dialog.form.aliases) dialog.form.aliases = text
                }
                KitText {
                    x: 18
                    text: "不选模板时可根据这些词找到模板"
                    role: "bodySmall"
                    color: Theme.onSurfaceVariant
                }
            }
            KitTextArea {
                objectName: "editor.notes"
                width: parent.width
                height: Math.max(implicitHeight, 110)
                label: "规则说明与个人偏好"
                counted: false
                text: dialog.form.notes
                onTextChanged: if (text !== dialog.form.notes) dialog.form.notes = text
            }
            KitText {
                visible: dialog.form.sourceLine !== ""
                width: parent.width
                text: dialog.form.sourceLine
                role: "bodySmall"
                color: Theme.onSurfaceVariant
                wrapMode: Text.WrapAnywhere
            }
        }
    }

    actions: [
        KitButton {
            objectName: "editor.cancel"
            kind: "text"
            text: "取消"
            onClicked: dialog.close()
        },
        KitButton {
            objectName: "editor.save"
            kind: "filled"
            text: "保存模板"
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
