import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The local error report: selectable, copied or cleared. show() opens it once the store has loaded.
KitDialog {
    id: dialog
    property bool openWhenLoaded: false
    readonly property alias state: diagnostics

    width: Math.min(parent ? parent.width - 32 : 860, 860)
    height: parent ? parent.height * 0.8 : 600

    // The report takes the keyboard, so that it scrolls at once.
    onOpened: scroller.forceActiveFocus()

    function show() {
        openWhenLoaded = true
        diagnostics.start()
        if (diagnostics.loaded) open()
    }

    DiagnosticsDialogState {
        id: diagnostics
        onLoadedChanged: if (loaded && dialog.openWhenLoaded && !dialog.opened) dialog.open()
        context: header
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
            objectName: "diagnostics.close"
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
            objectName: "diagnostics.report"
            // The report scrolls by keyboard as well: arrows, PageUp/PageDown, Home/End with or
            // without Ctrl; the wheel reaches it through the selectable text.
            readonly property real maxY: Math.max(0, contentHeight - height)
            function scrollTo(y) { contentY = Math.max(0, Math.min(maxY, y)) }
            focus: true
            Keys.onUpPressed: scrollTo(contentY - 40)
            Keys.onDownPressed: scrollTo(contentY + 40)
            Keys.onPressed: event => {
                if (event.key === Qt.Key_PageDown) scrollTo(contentY + height * 0.9)
                else if (event.key === Qt.Key_PageUp) scrollTo(contentY - height * 0.9)
                else if (event.key === Qt.Key_End) scrollTo(maxY)
                else if (event.key === Qt.Key_Home) scrollTo(0)
                else return
                event.accepted = true
            }
            anchors.fill: parent
            anchors.margins: 14
            contentWidth: width
            contentHeight: report.height
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: KitScrollBar {
                id: bar
            }
            TextEdit {
                id: report
                width: scroller.width - 10
                readOnly: true
                selectByMouse: true
                // The report escaped by the controller, its line feeds as <br>.
                textFormat: TextEdit.RichText
                wrapMode: TextEdit.Wrap
                text: diagnostics.reportHtml
                color: Theme.onSurface
                selectionColor: Theme.alpha(Theme.primary, 0.35)
                selectedTextColor: Theme.onSurface
                font: Theme.monoFont
            }
        }
    }
    Flow {
        id: buttons
        width: parent.width
        spacing: 8
        KitButton {
            objectName: "diagnostics.copy"
            kind: "tonal"
            iconName: "content_copy"
            text: "复制诊断"
            onClicked: diagnostics.copy()
        }
        KitButton {
            objectName: "diagnostics.clear"
            kind: "outlined"
            iconName: "delete_sweep"
            text: "清空记录"
            onClicked: diagnostics.clearNow()
        }
    }
}
