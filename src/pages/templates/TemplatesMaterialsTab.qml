pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Lyrano.App

// Tab 资料: every piece of the task's material as a form. Typing writes to the task at once (no
// rebuild); the other actions go to the page state, which saves and rebuilds.
Flickable {
    id: tab
    required property DynamicTemplatesPageState pageState
    readonly property var view: pageState.materials
    readonly property bool busy: pageState.busy
    readonly property bool full: view.fullBody === true

    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 24
    boundsBehavior: Flickable.StopAtBounds

    KitText {
        visible: !tab.pageState.hasTask
        anchors.centerIn: parent
        text: "先选择模板创建投稿任务"
        color: Theme.onSurfaceVariant
    }

    // One text field of the task.
    component Field: Column {
        id: field
        required property string key
        property string label
        property int lines: 1
        property string note
        readonly property bool locked: tab.view.locked ? tab.view.locked[key] === true : false
        width: parent ? parent.width : 0
        spacing: 4
        KitTextField {
            visible: field.lines === 1
            objectName: "templates.field." + field.key
            width: parent.width
            label: field.label
            enabled: !tab.busy && !field.locked
            text: tab.view[field.key] || ""
            onTextEdited: tab.pageState.editField(field.key, text)
            onAccepted: tab.pageState.rebuild()
        }
        KitTextArea {
            visible: field.lines > 1
            objectName: "templates.area." + field.key
            width: parent.width
            height: Math.min(Math.max(implicitHeight, 24 * field.lines + 32), 24 * field.lines + 48)
            label: field.label
            counted: false
            enabled: !tab.busy && !field.locked
            text: tab.view[field.key] || ""
            onTextChanged: if (activeFocus && text !== (tab.view[field.key] || "")) tab.pageState.editField(field.key, text)
        }
        KitText {
            visible: field.locked || field.note !== ""
            width: parent.width
            text: field.locked ? "已保留完整正文，请通过对话或原编辑器修改" : field.note
            role: "bodySmall"
            color: Theme.onSurfaceVariant
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }

    Column {
        id: column
        visible: tab.pageState.hasTask
        width: tab.width
        spacing: 14

        KitText {
            visible: tab.full
            width: parent.width
            text: "已保留官网完整正文。作品介绍可通过对话修改；正文图片、自购证明、下载信息和来源链接请在预览确认后进入原编辑器修改，保留已有排版。"
            color: Theme.onSurfaceVariant
        }

        // Keyed by the task: a new task gets fresh editors.
        TemplatesPanel {
            title: "投稿资料"
            Field { key: "title"; label: "作品原标题" }
            Field { key: "description"; label: "作品介绍"; lines: 5; note: "留空时沿用来源正文；填入后使用这里的介绍" }
            Field { key: "tags"; label: "标签（逗号分隔）" }
            Row {
                spacing: 8
                KitButton {
                    objectName: "templates.uploadCover"
                    kind: "tonal"
                    iconName: "image"
                    text: tab.view.coverButton || "上传封面"
                    enabled: !tab.busy
                    onClicked: tab.pageState.startUpload("cover")
                }
                IconButton {
                    visible: (tab.view.cover || "") !== ""
                    iconName: "zoom_in"
                    tip: "查看封面"
                    onClicked: tab.pageState.showCover()
                }
            }
            Field { key: "cover"; label: "封面 HTTPS 地址" }
            RowLayout {
                width: parent.width
                Column {
                    Layout.fillWidth: true
                    KitText { text: "这是自购作品"; role: "labelLarge" }
                    KitText { text: "启用后按模板要求上传证明"; role: "bodySmall"; color: Theme.onSurfaceVariant }
                }
                KitSwitch {
                    objectName: "templates.purchased"
                    stored: tab.view.purchased === true
                    enabled: !tab.busy && !tab.full
                    onToggled: {
                        const wished = checked
                        tab.pageState.setPurchased(wished)
                    }
                }
            }
            KitButton {
                visible: tab.view.purchased === true
                kind: "tonal"
                iconName: "receipt_long"
                text: tab.view.proofButton || "上传自购证明"
                enabled: !tab.busy && !tab.full
                onClicked: tab.pageState.startUpload("proof")
            }
            Field { visible: tab.view.purchased === true; key: "proof"; label: "自购证明 HTTPS 地址" }
            KitButton {
                objectName: "templates.categories"
                kind: "outlined"
                iconName: "account_tree"
                text: tab.view.categoryLabel || ""
                enabled: !tab.busy
                onClicked: tab.pageState.chooseCategories()
            }
            Repeater {
                model: tab.view.sourceUrls || []
                delegate: Item {
                    id: sourceRow
                    required property string modelData
                    width: parent ? parent.width : 0
                    implicitHeight: Math.max(40, sourceText.implicitHeight)
                    Icon {
                        name: "link"; size: 18; color: Theme.onSurfaceVariant
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    KitText {
                        id: sourceText
                        x: 28
                        width: parent.width - 28 - removeSource.width - 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: sourceRow.modelData
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        wrapMode: Text.WrapAnywhere
                    }
                    IconButton {
                        id: removeSource
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        iconName: "close"
                        tip: "移除来源"
                        enabled: !tab.busy && !tab.full
                        onClicked: tab.pageState.removeSource(sourceRow.modelData)
                    }
                }
            }
            Flow {
                width: parent.width
                spacing: 8
                KitButton {
                    objectName: "templates.addSource"
                    kind: "outlined"
                    iconName: "add_link"
                    text: "添加作品来源"
                    enabled: !tab.busy && !tab.full
                    onClicked: tab.pageState.startInputLink(false)
                }
                KitButton {
                    objectName: "templates.extract"
                    kind: "text"
                    iconName: "travel_explore"
                    text: "提取尚未加载的来源"
                    enabled: !tab.busy && !tab.full
                    onClicked: tab.pageState.startExtract()
                }
            }
        }

        TemplatesPanel {
            title: "下载信息"
            Repeater {
                model: tab.view.downloads || []
                delegate: Item {
                    id: downloadRow
                    required property var modelData
                    width: parent ? parent.width : 0
                    implicitHeight: Math.max(44, downloadText.implicitHeight)
                    Icon {
                        name: "download"; size: 18; color: Theme.onSurfaceVariant
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Column {
                        id: downloadText
                        x: 28
                        width: parent.width - 28 - removeDownload.width - 8
                        anchors.verticalCenter: parent.verticalCenter
                        KitText { width: parent.width; text: downloadRow.modelData.name; role: "labelLarge" }
                        KitText {
                            width: parent.width
                            text: downloadRow.modelData.url
                            role: "bodySmall"
                            color: Theme.onSurfaceVariant
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            wrapMode: Text.WrapAnywhere
                        }
                    }
                    IconButton {
                        id: removeDownload
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        iconName: "delete_outline"
                        tip: "删除下载链接"
                        enabled: !tab.busy && !tab.full
                        onClicked: tab.pageState.removeDownload(downloadRow.modelData.url)
                    }
                }
            }
            KitButton {
                objectName: "templates.addDownload"
                kind: "outlined"
                iconName: "add"
                text: "添加下载信息"
                enabled: !tab.busy && !tab.full
                onClicked: tab.pageState.startInputLink(true)
            }
            Field { key: "code"; label: "统一提取码（可选）" }
            Field { key: "password"; label: "解压密码（可选）" }
        }

        TemplatesPanel {
            title: "排期与官网状态"
            KitComboBox {
                id: statusBox
                objectName: "templates.desiredStatus"
                width: Math.min(parent.width, 320)
                label: "官网状态"
                enabled: !tab.busy
                readonly property var options: tab.view.statusOptions || []
                model: options.map(o => o.label)
                currentIndex: tab.view.statusIndex || 0
                onActivated: index => tab.pageState.setDesiredStatus(options[index].value)
            }
            Column {
                visible: tab.view.showSchedule === true
                width: parent.width
                spacing: 4
                KitTextField {
                    objectName: "templates.schedule"
                    width: parent.width
                    label: "上海时间 YYYY-MM-DD HH:mm:ss"
                    text: tab.view.schedule || ""
                    onTextEdited: tab.pageState.setSchedule(text)
                }
                KitText { text: "最终在编辑器中确认，交由官网执行排期"; role: "bodySmall"; color: Theme.onSurfaceVariant }
            }
            KitButton {
                objectName: "templates.loadPublished"
                visible: tab.view.showLoadPublished === true
                kind: "tonal"
                iconName: "cloud_download"
                text: "载入官网最新内容"
                enabled: !tab.busy
                onClicked: tab.pageState.startLoadPublished()
            }
            KitButton {
                objectName: "templates.associate"
                visible: tab.view.showAssociate === true
                kind: "tonal"
                iconName: "link"
                text: "关联已提交作品，继续修改"
                enabled: !tab.busy
                onClicked: tab.pageState.startAssociate()
            }
        }

        KitButton {
            objectName: "templates.check"
            kind: "filled"
            iconName: "fact_check"
            text: "检查资料并预览"
            enabled: !tab.busy
            onClicked: tab.pageState.startPreview()
        }
    }
}
