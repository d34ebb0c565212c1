// Not a bound file: components here are built by a list's header, outside their creation context,
// which Qt 6.4 refuses for a bound component. The lint cannot follow the file's ids into them; they
// are marked for it (qmllint disable unqualified).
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
    readonly property alias list: listState

    clip: true
    spacing: 4
    boundsBehavior: Flickable.StopAtBounds
    model: listState.tasks
    // No current task row: the view would scroll to it whenever the tasks are read again, taking
    // the "+" and the newest templates out of sight.
    currentIndex: -1
    highlightFollowsCurrentItem: false

    // Scrolls the row of the template `id` (in the header) into view.
    function revealTemplate(id: string) {
        const rows = root.headerItem ? root.headerItem.children : []
        for (let i = 0; i < rows.length; ++i) {
            const row = rows[i]
            if (row.objectName !== "templates.template." + id) continue
            const top = root.headerItem.y + row.y
            if (top < root.contentY) root.contentY = top
            else if (top + row.height > root.contentY + root.height) root.contentY = top + row.height - root.height
            return
        }
    }

    Connections {
        target: root.page
        // Qt.callLater is a method; the 6.4 lint takes it for a property.
        function onTemplateSaved(id: string) { Qt.callLater(root.revealTemplate, id) } // qmllint disable type
    }

    TemplateListState {
        id: listState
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
        acceptLabel: "保存"
        defaultSuffix: "json"
        nameFilters: ["JSON (*.json)"]
        onAccepted: listState.exportChosen(taskId, selectedFile)
    }

    T.ScrollBar.vertical: KitScrollBar {}
    // Opens at its top ("我的模板" and its "+") and stays there while the templates arrive above
    // the tasks, until the user scrolls.
    ScrollMemory { view: root }

    // qmllint disable unqualified
    header: TemplateListHeader {
        width: root.width
        list: listState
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
            enabled: !listState.busy
            onClicked: listState.openTask(taskRow.taskId)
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
            id: taskMore
            objectName: "templates.taskMenu." + taskRow.taskId
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            iconName: "more_vert"
            tip: "更多"
            enabled: !listState.busy
            onClicked: taskMenu.openFrom(taskMore)
        }
        KitMenu {
            id: taskMenu
            objectName: "templates.taskMenu"
            minimumWidth: 220
            MenuEntry {
                iconName: "file_download"
                label: "导出任务与对话"
                onChosen: { taskMenu.close(); listState.exportTask(taskRow.taskId) }
            }
            MenuEntry {
                objectName: "templates.removeTask." + taskRow.taskId
                iconName: "delete"
                label: "删除本机任务"
                onChosen: { taskMenu.close(); listState.removeTask(taskRow.taskId) }
            }
        }
    }
    // qmllint enable unqualified
}
