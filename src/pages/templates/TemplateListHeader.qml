pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Lyrano.App

// The top of the template list: the templates with their menus, learning from a page, and the
// heading of the tasks below.
Column {
    id: header
    property TemplateListState list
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
            enabled: !header.list.busy
            onClicked: header.list.create()
        }
    }

    Repeater {
        model: header.list.templates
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
                enabled: !header.list.busy
                onClicked: header.list.startTask(templateRow.templateId)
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
                id: templateMore
                objectName: "templates.menu." + templateRow.templateId
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                iconName: "more_vert"
                tip: "更多"
                enabled: !header.list.busy
                onClicked: templateMenu.openFrom(templateMore)
            }
            KitMenu {
                id: templateMenu
                objectName: "templates.menu"
                minimumWidth: 250
                T.ItemDelegate {
                    id: refineEntry
                    implicitWidth: leftPadding + rightPadding + implicitContentWidth
                    Layout.fillWidth: true
                    Layout.preferredHeight: 56
                    leftPadding: 14
                    onClicked: { templateMenu.close(); header.list.refine(templateRow.templateId) }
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
                    objectName: "templates.edit." + templateRow.templateId
                    iconName: "edit"
                    label: "编辑与保存新版本"
                    onChosen: { templateMenu.close(); header.list.edit(templateRow.templateId) }
                }
                MenuEntry {
                    objectName: "templates.copy." + templateRow.templateId
                    iconName: "content_copy"
                    label: "复制模板"
                    onChosen: { templateMenu.close(); header.list.copy(templateRow.templateId) }
                }
                MenuEntry {
                    objectName: "templates.delete." + templateRow.templateId
                    iconName: "delete"
                    label: "删除模板"
                    onChosen: { templateMenu.close(); header.list.removeTemplate(templateRow.templateId) }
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
        enabled: !header.list.busy
        onClicked: header.list.learn()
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
            enabled: !header.list.busy
            onClicked: header.list.refresh()
        }
    }
}
