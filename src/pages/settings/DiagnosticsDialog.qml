import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The local error report: selectable, copied or cleared. show() opens it once the store has loaded.
KitDialog {
    id: dialog
    property bool openWhenLoaded: false
    // Where floating messages go; the dialog's own when none is given.
    property var showMessage: null
    readonly property alias state: diagnostics

    width: Math.min(parent ? parent.width - 32 : 860, 860)
    height: parent ? parent.height * 0.8 : 600

    function show() {
        openWhenLoaded = true
        diagnostics.start()
        if (diagnostics.loaded) open()
    }

    DiagnosticsDialogState {
        id: diagnostics
        onLoadedChanged: if (loaded && dialog.openWhenLoaded && !dialog.opened) dialog.open()
        onMessage: text => dialog.showMessage ? dialog.showMessage(text) : snack.show(text)
        onConfirmRequested: (title, body, action) => confirmation.ask(title, body, action)
    }

    Item {
        id: header
        width: parent.width
        height: 42
        Row {
            spacing: 10
            anchors.verticalCenter: parent.verticalCenter
            Icon { name: "bug_report"; color: Theme.primary; size: 24; anchors.verticalCenter: parent.verticalCenter }
            KitText { text: "诊断信息"; role: "titleLarge"; wrapMode: Text.NoWrap; anchors.verticalCenter: parent.verticalCenter }
        }
        IconButton {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            iconName: "close"
            tip: "关闭"
            onClicked: dialog.close()
        }
    }
    KitText {
        id: note
        width: parent.width
        text: "遇到问题时，复制诊断发给开发者。只保存在本机，不会自动上传。"
        role: "bodyMedium"
        color: Theme.onSurfaceVariant
    }
    Rectangle {
        width: parent.width
        height: Math.max(120, dialog.availableHeight - header.height - note.height - buttons.height - 12 * 3)
        radius: 14
        color: Theme.surfaceContainer
        border.color: Theme.divider
        border.width: 1
        clip: true
        Flickable {
            id: scroller
            anchors.fill: parent
            anchors.margins: 14
            contentWidth: width
            contentHeight: report.height
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: T.ScrollBar {
                id: bar
                policy: scroller.contentHeight > scroller.height ? T.ScrollBar.AlwaysOn : T.ScrollBar.AsNeeded
                implicitWidth: 6
                visible: size < 1
                contentItem: Rectangle { radius: 3; color: Theme.scrollbarThumb }
            }
            TextEdit {
                id: report
                width: scroller.width - 10
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.RichText
                wrapMode: TextEdit.Wrap
                text: diagnostics.reportHtml
                color: Theme.onSurface
                selectionColor: Theme.alpha(Theme.primary, 0.35)
                selectedTextColor: Theme.onSurface
                font.family: "Consolas"
                font.pixelSize: 12
            }
        }
    }
    Flow {
        id: buttons
        width: parent.width
        spacing: 8
        KitButton { kind: "tonal"; iconName: "content_copy"; text: "复制诊断"; onClicked: diagnostics.copy() }
        KitButton { kind: "outlined"; iconName: "delete_sweep"; text: "清空记录"; onClicked: diagnostics.clearNow() }
    }

    SettingsConfirmDialog {
        id: confirmation
        objectName: "settingsConfirm"
        parent: T.Overlay.overlay
        onAnswered: yes => diagnostics.answerConfirm(yes)
    }
    // Floating messages sit above the dialog; the overlay is known only once the dialog is in a window.
    onOpened: if (!snack.parent) snack.parent = T.Overlay.overlay
    SnackBarHost { id: snack; parent: T.Overlay.overlay }
}
