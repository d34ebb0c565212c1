pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
import QtQuick.Window
import Lyrano.App

// "完整投稿分类": every category of the site's tree by its full path, searchable, ticked into a
// selection. show(ids) opens it over the opener's ids; chosen(ids) hands back the confirmed set,
// and nothing comes back when it is cancelled or dismissed.
Item {
    id: root
    required property DeskScope scope
    signal chosen(var ids)

    function show(ids) {
        picker.begin(ids)
        search.text = ""
        dialog.open()
    }

    CategoriesState {
        id: picker
        scope: root.scope
        onChosen: ids => {
            dialog.close()
            root.chosen(ids)
        }
    }

    KitDialog {
        id: dialog
        objectName: "categories.dialog"
        parent: T.Overlay.overlay
        width: Math.min(parent ? parent.width - 32 : 680 + 48, 680 + 48)
        onClosed: picker.end()

        Row {
            spacing: 10
            Icon { name: "account_tree"; color: Theme.brand; size: 24; anchors.verticalCenter: parent.verticalCenter }
            KitText { text: "完整投稿分类"; role: "titleLarge"; anchors.verticalCenter: parent.verticalCenter }
        }
        KitTextField {
            id: search
            objectName: "categories.search"
            width: parent.width
            label: "搜索分类"
            placeholderText: "分类名或完整路径"
            iconName: "search"
            onTextChanged: picker.query = text
        }
        Item {
            width: parent.width
            height: refresh.height
            KitText {
                objectName: "categories.count"
                anchors.left: parent.left
                anchors.right: refresh.left
                anchors.verticalCenter: parent.verticalCenter
                text: picker.countLine
                color: Theme.onSurfaceVariant
            }
            IconButton {
                id: refresh
                objectName: "categories.refresh"
                anchors.right: parent.right
                iconName: "refresh"
                tip: "刷新官网分类"
                enabled: !picker.loading
                onClicked: picker.refresh()
            }
        }
        Basic.ProgressBar {
            visible: picker.loading
            width: parent.width
            indeterminate: true
        }
        KitText {
            objectName: "categories.error"
            visible: picker.error !== ""
            width: parent.width
            text: picker.error
            color: Theme.error
        }
        KitText {
            objectName: "categories.noMatch"
            visible: picker.noMatch
            width: parent.width
            text: "没有匹配的分类，请更换关键词或刷新目录"
            color: Theme.onSurfaceVariant
        }
        // The rows scroll inside a frame of their own; the content as a whole takes 60 % of the
        // window's height.
        Rectangle {
            visible: !picker.noMatch
            width: parent.width
            height: Math.max(120, (root.Window.height || 800) * 0.6 - 300)
            radius: 12
            color: Theme.alpha(Theme.brand, 0.04)
            border.width: 1
            border.color: Theme.alpha(Theme.outlineVariant, 0.6)
            ListView {
                id: list
                objectName: "categories.list"
                anchors.fill: parent
                anchors.margins: 6
                clip: true
                model: picker.rows
                boundsBehavior: Flickable.StopAtBounds
                T.ScrollBar.vertical: KitScrollBar {}
                delegate: KitCheckBox {
                    required property int index
                    required property string path
                    required property bool ticked
                    width: ListView.view.width - 12
                    text: path
                    checkState: ticked ? Qt.Checked : Qt.Unchecked
                    nextCheckState: function() { return checkState }
                    onClicked: picker.toggle(index)
                }
            }
        }
        KitText {
            width: parent.width
            text: "选择子分类会自动带上父分类；所有分类都可以搜索，不受作品类型限制。"
            role: "bodySmall"
            color: Theme.onSurfaceVariant
        }
        actions: [
            KitButton { kind: "text"; text: "清空"; objectName: "categories.clear"; onClicked: picker.clear() },
            KitButton { kind: "text"; text: "取消"; onClicked: dialog.close() },
            KitButton {
                objectName: "categories.confirm"
                kind: "filled"
                text: "确认分类"
                enabled: picker.canConfirm
                onClicked: picker.confirm()
            }
        ]
    }
    readonly property CategoriesState pickerState: picker
}
