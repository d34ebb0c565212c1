pragma ComponentBehavior: Bound
import QtQuick
import Lyrano.App

// Tab 预览: the duplicate note and rows, the notes of the posting-rules check, what is still
// missing, and the assembled post with the button that hands it to the editor.
Flickable {
    id: tab
    required property DynamicTemplatesPageState pageState
    readonly property var view: pageState.preview

    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 24
    boundsBehavior: Flickable.StopAtBounds

    KitText {
        visible: !tab.pageState.hasTask
        anchors.centerIn: parent
        text: "先创建投稿任务"
        color: Theme.onSurfaceVariant
    }

    Column {
        id: column
        visible: tab.pageState.hasTask
        width: tab.width
        spacing: 10

        KitText {
            objectName: "templates.duplicateNote"
            visible: (tab.view.duplicateNote || "") !== ""
            width: parent.width
            text: tab.view.duplicateNote || ""
            role: "labelLarge"
        }
        Repeater {
            model: tab.view.duplicates || []
            delegate: TemplatesRow {
                id: duplicate
                required property var modelData
                width: column.width
                iconName: "content_copy"
                trailingIcon: "open_in_new"
                titleLines: 2
                title: duplicate.modelData.title
                onClicked: Desk.openRoute(tab, Desk.route("article", "作品详情", "", "", duplicate.modelData.id, 1))
            }
        }
        Repeater {
            model: tab.view.notes || []
            delegate: KitText {
                required property string modelData
                width: column.width
                text: modelData
                color: Theme.secondary
            }
        }
        KitText {
            objectName: "templates.previewMissing"
            visible: (tab.view.missing || "") !== ""
            width: parent.width
            text: tab.view.missing || ""
            color: Theme.error
        }
        TemplatesPanel {
            KitText {
                objectName: "templates.previewTitle"
                width: parent.width
                text: tab.view.title || ""
                role: "titleLarge"
            }
            RichContent {
                width: parent.width
                html: tab.view.html || ""
                autoPreview: false
                sourceUrl: ""
                maxImageHeight: 320
            }
            Rectangle { width: parent.width; height: 1; color: Theme.divider }
            KitText {
                width: parent.width
                text: "确认后带入原投稿编辑器。最终提交、官网校验与冲突保护仍在编辑器完成。"
                color: Theme.onSurfaceVariant
            }
            KitButton {
                objectName: "templates.confirm"
                kind: "filled"
                iconName: "edit_note"
                text: tab.view.confirmLabel || ""
                enabled: tab.view.canConfirm === true
                onClicked: tab.pageState.startOpenEditor()
            }
        }
    }
}
