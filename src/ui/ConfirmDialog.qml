import QtQuick
import Lyrano.App

// The yes/no dialog of the shared helpers: true only through the action button. With `image`
// (the encoded picture asked about) it shows the picture, at most 300 high, over its text centred.
KitDialog {
    id: dialog
    property string text
    property string actionText: "确认"
    property var image
    readonly property bool hasImage: image !== undefined && image !== null && image.byteLength > 0
    property bool answer: false
    signal finished(bool yes)

    CachedImage {
        id: picture
        objectName: "confirm.image"
        visible: dialog.hasImage
        width: Math.min(480, dialog.availableWidth)
        height: !visible ? 0
              : sourceSize.width > 0 ? Math.min(300, width * sourceSize.height / sourceSize.width) : 300
        bytes: dialog.hasImage ? dialog.image : new ArrayBuffer(0)
        fit: "contain"
        radius: 12
    }
    KitText {
        objectName: "confirm.text"
        width: Math.min(480, dialog.availableWidth)
        text: dialog.text
        horizontalAlignment: dialog.hasImage ? Text.AlignHCenter : Text.AlignLeft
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
