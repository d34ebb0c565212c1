import QtQuick
import Lyrano.App

// A framed card of the templates page: the groups of the materials tab and the preview stand in it.
Rectangle {
    id: panel
    property string title
    default property alias content: inner.data
    width: parent ? parent.width : 0
    implicitHeight: inner.implicitHeight + 36
    radius: 20
    color: Theme.surface
    border.width: 1
    border.color: Theme.alpha(Theme.primary, 0.35)
    Column {
        id: inner
        x: 18
        y: 18
        width: parent.width - 36
        spacing: 12
        KitText { visible: panel.title !== ""; text: panel.title; role: "titleMedium" }
    }
}
