import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The dialogs of release updates over ReleaseUpdatesState. The shell places it over its window
// and calls offerStartupUpdate() after its first frame; floating messages go out as `message`.
Item {
    id: root
    anchors.fill: parent
    required property AppState appState
    readonly property alias controller: controller
    signal message(string text)

    function offerStartupUpdate() { controller.offerStartupUpdate() }
    function checkClientUpdate() { controller.checkNow() }

    ReleaseUpdatesState {
        id: controller
        state: root.appState
        onMessage: (text) => root.message(text)
        onChanged: {
            if (controller.offerOpen !== offerDialog.visible) controller.offerOpen ? offerDialog.open() : offerDialog.close()
            if (controller.confirmOpen !== confirmDialog.visible) controller.confirmOpen ? confirmDialog.open() : confirmDialog.close()
        }
    }

    KitDialog {
        id: offerDialog
        heading: controller.offerTitle
        onClosed: controller.answerOffer(false)
        Flickable {
            width: Math.min(parent.width, 420)
            height: Math.min(contentHeight, 280)
            contentHeight: offerNotes.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            KitText {
                id: offerNotes
                width: parent.width
                text: controller.offerNotes
                wrapMode: Text.Wrap
            }
        }
        actions: [
            KitButton { kind: "text"; text: "暂时不更新"; onClicked: controller.answerOffer(false) },
            KitButton { kind: "filled"; text: "立即更新"; onClicked: controller.answerOffer(true) }
        ]
    }

    KitDialog {
        id: confirmDialog
        heading: controller.confirmTitle
        onClosed: controller.answerConfirm(false)
        KitText {
            width: parent.width
            text: controller.confirmMessage
            wrapMode: Text.Wrap
        }
        actions: [
            KitButton { kind: "text"; text: "取消"; onClicked: controller.answerConfirm(false) },
            KitButton { kind: "filled"; text: controller.confirmLabel; onClicked: controller.answerConfirm(true) }
        ]
    }

    DownloadUpdate {
        id: downloadDialog
        download: controller.download
    }
}
