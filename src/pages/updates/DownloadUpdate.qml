import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The progress dialog of a release download over DownloadUpdateState. It cannot be dismissed
// while the download runs; after a failure it shows the error and one "关闭".
KitDialog {
    id: dialog
    property DownloadUpdateState download: null

    heading: "正在准备更新"
    closePolicy: download && download.failed ? T.Popup.CloseOnEscape : T.Popup.NoAutoClose
    onDownloadChanged: download ? open() : close()
    // Starts once the dialog is on screen.
    onOpened: if (download) download.start()
    onClosed: if (download) download.close()

    Row {
        spacing: 12
        width: parent.width
        Icon {
            name: "system_update"
            size: 28
            color: Theme.primary
        }
        Column {
            width: parent.width - 40
            spacing: 8
            Rectangle {
                width: parent.width
                height: 6
                radius: 3
                color: Theme.surfaceContainerHigh
                Rectangle {
                    width: parent.width * (dialog.download ? dialog.download.progress : 0)
                    height: parent.height
                    radius: 3
                    color: Theme.primary
                }
            }
            KitText {
                width: parent.width
                wrapMode: Text.Wrap
                text: dialog.download ? dialog.download.progressText : ""
                color: dialog.download && dialog.download.failed ? Theme.error : Theme.onSurfaceVariant
            }
        }
    }
    actions: [
        KitButton {
            kind: "text"
            text: "关闭"
            visible: dialog.download !== null && dialog.download.failed
            onClicked: dialog.download.close()
        }
    ]
}
