import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The template and task list as a bottom sheet, 80% of the window tall; choosing a template or a
// task closes it.
T.Popup {
    id: sheet
    property TemplatesPage page
    signal finished(bool yes)

    parent: T.Overlay.overlay
    modal: true
    // The keyboard is the dialog's while it is open: Esc closes it, not the page beneath.
    focus: true
    width: parent ? parent.width : 400
    height: parent ? Math.round(parent.height * 0.8) : 600
    y: parent ? parent.height - height : 0
    padding: 20
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    T.Overlay.modal: Rectangle { color: Theme.scrim }
    background: Rectangle {
        radius: 24
        color: Theme.background
    }
    contentItem: TemplateList {
        page: sheet.page
        sheet: true
    }
    Connections {
        target: sheet.page
        function onSheetDone() { sheet.close() }
    }
    onClosed: finished(true)
}
