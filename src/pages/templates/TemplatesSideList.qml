pragma ComponentBehavior: Bound
import QtQuick
import Lyrano.App

// The account's templates and tasks: a template starts a new task, a task is continued. Beside the
// page on wide windows, in the bottom sheet on narrow ones (`sheet` then closes it after a choice).
Flickable {
    id: list
    required property DynamicTemplatesPageState pageState
    property bool sheet: false
    signal picked()

    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column
        width: list.width
        spacing: 6

        KitText { text: "我的模板"; role: "titleMedium"; topPadding: 4; bottomPadding: 4 }
        Repeater {
            model: list.pageState.templates
            delegate: TemplatesRow {
                required property string templateId
                required property string templateName
                required property string templateKind
                required property string templateSubtitle
                objectName: "templates.template." + templateId
                width: column.width
                iconName: templateKind === "game" ? "sports_esports" : templateKind === "asmr" ? "headphones"
                        : templateKind === "comic" ? "menu_book" : templateKind === "animation" ? "movie" : "dashboard"
                title: templateName
                subtitle: templateSubtitle
                selected: list.pageState.currentTemplateId === templateId
                enabled: !list.pageState.busy
                onClicked: {
                    list.pageState.startTask(templateId)
                    list.picked()
                }
            }
        }

        Item { width: 1; height: 10 }
        KitText { text: "继续任务"; role: "titleMedium"; topPadding: 4; bottomPadding: 4 }
        KitText {
            visible: list.pageState.tasks.count === 0
            width: parent.width
            text: "还没有投稿任务"
            role: "bodySmall"
            color: Theme.onSurfaceVariant
        }
        Repeater {
            model: list.pageState.tasks
            delegate: TemplatesRow {
                required property string taskId
                required property string taskTitle
                required property string taskSubtitle
                objectName: "templates.task." + taskId
                width: column.width
                iconName: list.pageState.taskId === taskId ? "radio_button_checked" : "description"
                title: taskTitle
                subtitle: taskSubtitle
                selected: list.pageState.taskId === taskId
                enabled: !list.pageState.busy
                onClicked: {
                    list.pageState.openTask(taskId)
                    list.picked()
                }
            }
        }
    }
}
