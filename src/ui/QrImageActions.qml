import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// Wraps a picture: a right click or a long press offers to recognise a QR code in it and, when
// it has an address, to copy that address.
Item {
    id: actions
    default property alias content: holder.data
    property string src
    property var bytes: undefined
    // Recognised text opens with SharedActions.openLink; a holder that opens it itself clears
    // opensLinks and takes openRequested.
    property bool opensLinks: true
    signal openRequested(string text)
    property var openArticle: undefined

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    function recognize() {
        qrState.recognize(actions.src, actions.bytes === undefined ? new ArrayBuffer(0) : actions.bytes)
    }
    function choose(choice) {
        if (choice === "qr") recognize()
        else if (choice === "copy") SharedActions.copy(actions, actions.src, "已复制")
    }

    QrImageActionsState {
        id: qrState
        view: actions
        onFound: function(text, openable) {
            result.text = text
            result.openable = openable
            result.open()
        }
    }

    Item {
        id: holder
        anchors.fill: parent
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton | Qt.LeftButton
        propagateComposedEvents: true
        onPressed: function(mouse) {
            if (mouse.button === Qt.RightButton) {
                menu.openAt(actions, mouse.x, mouse.y)
            } else {
                mouse.accepted = true
            }
        }
        onPressAndHold: function(mouse) {
            if (mouse.button === Qt.LeftButton && !qrState.busy) sheet.open()
        }
    }

    KitMenu {
        id: menu
        objectName: "qr.menu"
        property string choice
        minimumWidth: 220
        onAboutToShow: choice = ""
        onClosed: actions.choose(choice)
        MenuEntry {
            objectName: "qr.recognize"
            label: qrState.busy ? "正在识别…" : "识别二维码链接"
            enabled: !qrState.busy
            onChosen: { menu.choice = "qr"; menu.close() }
        }
        MenuEntry {
            objectName: "qr.copy"
            visible: actions.src !== ""
            label: "复制图片链接"
            onChosen: { menu.choice = "copy"; menu.close() }
        }
    }

    T.Popup {
        id: sheet
        property string choice
        objectName: "qr.sheet"
        parent: T.Overlay.overlay
        modal: true
        focus: true
        width: parent ? parent.width : 400
        // As tall as its entries, its top corners rounded and its bottom edge on the window's.
        implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
        y: parent ? parent.height - height : 0
        padding: 12
        bottomPadding: 24
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        onAboutToShow: choice = ""
        onClosed: actions.choose(choice)
        T.Overlay.modal: Rectangle { color: Theme.scrim }
        background: Rectangle {
            radius: 24
            color: Theme.surface
        }
        contentItem: Column {
            MenuEntry {
                iconName: "qr_code_scanner"
                label: "识别二维码链接"
                onChosen: { sheet.choice = "qr"; sheet.close() }
            }
            MenuEntry {
                visible: actions.src !== ""
                iconName: "link"
                label: "复制图片链接"
                onChosen: { sheet.choice = "copy"; sheet.close() }
            }
        }
    }

    KitDialog {
        id: result
        property string text
        property bool openable: false
        property bool openIt: false
        parent: T.Overlay.overlay
        heading: "二维码识别结果"
        width: Math.min(528, parent ? parent.width - 48 : 528)
        onAboutToShow: openIt = false
        // The recognition ends first: opening an article may take this view away.
        onClosed: {
            qrState.resultClosed()
            if (openIt) {
                if (actions.opensLinks) SharedActions.openLink(actions, text, false, actions.openArticle)
                else actions.openRequested(text)
            }
        }
        Flickable {
            width: Math.min(480, result.availableWidth)
            height: Math.min(resultText.implicitHeight, 240)
            contentHeight: resultText.implicitHeight
            clip: true
            KitSelectableText {
                id: resultText
                width: parent.width
                text: result.text
                color: Theme.onSurface
                selectionColor: Theme.alpha(Theme.primary, 0.3)
                font.pixelSize: Theme.textSize("bodyMedium")
            }
        }
        actions: [
            KitButton { kind: "text"; text: "关闭"; onClicked: result.close() },
            KitButton { kind: "outlined"; text: "复制内容"; onClicked: SharedActions.copy(actions, result.text, "已复制") },
            KitButton {
                objectName: "qr.open"
                kind: "filled"
                text: "打开链接"
                visible: result.openable
                onClicked: { result.openIt = true; result.close() }
            }
        ]
    }
}
