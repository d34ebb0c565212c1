pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import QtQuick.Templates as T
import Lyrano.App

// The body's context menu panel: clipboard entries (4 a row), link entries (2 a row), the group
// selector and the shown group's entries (3 a row). The entries and what they do come from the
// menu model; the clipboard entries run on the field itself.
T.Popup {
    id: panel
    objectName: "editor.context.menu"
    required property EditorContextMenu model
    required property Item field
    padding: 12
    width: model.panelWidth
    // Templates give a popup no size of its own: take the content's, up to the panel's maximum.
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    height: Math.min(implicitHeight, model.panelMaxHeight)
    modal: false
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside

    // Opens at a point of the field, kept 12 inside the window.
    function openAt(point) {
        const inWindow = field.mapToItem(null, point.x, point.y)
        const win = field.Window.window
        const w = win ? win.width : 1280, h = win ? win.height : 820
        model.windowWidth = w
        model.windowHeight = h
        model.prepare(field.selectedText.length > 0, field.selectedText.length > 0, field.canPaste)
        const local = parent.mapFromItem(null, Math.max(12, Math.min(inWindow.x, w - width - 12)),
                                         Math.max(12, Math.min(inWindow.y, h - Math.min(implicitHeight, model.panelMaxHeight) - 12)))
        x = local.x
        y = local.y
        open()
    }

    background: Rectangle {
        radius: 18
        color: Theme.surface
        border.color: Theme.outlineVariant
    }

    component Entry: T.Button {
        id: cell
        required property var modelData
        property int perRow: 3
        objectName: "editor.menu." + modelData.label
        width: (panel.width - 24) / perRow
        height: 58
        enabled: modelData.enabled
        onClicked: panel.press(modelData.key)
        // A Templates control has no default content to skip: ids in this one defer nothing.
        contentItem: Column { // qmllint disable deferred-property-id
            spacing: 3
            Item {
                width: cell.width
                height: 22
                Icon {
                    anchors.centerIn: parent
                    visible: !cell.modelData.scissors
                    name: cell.modelData.icon
                    color: cell.enabled ? Theme.primary : Theme.outline
                }
                Canvas {
                    id: scissors
                    anchors.centerIn: parent
                    width: 19
                    height: 19
                    visible: cell.modelData.scissors
                    property color ink: cell.enabled ? Theme.primary : Theme.outline
                    onInkChanged: requestPaint()
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        ctx.scale(width / 20, height / 20)
                        ctx.strokeStyle = ink
                        ctx.lineWidth = 1.6
                        ctx.lineCap = "round"
                        ctx.beginPath(); ctx.arc(4.5, 5, 2.6, 0, 2 * Math.PI); ctx.stroke()
                        ctx.beginPath(); ctx.arc(4.5, 15, 2.6, 0, 2 * Math.PI); ctx.stroke()
                        ctx.beginPath(); ctx.moveTo(6.5, 6.5); ctx.lineTo(17.5, 17.5); ctx.stroke()
                        ctx.beginPath(); ctx.moveTo(6.5, 13.5); ctx.lineTo(17.5, 2.5); ctx.stroke()
                    }
                }
            }
            KitText {
                width: cell.width
                horizontalAlignment: Text.AlignHCenter
                role: "bodySmall"
                text: cell.modelData.label
                color: cell.enabled ? Theme.onSurface : Theme.outline
                elide: Text.ElideRight
            }
        }
        background: Rectangle {
            radius: 10
            color: cell.hovered && cell.enabled ? Theme.alpha(Theme.primary, 0.08) : "transparent"
        }
    }

    function press(key) {
        close()
        switch (key) {
        // The field is a TextInput or a TextEdit, which share no type with these members.
        case "cut": field.cut(); break // qmllint disable type
        case "copy": field.copy(); break
        case "paste": field.paste(); break
        default: model.run(key)
        }
        field.forceActiveFocus()
    }

    contentItem: Flickable { // qmllint disable deferred-property-id
        id: scroller
        implicitHeight: content.implicitHeight
        contentHeight: content.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: KitScrollBar {}
        Column {
            id: content
            width: panel.width - 24
            spacing: 8
            Row {
                width: parent.width
                spacing: 8
                Icon { name: "edit"; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                KitText {
                    text: "编辑正文"
                    role: "titleSmall"
                    font.bold: true
                    width: parent.width - 90
                    anchors.verticalCenter: parent.verticalCenter
                }
                IconButton {
                    objectName: "editor.menu.close"
                    iconName: "close"
                    tip: "关闭菜单"
                    onClicked: panel.close()
                }
            }
            Flow {
                width: parent.width
                Repeater {
                    model: panel.model.clipboard
                    delegate: Entry { perRow: 4 }
                }
            }
            Rectangle { width: parent.width; height: 1; color: Theme.outlineVariant }
            Flow {
                width: parent.width
                Repeater {
                    model: panel.model.links
                    delegate: Entry { perRow: 2 }
                }
            }
            Row {
                width: parent.width
                Repeater {
                    model: panel.model.groups
                    delegate: T.Button {
                        id: tab
                        required property string modelData
                        required property int index
                        objectName: "editor.menu.group." + modelData
                        width: content.width / panel.model.groups.length
                        height: 34
                        onClicked: panel.model.group = index
                        contentItem: KitText {
                            text: tab.modelData
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font.bold: panel.model.group === tab.index
                            color: panel.model.group === tab.index ? Theme.primary : Theme.onSurfaceVariant
                        }
                        background: Rectangle {
                            radius: 10
                            color: panel.model.group === tab.index ? Theme.alpha(Theme.primary, 0.12) : "transparent"
                        }
                    }
                }
            }
            Flow {
                width: parent.width
                Repeater {
                    model: panel.model.entries
                    delegate: Entry { perRow: 3 }
                }
            }
        }
    }
}
