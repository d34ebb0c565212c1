import QtQuick
import Lyrano.App

// The error line of an editor dialog: nothing without a message, else the message in red
// followed by a gap of 12.
Column {
    id: root
    property string message
    visible: message !== ""
    width: parent ? parent.width : 280
    bottomPadding: 12
    KitText {
        objectName: "dialog.error"
        width: root.width
        text: root.message
        color: Theme.error
    }
}
