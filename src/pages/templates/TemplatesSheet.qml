import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The template and task list as a bottom sheet, 80% of the window high (narrow windows).
T.Popup {
    id: sheet
    required property DynamicTemplatesPageState pageState
    parent: T.Overlay.overlay
    modal: true
    width: parent ? parent.width : 400
    height: parent ? parent.height * 0.8 : 600
    y: parent ? parent.height - height : 0
    padding: 20
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    T.Overlay.modal: Rectangle { color: Theme.scrim }
    background: Rectangle {
        color: Theme.surface
        radius: 24
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 24; color: parent.color }
    }
    contentItem: TemplatesSideList {
        pageState: sheet.pageState
        sheet: true
        onPicked: sheet.close()
    }
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120 } }
}
