import QtQuick
import QtQuick.Layouts
import Lyrano.App

// The post form above the body: title, status, categories, tags, the schedule of a timed post and the cover.
Column {
    id: form
    required property PostEditorState editor
    spacing: 12

    Column {
        width: parent.width
        spacing: 4
        KitTextField {
            id: title
            objectName: "editor.title"
            width: parent.width
            placeholderText: "一个吸引人的标题…"
            font.pixelSize: 22
            font.bold: true
            enabled: !form.editor.busy
            text: form.editor.title
            // The state keeps at most the limit; the binding shows what it kept.
            onTextEdited: form.editor.title = text
        }
        KitText {
            objectName: "editor.titleCounter"
            anchors.right: parent.right
            anchors.rightMargin: 14
            text: TextLimits.count(title.text) + "/" + form.editor.titleLimit
            role: "bodySmall"
            color: Theme.onSurfaceVariant
        }
    }

    Flow {
        width: parent.width
        spacing: 12
        KitComboBox {
            objectName: "editor.status"
            width: 180
            label: "投稿状态"
            enabled: !form.editor.busy
            // A list from C++ is a JavaScript array here; the 6.4 lint sees a QVariantList.
            model: form.editor.statusChoices.map((choice) => choice.label) // qmllint disable type
            currentIndex: Math.max(0, form.editor.statusChoices.findIndex((choice) => choice.key === form.editor.status)) // qmllint disable type
            onActivated: (index) => form.editor.status = form.editor.statusChoices[index].key
        }
        KitButton {
            objectName: "editor.categories"
            kind: "outlined"
            iconName: "interests"
            text: "分类 · " + form.editor.categoryIds.length
            enabled: !form.editor.busy
            onClicked: form.editor.chooseCategories()
        }
        KitTextField {
            objectName: "editor.tags"
            width: 300
            label: "标签，以逗号分隔"
            enabled: !form.editor.busy
            text: form.editor.tagText
            onTextEdited: form.editor.tagText = text
        }
        KitTextField {
            objectName: "editor.schedule"
            visible: form.editor.status === "future"
            width: 260
            label: "上海时间 YYYY-MM-DD HH:mm:ss"
            enabled: !form.editor.busy
            text: form.editor.schedule
            onTextEdited: form.editor.schedule = text
        }
    }

    RowLayout {
        width: parent.width
        spacing: 12
        KitTextField {
            objectName: "editor.thumb"
            Layout.fillWidth: true
            label: "封面图片 HTTPS 地址"
            enabled: !form.editor.busy
            text: form.editor.thumb
            onTextEdited: form.editor.thumb = text
        }
        KitButton {
            kind: "outlined"
            text: "上传封面"
            enabled: !form.editor.busy
            onClicked: form.editor.uploadImage(true)
        }
    }
}
