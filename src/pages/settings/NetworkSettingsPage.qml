pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// "网络与代理": the proxy mode, the manual proxy and its scope, save, the connection test and a
// forced patch check.
Item {
    id: page
    property AppState appState: null
    property PatchUpdates patches: null
    readonly property alias state: network

    NetworkSettingsState {
        id: network
        appState: page.appState
        patches: page.patches
        context: page
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: body.height + body.y * 2
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        T.ScrollBar.vertical: KitScrollBar {}

        Column {
            id: body
            readonly property int inset: page.width < Theme.narrowWidth ? 16 : 32
            width: Math.min(820, page.width - inset * 2)
            x: (page.width - width) / 2
            y: inset
            spacing: 16

            Column {
                width: parent.width
                spacing: 4
                KitText { width: parent.width; text: "网络与代理"; role: "titleLarge"; font.pixelSize: 26 }
                KitText {
                    width: parent.width
                    text: "为网站访问、更新和补丁选择合适的连接方式。"
                    color: Theme.onSurfaceVariant
                }
            }

            Rectangle {
                width: parent.width
                height: hint.height + 36
                radius: 18
                color: Theme.alpha(Theme.primary, 0.08)
                border.color: Theme.alpha(Theme.primary, 0.22)
                border.width: 1
                Icon { id: hintIcon; x: 18; y: 18; name: "lan"; color: Theme.primary; size: 22 }
                Column {
                    id: hint
                    x: hintIcon.x + hintIcon.width + 12
                    y: 18
                    width: parent.width - x - 18
                    spacing: 4
                    KitText { width: parent.width; text: "连接你的 Clash"; role: "titleMedium" }
                    KitText {
                        width: parent.width
                        text: "手机填写运行 Clash 的电脑局域网 IP，电脑本机可填 127.0.0.1。Clash 需开启“允许局域网”，填写 HTTP 或 Mixed 端口。"
                        color: Theme.onSurfaceVariant
                    }
                }
            }

            Card {
                width: parent.width
                Column {
                    width: parent.width
                    spacing: 14
                    KitText { text: "连接方式"; role: "titleMedium" }
                    KitComboBox {
                        width: parent.width
                        label: "代理模式"
                        model: network.modeLabels
                        currentIndex: network.modeIndex
                        enabled: network.controlsEnabled
                        onActivated: index => network.modeIndex = index
                    }
                    Row {
                        visible: network.manual
                        width: parent.width
                        spacing: 12
                        KitTextField {
                            objectName: "network.host"
                            width: (parent.width - parent.spacing) * 0.75
                            invalid: network.hostError !== ""
                            label: "代理主机"
                            placeholderText: "例如 192.168.1.100"
                            text: network.host
                            onTextEdited: network.host = text
                        }
                        KitTextField {
                            objectName: "network.port"
                            width: (parent.width - parent.spacing) * 0.25
                            invalid: network.portError !== ""
                            label: "端口"
                            placeholderText: "7890"
                            inputMethodHints: Qt.ImhDigitsOnly
                            text: network.port
                            onTextEdited: network.port = text
                        }
                    }
                    KitText {
                        objectName: "network.fieldError"
                        visible: network.manual && text !== ""
                        width: parent.width
                        text: network.hostError || network.portError
                        role: "bodySmall"
                        color: Theme.error
                    }
                    KitComboBox {
                        visible: network.manual
                        width: parent.width
                        label: "代理范围"
                        model: network.scopeLabels
                        currentIndex: network.scopeIndex
                        enabled: network.controlsEnabled
                        onActivated: index => network.scopeIndex = index
                    }
                    KitText {
                        width: parent.width
                        text: "设置仅影响岚帆。应用内新连接与补丁引擎使用此配置，不修改系统代理或证书。仅代理更新时，其他连接继续跟随系统设置。"
                        role: "bodySmall"
                        color: Theme.onSurfaceVariant
                    }
                    Flow {
                        width: parent.width
                        spacing: 8
                        KitButton {
                            objectName: "network.save"
                            kind: "filled"
                            text: "保存设置"
                            enabled: network.controlsEnabled
                            onClicked: network.saveNow()
                        }
                        KitButton {
                            kind: "tonal"
                            text: network.probeLabel
                            busy: network.probing
                            enabled: network.controlsEnabled
                            onClicked: network.probeNow()
                        }
                        KitButton {
                            objectName: "network.checkPatches"
                            visible: network.canCheckPatches
                            kind: "outlined"
                            text: "检查补丁"
                            enabled: network.controlsEnabled
                            onClicked: network.checkPatchesNow()
                        }
                    }
                }
            }

            Card {
                visible: network.results.length > 0
                width: parent.width
                Column {
                    width: parent.width
                    spacing: 10
                    Repeater {
                        model: network.results
                        Row {
                            id: outcome
                            required property var modelData
                            width: parent.width
                            spacing: 10
                            Icon {
                                name: outcome.modelData.ok ? "check_circle" : "error"
                                color: outcome.modelData.ok ? Theme.primary : Theme.error
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            KitText {
                                width: 120
                                text: outcome.modelData.name
                                font.weight: Font.DemiBold
                                wrapMode: Text.NoWrap
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            KitText {
                                width: parent.width - 160
                                text: outcome.modelData.result
                                color: outcome.modelData.ok ? Theme.onSurface : Theme.error
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                    }
                }
            }

            KitText {
                width: parent.width
                text: network.patchStatus
                visible: text !== ""
                role: "bodySmall"
                color: Theme.onSurfaceVariant
            }
            KitText {
                width: parent.width
                visible: network.proxyWarning !== ""
                text: network.proxyWarning
                role: "bodyMedium"
                color: Theme.error
            }
        }
    }
}
