pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// A dialog listing entries ({title, subtitle, icon}); `answered` gives the chosen index as text, or ""
// when it was dismissed, once its closing transition has finished.
KitDialog {
    id: dialog
    objectName: "templates.choice"
    parent: T.Overlay.overlay
    property var entries: []
    property var chosen: null
    signal answered(string index)

    function ask(title, list) {
        heading = title
        entries = list
        chosen = null
        open()
    }

    Repeater {
        model: dialog.entries
        delegate: TemplatesRow {
            required property int index
            required property var modelData
            objectName: "templates.choice." + index
            width: parent ? parent.width : 0
            iconName: modelData.icon
            title: modelData.title
            subtitle: modelData.subtitle
            onClicked: {
                dialog.chosen = index
                dialog.close()
            }
        }
    }
    actions: [
        KitButton { kind: "text"; text: "取消"; onClicked: dialog.close() }
    ]
    onClosed: answered(chosen === null ? "" : String(chosen))
}
