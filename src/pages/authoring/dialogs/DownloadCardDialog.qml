pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// "插入下载链接": the card's fields, one block per link, the live preview.
EditorDialogFrame {
    id: dialog
    property alias editor: card.editor
    function start(option) {
        card.open(option)
        open()
    }

    objectName: "editor.downloadDialog"
    heading: "插入下载链接"
    wanted: 740
    onOpened: titleField.focusField()

    DownloadCardDialogState {
        id: card
        onFinished: dialog.close()
    }

    DialogField {
        id: titleField
        objectName: "download.title"
        label: "下载链接标题"
        text: card.title
        onEdited: (value) => card.title = value
    }
    Flow {
        id: facts
        // Four in a row, or two when the dialog is narrow.
        readonly property real cell: width >= 4 * 160 + 36 ? 160 : (width - 12) / 2
        width: parent.width
        spacing: 12
        bottomPadding: 14
        KitTextField {
            objectName: "download.time"
            width: facts.cell; label: "上传时间"; text: card.time
            onTextEdited: card.time = text
        }
        KitTextField {
            width: facts.cell; label: "文件来源"; text: card.source
            onTextEdited: card.source = text
        }
        KitTextField {
            width: facts.cell; label: "提取码"; text: card.code
            onTextEdited: card.code = text
        }
        KitTextField {
            width: facts.cell; label: "解压码"; text: card.password
            onTextEdited: card.password = text
        }
    }
    DialogField {
        visible: card.editing
        label: "原有文件信息（留空后使用上方提取码与解压码）"
        text: card.info
        onEdited: (value) => card.info = value
    }
    Repeater {
        model: card.rowCount
        delegate: Column {
            id: row
            required property int index
            width: parent ? parent.width : 0
            Item {
                width: row.width
                height: 40
                KitText {
                    text: "链接" + (row.index + 1)
                    role: "titleSmall"
                    anchors.verticalCenter: parent.verticalCenter
                }
                IconButton {
                    visible: card.rowCount > 1
                    iconName: "close"
                    tip: "删除链接"
                    anchors.right: parent.right
                    onClicked: card.removeRow(row.index)
                }
            }
            DialogField {
                objectName: "download.name" + row.index
                label: "名称"
                text: card.rows[row.index] ? card.rows[row.index].name : ""
                onEdited: (value) => card.setRowName(row.index, value)
            }
            Row {
                width: row.width
                spacing: 12
                bottomPadding: 14
                KitTextField {
                    objectName: "download.url" + row.index
                    width: row.width - rapidButton.width - 12
                    label: "链接"
                    text: card.rows[row.index] ? card.rows[row.index].url : ""
                    onTextEdited: card.setRowUrl(row.index, text)
                }
                KitButton {
                    id: rapidButton
                    kind: "outlined"
                    text: "添加秒传链接"
                    anchors.verticalCenter: parent.verticalCenter
                    onClicked: rapid.show(row.index)
                }
            }
        }
    }
    KitText { text: "预览"; role: "titleSmall"; bottomPadding: 8 }
    Rectangle {
        width: parent.width
        height: preview.implicitHeight
        radius: 12
        color: Theme.surfaceContainer
        border.color: Theme.divider
        Column {
            id: preview
            width: parent.width
            Rectangle {
                width: parent.width
                height: 40
                radius: 12
                color: Theme.alpha(Theme.brand, 0.16)
                KitText {
                    x: 14
                    width: parent.width - 28
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.previewTitle
                    role: "titleSmall"
                    elide: Text.ElideRight
                    wrapMode: Text.NoWrap
                }
            }
            Column {
                x: 14
                width: parent.width - 28
                topPadding: 8
                bottomPadding: 8
                spacing: 4
                KitText { width: parent.width; text: card.previewTime }
                KitText { width: parent.width; text: card.previewSource }
                KitText { width: parent.width; text: card.previewInfo }
            }
            Rectangle {
                width: parent.width
                height: 36
                radius: 12
                color: Theme.alpha(Theme.primary, 0.10)
                KitText {
                    x: 14
                    width: parent.width - 28
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.previewLinks
                    color: Theme.primary
                    elide: Text.ElideRight
                    wrapMode: Text.NoWrap
                }
            }
        }
    }
    Item { width: 1; height: 12 }
    DialogError { message: card.error }

    actions: [
        KitButton {
            kind: "text"; text: "增加链接"; enabled: card.canAddRow
            onClicked: card.addRow()
        },
        KitButton { kind: "text"; text: "取消"; onClicked: dialog.close() },
        KitButton { objectName: "download.confirm"; text: "插入"; onClicked: card.confirm() }
    ]

    // "添加秒传链接" for one row.
    KitDialog {
        id: rapid
        property int row: -1
        property string failure
        function show(index) {
            row = index
            failure = ""
            code.text = ""
            baidu.checked = true
            open()
        }
        parent: T.Overlay.overlay
        width: Math.min(parent ? parent.width - 32 : 528, 528)
        heading: "添加秒传链接"
        onOpened: code.forceActiveFocus()
        Row {
            spacing: 8
            Chip { id: baidu; text: "百度网盘"; autoExclusive: true; checked: true }
            Chip { id: aliyun; text: "阿里云盘"; autoExclusive: true }
        }
        KitTextArea {
            id: code
            width: parent.width
            height: Math.min(Math.max(implicitHeight, 110), 220)
            label: "粘贴秒传代码（支持多行）"
        }
        DialogError { message: rapid.failure }
        actions: [
            KitButton { kind: "text"; text: "取消"; onClicked: rapid.close() },
            KitButton {
                text: "添加"
                onClicked: {
                    rapid.failure = card.addRapidLink(rapid.row, code.text, aliyun.checked)
                    if (rapid.failure === "") rapid.close()
                }
            }
        ]
    }
}
