pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Dialogs
import QtQuick.Templates as T
import Lyrano.App

// The account's templates and tasks: start, edit, refine, copy or delete a template; continue,
// export or delete a task. TemplateListState decides; this view lays out.
ListView {
    id: root
    property TemplatesPage page
    property bool sheet: false
    readonly property alias list: list

    clip: true
    spacing: 4
    boundsBehavior: Flickable.StopAtBounds
    model: list.tasks

    TemplateListState {
        id: list
        page: root.page
        sheet: root.sheet
        onExportPathRequested: (taskId, name) => {
            exportPicker.taskId = taskId
            exportPicker.selectedFile = exportPicker.currentFolder + "/" + name
            exportPicker.open()
        }
    }

    FileDialog {
        id: exportPicker
        property string taskId
        title: "导出任务与对话"
        fileMode: FileDialog.SaveFile
        defaultSuffix: "json"
        nameFilters: ["JSON (*.json)"]
        onAccepted: list.exportChosen(taskId, selectedFile)
    }

    T.ScrollBar.vertical: T.ScrollBar {
        implicitWidth: 6
        visible: size < 1
        contentItem: Rectangle { radius: 3; color: Theme.scrollbarThumb }
    }

    header: Column {
        width: root.width
        spacing: 8
        bottomPadding: 8

        Item {
            width: parent.width
            height: 42
            KitText {
                text: "我的模板"
                role: "titleMedium"
                anchors.verticalCenter: parent.verticalCenter
            }
            IconButton {
                objectName: "templates.create"
                anchors.right: parent.right
                iconName: "add"
                tip: "创建模板"
                enabled: !list.busy
                onClicked: list.create()
            }
        }

        Repeater {
            model: list.templates
            delegate: Rectangle {
                id: templateRow
                required property string templateId
                required property string name
                required property string line
                required property string icon
                required property bool chosen
                objectName: "templates.template." + templateId
                width: parent ? parent.width : 0
                height: 60
                radius: 14
                color: chosen ? Theme.alpha(Theme.primary, 0.12) : Theme.surface
                border.width: chosen ? 0 : 1
                border.color: Theme.divider

                T.ItemDelegate {
                    id: tap
                    anchors.fill: parent
                    anchors.rightMargin: 44
                    enabled: !list.busy
                    onClicked: list.startTask(templateRow.templateId)
                    background: Rectangle {
                        radius: 14
                        color: Theme.onSurface
                        opacity: tap.down ? 0.1 : tap.hovered ? 0.05 : 0
                    }
                    contentItem: Item {}
                }
                Icon {
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    name: templateRow.icon
                    color: Theme.primary
                }
                Column {
                    x: 46
                    width: parent.width - 46 - 48
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    KitText {
                        width: parent.width
                        text: templateRow.name
                        role: "labelLarge"
                        wrapMode: Text.NoWrap
                        elide: Text.ElideRight
                    }
                    KitText {
                        width: parent.width
                        text: templateRow.line
                        role: "bodySmall"
                        color: Theme.onSurfaceVariant
                        wrapMode: Text.NoWrap
                        elide: Text.ElideRight
                    }
                }
                IconButton {
                    objectName: "templates.menu." + templateRow.templateId
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "more_vert"
                    tip: "更多"
                    enabled: !list.busy
                    onClicked: templateMenu.open()
                }
                T.Popup {
                    id: templateMenu
                    x: parent.width - width
                    y: parent.height
                    padding: 6
                    width: 250
                    background: Rectangle {
                        radius: 14
                        color: Theme.surfaceContainerHigh
                        border.width: 1
                        border.color: Theme.outlineVariant
                    }
                    contentItem: Column {
                        T.ItemDelegate {
                            id: refineEntry
                            width: parent.width
                            height: 56
                            leftPadding: 14
                            onClicked: { templateMenu.close(); list.refine(templateRow.templateId) }
                            background: Rectangle {
                                radius: 10
                                color: Theme.onSurface
                                opacity: refineEntry.down ? 0.12 : refineEntry.hovered ? 0.06 : 0
                            }
                            contentItem: Row {
                                spacing: 12
                                Icon { name: "auto_awesome"; size: 20; anchors.verticalCenter: parent.verticalCenter }
                                Column {
                                    anchors.verticalCenter: parent.verticalCenter
                                    KitText { text: "AI 完善规则并预览"; wrapMode: Text.NoWrap }
                                    KitText {
                                        text: "参考来源前 1800 字，保存前请核对"
                                        role: "bodySmall"
                                        color: Theme.onSurfaceVariant
                                        wrapMode: Text.NoWrap
                                    }
                                }
                            }
                        }
                        MenuEntry {
                            iconName: "edit"
                            label: "编辑与保存新版本"
                            onChosen: { templateMenu.close(); list.edit(templateRow.templateId) }
                        }
                        MenuEntry {
                            iconName: "content_copy"
                            label: "复制模板"
                            onChosen: { templateMenu.close(); list.copy(templateRow.templateId) }
                        }
                        MenuEntry {
                            iconName: "delete"
                            label: "删除模板"
                            onChosen: { templateMenu.close(); list.removeTemplate(templateRow.templateId) }
                        }
                    }
                }
            }
        }

        KitButton {
            objectName: "templates.learn"
            width: parent.width
            kind: "outlined"
            iconName: "travel_explore"
            text: "从网页学习模板"
            enabled: !list.busy
            onClicked: list.learn()
        }

        Item {
            width: parent.width
            height: 42
            KitText {
                text: "继续任务"
                role: "titleMedium"
                anchors.verticalCenter: parent.verticalCenter
            }
            IconButton {
                objectName: "templates.refreshTasks"
                anchors.right: parent.right
                iconName: "refresh"
                tip: "刷新任务"
                enabled: !list.busy
                onClicked: list.refresh()
            }
        }
    }

    delegate: Item {
        id: taskRow
        required property string taskId
        required property string title
        required property string line
        required property bool open
        objectName: "templates.task." + taskId
        width: ListView.view.width
        height: 52

        T.ItemDelegate {
            id: taskTap
            anchors.fill: parent
            anchors.rightMargin: 44
            enabled: !list.busy
            onClicked: list.openTask(taskRow.taskId)
            background: Rectangle {
                radius: 12
                color: Theme.onSurface
                opacity: taskTap.down ? 0.1 : taskTap.hovered ? 0.05 : 0
            }
            contentItem: Item {}
        }
        Icon {
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            name: taskRow.open ? "radio_button_checked" : "description"
            size: 20
            color: taskRow.open ? Theme.primary : Theme.onSurfaceVariant
        }
        Column {
            x: 40
            width: parent.width - 40 - 48
            anchors.verticalCenter: parent.verticalCenter
            KitText {
                width: parent.width
                text: taskRow.title
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
            KitText {
                width: parent.width
                text: taskRow.line
                role: "bodySmall"
                color: Theme.onSurfaceVariant
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
        }
        IconButton {
            objectName: "templates.taskMenu." + taskRow.taskId
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            iconName: "more_vert"
            tip: "更多"
            enabled: !list.busy
            onClicked: taskMenu.open()
        }
        T.Popup {
            id: taskMenu
            x: parent.width - width
            y: parent.height
            padding: 6
            width: 220
            background: Rectangle {
                radius: 14
                color: Theme.surfaceContainerHigh
                border.width: 1
                border.color: Theme.outlineVariant
            }
            contentItem: Column {
                MenuEntry {
                    iconName: "file_download"
                    label: "导出任务与对话"
                    onChosen: { taskMenu.close(); list.exportTask(taskRow.taskId) }
                }
                MenuEntry {
                    iconName: "delete"
                    label: "删除本机任务"
                    onChosen: { taskMenu.close(); list.removeTask(taskRow.taskId) }
                }
            }
        }
    }
}
