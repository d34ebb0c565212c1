import QtQuick
import QtQuick.Window
import QtQuick.Templates as T
import Lyrano.App

// The details dialog of a home banner card: its heading and its whole text.
Item {
    id: details

    function show(heading, text) {
        dialog.heading = heading
        dialog.text = text
        dialog.open()
    }

    KitDialog {
        id: dialog
        property string text
        parent: T.Overlay.overlay
        width: Math.min(parent ? parent.width - 48 : 628, 628)
        Flickable {
            width: parent.width
            height: Math.min(detailText.implicitHeight, (details.Window.height || 600) * 0.5)
            contentHeight: detailText.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            KitSelectableText {
                id: detailText
                width: parent.width
                text: dialog.text
                color: Theme.onSurface
                selectionColor: Theme.alpha(Theme.primary, 0.35)
                font.pixelSize: 15
            }
        }
        actions: KitButton {
            objectName: "homeBanner.detailsClose"
            kind: "text"
            text: "知道了"
            onClicked: dialog.close()
        }
    }
}
