pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import QtQuick.Templates as T
import Lyrano.App

// "定制首页": the categories the home list shows, ticked by root or by chip.
Item {
    id: root
    required property DeskScope scope
    function show() { selection.open() }

    CategoryFilterState {
        id: selection
        scope: root.scope
        onReady: dialog.open()
        onSaved: dialog.close()
    }

    KitDialog {
        id: dialog
        parent: T.Overlay.overlay
        width: Math.min(parent ? parent.width - 32 : 660, 660)
        heading: ""
        Row {
            spacing: 10
            Icon { name: "tune"; color: Theme.brand; size: 24; anchors.verticalCenter: parent.verticalCenter }
            KitText { text: "定制首页"; role: "titleLarge"; anchors.verticalCenter: parent.verticalCenter }
        }
        KitText {
            width: parent.width
            text: "只看勾选的分类。设置按账号保存在这台设备，分类页和排行不受影响。"
            color: Theme.onSurfaceVariant
        }
        Row {
            spacing: 8
            KitButton {
                objectName: "homeFilter.all"
                kind: "tonal"
                iconName: "select_all"
                text: "全部分类"
                onClicked: selection.selectAll()
            }
            KitButton {
                objectName: "homeFilter.clear"
                kind: "outlined"
                text: "清空选择"
                onClicked: selection.clear()
            }
        }
        KitText {
            visible: selection.treeEmpty
            width: parent.width
            text: "分类目录暂不可用，请联网后重试"
            color: Theme.error
        }
        Flickable {
            id: list
            width: parent.width
            height: Math.min(cards.implicitHeight, Math.max(120, (root.Window.height || 700) * 0.62 - 220))
            contentHeight: cards.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: KitScrollBar {
                id: bar
            }
            Column {
                id: cards
                width: list.width - 12
                spacing: 10
                Repeater {
                    model: selection.roots
                    delegate: Rectangle {
                        id: card
                        required property var modelData
                        required property int index
                        width: cards.width
                        height: inner.implicitHeight + 24
                        radius: 16
                        color: Theme.alpha(Theme.brand, 0.05)
                        border.width: 1
                        border.color: Theme.alpha(Theme.outlineVariant, 0.4)
                        Column {
                            id: inner
                            x: 12
                            y: 12
                            width: parent.width - 24
                            spacing: 8
                            KitCheckBox {
                                text: card.modelData.name
                                font.weight: Font.Bold
                                tristate: true
                                checkState: card.modelData.check === 2 ? Qt.Checked
                                          : card.modelData.check === 1 ? Qt.PartiallyChecked : Qt.Unchecked
                                nextCheckState: function() { return checkState }
                                onClicked: selection.toggleRoot(card.index)
                            }
                            Flow {
                                width: parent.width
                                spacing: 8
                                visible: card.modelData.chips.length > 0
                                Repeater {
                                    model: card.modelData.chips
                                    delegate: Chip {
                                        required property var modelData
                                        filter: true
                                        text: modelData.name
                                        checked: modelData.selected
                                        onClicked: selection.toggleChip(modelData.id, checked)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
        KitText {
            objectName: "homeFilter.count"
            width: parent.width
            text: selection.countLine
            role: "bodySmall"
            color: Theme.onSurfaceVariant
        }
        actions: [
            KitButton { kind: "text"; text: "取消"; onClicked: dialog.close() },
            KitButton {
                objectName: "homeFilter.save"
                kind: "filled"
                text: "保存筛选"
                enabled: selection.canSave
                onClicked: selection.saveNow()
            }
        ]
    }
    readonly property CategoryFilterState filterState: selection
}
