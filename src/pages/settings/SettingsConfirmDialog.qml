import QtQuick
import Lyrano.App

// The confirmation the settings controllers ask for: a title, a text, "取消" and the action.
// Stands where the shell's shared confirmation will; `answered` carries the choice back.
KitDialog {
    id: dialog
    property string message
    property string actionText
    property bool replied: false
    signal answered(bool yes)
    // KitDialog sets no implicit height of its own: size to the content.

    function ask(title, text, action) {
        heading = title
        message = text
        actionText = action
        replied = false
        open()
    }
    function reply(yes) {
        if (replied) return
        replied = true
        answered(yes)
        close()
    }

    onClosed: reply(false)

    KitText {
        width: parent.width
        text: dialog.message
        color: Theme.onSurfaceVariant
    }
    actions: [
        KitButton { objectName: "settingsConfirm.cancel"; kind: "text"; text: "取消"; onClicked: dialog.reply(false) },
        KitButton { objectName: "settingsConfirm.action"; kind: "filled"; text: dialog.actionText; onClicked: dialog.reply(true) }
    ]
}
