import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The yes/no dialog of the shared helpers: true only through the action button.
KitDialog {
    id: dialog
    property string text
    property string actionText: "确认"
    property bool answer: false
    signal finished(bool yes)
    // The kit dialog gets no content height from its column; give it one.

    KitText {
        width: Math.min(480, dialog.availableWidth)
        text: dialog.text
    }
    actions: [
        KitButton {
            objectName: "confirm.cancel"
            kind: "text"
            text: "取消"
            onClicked: dialog.close()
        },
        KitButton {
            objectName: "confirm.action"
            kind: "filled"
            text: dialog.actionText
            onClicked: { dialog.answer = true; dialog.close() }
        }
    ]
    onClosed: finished(answer)
}
