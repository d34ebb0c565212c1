import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The image dialog of the body's image menu; its title and first field follow the menu entry.
EditorDialogFrame {
    id: dialog
    property alias editor: image.editor
    function start(option) {
        image.open(option)
        open()
    }

    objectName: "editor.imageDialog"
    heading: image.heading
    wanted: 560
    onOpened: {
        const fields = { src: srcField, alt: altField, width: widthField, link: linkField }
        const field = fields[image.focusField]
        if (field) field.forceActiveFocus()
    }

    ImageDialogState {
        id: image
        onFinished: dialog.close()
    }

    KitTextField {
        id: srcField
        objectName: "image.src"
        width: parent.width
        label: "图片地址（替换图片）"
        text: image.src
        onTextEdited: image.src = text
    }
    Item { width: 1; height: 10 }
    KitButton {
        kind: "outlined"
        iconName: "upload"
        text: "从设备选择替换图片"
        enabled: !image.uploading
        onClicked: image.uploadReplacement()
    }
    Item { width: 1; height: 14 }
    KitTextField {
        id: altField
        objectName: "image.alt"
        width: parent.width
        label: "图片说明"
        text: image.alt
        onTextEdited: image.alt = text
    }
    Item { width: 1; height: 14 }
    Row {
        spacing: 12
        bottomPadding: 14
        KitTextField {
            id: widthField
            objectName: "image.width"
            width: (dialog.fieldWidth - 12) / 2
            label: "宽度（像素或百分比）"
            text: image.width
            onTextEdited: image.width = text
        }
        KitTextField {
            width: (dialog.fieldWidth - 12) / 2
            label: "高度（像素或百分比）"
            text: image.height
            onTextEdited: image.height = text
        }
    }
    KitTextField {
        id: linkField
        objectName: "image.link"
        width: parent.width
        label: "图片链接（留空移除）"
        text: image.link
        onTextEdited: image.link = text
    }
    KitButton {
        kind: "text"
        iconName: "open_in_new"
        text: "打开图片链接"
        onClicked: image.openLink()
    }
    Item { width: 1; height: 6 }
    Row {
        width: parent.width
        spacing: 12
        bottomPadding: 12
        Column {
            width: parent.width - blurSwitch.width - 12
            anchors.verticalCenter: parent.verticalCenter
            KitText { text: "正文模糊显示"; width: parent.width }
            KitText {
                width: parent.width
                text: "仅模糊正文中的图片，点击查看原图时正常显示"
                role: "bodySmall"
                color: Theme.onSurfaceVariant
            }
        }
        KitSwitch {
            id: blurSwitch
            objectName: "image.blur"
            stored: image.blur
            onToggled: image.blur = checked
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    DialogError { message: image.error }

    actions: [
        KitButton {
            kind: "text"
            text: "删除图片"
            onClicked: confirmDelete.open()
        },
        KitButton { kind: "text"; text: "取消"; onClicked: dialog.close() },
        KitButton { objectName: "image.confirm"; text: "应用"; onClicked: image.confirm() }
    ]

    KitDialog {
        id: confirmDelete
        parent: T.Overlay.overlay
        heading: "删除这张图片？"
        actions: [
            KitButton { kind: "text"; text: "取消"; onClicked: confirmDelete.close() },
            KitButton {
                text: "删除"
                onClicked: {
                    confirmDelete.close()
                    if (dialog.opened) image.deleteImage()
                }
            }
        ]
    }
}
