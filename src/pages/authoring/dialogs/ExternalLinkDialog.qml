pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// "插入外部链接".
EditorDialogFrame {
    id: dialog
    property alias editor: external.editor
    function start(option) {
        external.open(option)
        open()
    }

    objectName: "editor.externalDialog"
    heading: "插入外部链接"
    wanted: 600
    onOpened: urlField.focusField()

    ExternalLinkDialogState {
        id: external
        onFinished: dialog.close()
    }

    DialogField {
        id: urlField
        objectName: "external.url"
        label: "外部链接"
        invalid: external.error !== ""
        text: external.url
        bottomPadding: 6
        onEdited: (value) => external.url = value
        onAccepted: external.confirm()
    }
    DialogError { message: external.error }
    KitText {
        width: parent.width
        text: "插入的链接会由官网自动解析为嵌入组件；编辑器内仅显示链接卡片。"
        color: Theme.onSurfaceVariant
        topPadding: 6
        bottomPadding: 10
    }
    ListView {
        id: kindList
        width: parent.width
        height: 270
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: external.kinds
        T.ScrollBar.vertical: KitScrollBar {}
        delegate: Row {
            required property string modelData
            height: 30
            spacing: 10
            Icon { name: "check"; size: 18; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
            KitText { text: parent.modelData; anchors.verticalCenter: parent.verticalCenter }
        }
    }

    actions: [
        KitButton { kind: "text"; text: "取消"; onClicked: dialog.close() },
        KitButton { objectName: "external.confirm"; text: "插入"; onClicked: external.confirm() }
    ]
}
