import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The frame of every editor dialog: modal on the window's overlay, content of a fixed width
// (narrower when the window is), fields that scroll when they are taller than the window allows.
KitDialog {
    id: frame
    property real wanted: 480
    default property alias fields: column.data
    readonly property real fieldWidth: column.width

    parent: T.Overlay.overlay
    width: Math.min(parent ? parent.width - 32 : wanted + 48, wanted + 48)

    Flickable {
        id: scroller
        width: parent.width
        height: Math.min(column.implicitHeight, Math.max(160, (frame.parent ? frame.parent.height : 800) - 200))
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: KitScrollBar {}
        Column {
            id: column
            width: scroller.width - (scroller.contentHeight > scroller.height ? 14 : 0)
            // Room above the first field for its focus border.
            topPadding: 2
        }
    }
}
