pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Lyrano.App

// "签到": the card, checking in when the application opens, and the cloud check-in.
Item {
    id: page
    objectName: "checkin.page"
    property AppState appState
    property deskRoute route
    property var storage
    property string section

    CheckinPageState {
        id: checkin
        appState: page.appState
        context: page
    }

    // The cloud status is read once the page's first frame is out.
    Connections {
        id: firstFrame
        target: page.Window.window
        function onFrameSwapped() {
            firstFrame.enabled = false
            checkin.refresh()
        }
    }

    PageBody {
        anchors.fill: parent
        maxWidth: 850
        storage: page.storage

        Heading { title: "签到"; subtitle: "每天一份小奖励，按自己的节奏开启。" }
        Item { width: 1; height: 8 }
        CheckinCard { appState: page.appState }
        Item { width: 1; height: 16 }

        Surface {
            width: parent.width
            RowLayout {
                width: parent.width
                spacing: 14
                Column {
                    Layout.fillWidth: true
                    KitText { width: parent.width; text: "打开应用自动签到"; role: "titleMedium" }
                    KitText {
                        width: parent.width
                        text: "启动和回到应用时检查，已签到时不会重复领取"
                        font.pixelSize: 12
                        color: Theme.onSurfaceVariant
                    }
                }
                KitSwitch {
                    objectName: "checkin.onOpen"
                    stored: checkin.openEnabled
                    Accessible.name: "打开应用自动签到"
                    onToggled: checkin.setOnOpen(checked)
                }
            }
        }
        Item { width: 1; height: 16 }

        Surface {
            visible: checkin.cloudAvailable
            width: parent.width
            Column {
                width: parent.width
                spacing: 12
                RowLayout {
                    width: parent.width
                    spacing: 14
                    Column {
                        Layout.fillWidth: true
                        KitText { width: parent.width; text: "云端自动签到"; role: "titleMedium" }
                        KitText {
                            width: parent.width
                            text: "设备关机也能尝试执行 · 独立授权 · 7天有效"
                            font.pixelSize: 12
                            color: Theme.onSurfaceVariant
                        }
                    }
                    KitSwitch {
                        objectName: "checkin.cloud"
                        stored: checkin.cloudOn
                        enabled: !checkin.busy
                        Accessible.name: "云端自动签到"
                        onToggled: {
                            const wished = checked
                            checkin.setCloud(wished)
                        }
                    }
                }
                RowLayout {
                    width: parent.width
                    spacing: 12
                    Column {
                        Layout.fillWidth: true
                        spacing: 4
                        KitText {
                            visible: checkin.expiryLine !== ""
                            width: parent.width
                            text: checkin.expiryLine
                            font.pixelSize: 12
                            color: Theme.onSurfaceVariant
                        }
                        KitText {
                            objectName: "checkin.error"
                            visible: checkin.error !== ""
                            width: parent.width
                            text: checkin.error
                            font.pixelSize: 12
                            color: Theme.error
                        }
                    }
                    KitButton {
                        objectName: "checkin.refresh"
                        kind: "text"
                        text: "刷新状态"
                        enabled: !checkin.busy
                        onClicked: checkin.refresh()
                    }
                }
                Repeater {
                    model: checkin.history
                    delegate: RowLayout {
                        id: entry
                        required property var modelData
                        width: parent.width
                        spacing: 10
                        Icon {
                            name: entry.modelData.ok ? "check_circle" : "info"
                            size: 18
                            color: entry.modelData.ok ? Theme.primary : Theme.onSurfaceVariant
                        }
                        KitText { Layout.fillWidth: true; text: entry.modelData.title; font.pixelSize: 13 }
                        KitText { text: entry.modelData.time; font.pixelSize: 12; color: Theme.onSurfaceVariant }
                    }
                }
            }
        }
    }
}
