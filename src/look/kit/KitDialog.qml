import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// A modal dialog on the surface colour, corner radius 24, with a title and a row of actions. It
// sits in the middle of the window (its overlay, unless the opener places it elsewhere), is never
// taller than the window less a margin, and has the keyboard while it is open: Esc closes it and
// reaches nothing beneath.
T.Dialog {
    id: control
    property string heading
    default property alias body: bodyColumn.data
    property alias actions: actionRow.data

    parent: T.Overlay.overlay
    modal: true
    focus: true
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 480, 480)
    height: Math.min(implicitHeight, parent ? parent.height - 48 : implicitHeight)
    // What is too tall for the window is cut at the dialog's edge, not drawn past it.
    clip: implicitHeight > height + 0.5
    padding: 24
    // Templates give a popup no size of its own: take the content's.
    implicitWidth: contentWidth + leftPadding + rightPadding
    implicitHeight: contentHeight + topPadding + bottomPadding
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside

    T.Overlay.modal: Rectangle { color: Theme.scrim }

    background: Rectangle {
        radius: 24
        color: Theme.surface
        // On the dark background the dimming alone hardly sets the dialog apart: give it an edge.
        border.width: Theme.dark ? 1 : 0
        border.color: Theme.outlineVariant
    }
    // A Templates control has no default content to skip: ids in this one defer nothing.
    contentItem: Column { // qmllint disable deferred-property-id
        spacing: 16
        KitText {
            visible: control.heading !== ""
            text: control.heading
            role: "titleLarge"
            width: parent.width
        }
        Column {
            id: bodyColumn
            width: parent.width
            spacing: 12
        }
        Row {
            id: actionRow
            spacing: 8
            anchors.right: parent.right
        }
    }
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120 } }
}
