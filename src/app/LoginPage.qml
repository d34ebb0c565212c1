// Not a bound file: components here are built by a Loader, outside their creation context, which Qt
// 6.4 refuses for a bound component. The lint cannot follow the file's ids into them; they are
// marked for it (qmllint disable unqualified).
import QtQuick
import QtQuick.Layouts
import Lyrano.App

// Sign-in with account and password; the network settings and the diagnostics are reachable
// before any sign-in.
FocusScope {
    id: page
    required property AppState appState
    readonly property alias form: form
    readonly property bool hero: width > 1050

    LoginPageState {
        id: form
        appState: page.appState
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    // Hero panel: its gradient and stars in one painter, clipped to the rounded corners.
    Item {
        id: heroPanel
        visible: page.hero
        x: 24
        y: 24
        width: page.width / 2 - 48
        height: page.height - 48
        UniversePainter {
            anchors.fill: parent
            radius: 30
            gradient: Theme.heroGradient
        }
        Column {
            anchors.centerIn: parent
            width: parent.width - 80
            spacing: 20
            KitText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "YOUR LITTLE UNIVERSE"
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 12
                font.letterSpacing: 3
            }
            KitText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "把热爱，\n收藏成星光。"
                color: "white"
                font.pixelSize: 48
                font.weight: 800
                lineSpacing: 1.3
            }
            KitText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "在熟悉的墨舍，发现新的故事。\n为每一次心动，留一处安静的角落。"
                color: "white"
                font.pixelSize: 15
                lineSpacing: 2
            }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: chipRow.implicitWidth + 32
                height: 36
                radius: 18
                color: Qt.rgba(1, 1, 1, 0.22)
                border.color: Qt.rgba(1, 1, 1, 0.35)
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 8
                    Icon { name: "desktop_windows"; size: 16; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                    KitText {
                        wrapMode: Text.NoWrap
                        text: "LYRANO  /  DESKTOP EDITION"
                        color: "white"
                        font.pixelSize: 12
                        font.letterSpacing: 1.5
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
    }

    Flickable {
        id: scroller
        x: page.hero ? page.width / 2 : 0
        width: page.hero ? page.width / 2 : page.width
        height: page.height
        contentHeight: Math.max(height, formColumn.implicitHeight + 64)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: formColumn
            readonly property int margin: page.hero ? 55 : 35
            width: Math.min(410, scroller.width - margin * 2)
            x: (scroller.width - width) / 2
            y: Math.max(32, (scroller.height - implicitHeight) / 2)
            spacing: 0

            // 1. Brand.
            RowLayout {
                spacing: 10
                Icon { name: "auto_awesome"; size: 34; color: Theme.primary }
                Column {
                    KitText { text: "岚帆"; font.pixelSize: 28; font.weight: 800; wrapMode: Text.NoWrap }
                    KitText {
                        text: "LYRANO"
                        role: "bodySmall"
                        color: Theme.primary
                        font.letterSpacing: 2.5
                        wrapMode: Text.NoWrap
                    }
                }
            }
            // 2. Welcome.
            KitText {
                Layout.topMargin: 28
                Layout.fillWidth: true
                text: "欢迎回到你的小宇宙"
                font.pixelSize: 24
                font.weight: 800
            }
            KitText {
                Layout.topMargin: 8
                Layout.fillWidth: true
                text: "登录墨舍账号，让喜欢在这里相遇。"
                color: Theme.onSurfaceVariant
            }
            // 3. Account.
            KitText { Layout.topMargin: 28; text: "账号"; role: "labelLarge" }
            KitTextField {
                id: accountField
                objectName: "login.account"
                Layout.topMargin: 8
                Layout.fillWidth: true
                iconName: "person_outline"
                placeholderText: "用户名 / 邮箱"
                enabled: !form.busy
                text: form.account
                onTextEdited: form.account = text
                inputMethodHints: Qt.ImhNoAutoUppercase
                focus: true
                onAccepted: passwordField.forceActiveFocus()
                KeyNavigation.tab: passwordField
            }
            // 4. Password.
            KitText { Layout.topMargin: 18; text: "密码"; role: "labelLarge" }
            Item {
                Layout.topMargin: 8
                Layout.fillWidth: true
                implicitHeight: passwordField.implicitHeight
                KitTextField {
                    id: passwordField
                    objectName: "login.password"
                    anchors.fill: parent
                    iconName: "lock_outline"
                    placeholderText: "请输入密码"
                    rightPadding: 56
                    echoMode: form.obscure ? TextInput.Password : TextInput.Normal
                    passwordCharacter: "•"
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData
                    enabled: !form.busy
                    text: form.password
                    onTextEdited: form.password = text
                    onAccepted: form.submit()
                }
                // Outside the field so that it still works while the field is disabled.
                IconButton {
                    objectName: "login.eye"
                    anchors.right: parent.right
                    anchors.rightMargin: 7
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: form.obscure ? "visibility_off" : "visibility"
                    tip: "显示或隐藏密码"
                    onClicked: form.obscure = !form.obscure
                }
            }
            // 5. Remember and the site.
            RowLayout {
                Layout.topMargin: 12
                Layout.fillWidth: true
                KitCheckBox {
                    objectName: "login.remember"
                    text: "保持登录"
                    checked: form.remember
                    enabled: !form.busy
                    onToggled: form.remember = checked
                }
                Item { Layout.fillWidth: true }
                KitButton {
                    kind: "text"
                    text: "前往官网"
                    onClicked: SharedActions.openLink(page, form.siteLoginUrl, true, undefined)
                }
            }
            // 6. Error line.
            KitText {
                objectName: "login.error"
                visible: form.errorLine !== ""
                Layout.topMargin: 8
                Layout.fillWidth: true
                text: form.errorLine
                color: Theme.error
            }
            // 7. Submit.
            KitButton {
                objectName: "login.submit"
                Layout.topMargin: 18
                Layout.fillWidth: true
                implicitHeight: 52
                text: form.submitLabel
                enabled: !form.busy
                busy: form.busy
                onClicked: form.submit()
            }
            // A slow or stalled connection can be given up.
            KitButton {
                objectName: "login.cancel"
                visible: form.busy
                Layout.topMargin: 6
                Layout.alignment: Qt.AlignHCenter
                kind: "text"
                text: form.cancelLabel
                onClicked: form.cancel()
            }
            // 8. Note.
            KitText {
                Layout.topMargin: 18
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: form.note
                role: "bodySmall"
                color: Theme.onSurfaceVariant
            }
            // The deployment's own line (plain text from its file), only where it names one.
            KitText {
                objectName: "login.deploymentNote"
                visible: form.deploymentNote !== ""
                Layout.topMargin: 8
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: form.deploymentNote
                textFormat: Text.PlainText
                role: "bodySmall"
                color: Theme.primary
            }
            // 9 and 10.
            RowLayout {
                Layout.topMargin: 8
                Layout.alignment: Qt.AlignHCenter
                spacing: 4
                KitButton {
                    objectName: "login.network"
                    kind: "text"
                    iconName: "settings_input_antenna"
                    text: "网络与代理"
                    onClicked: networkPage.show()
                }
                KitButton {
                    objectName: "login.diagnostics"
                    kind: "text"
                    iconName: "bug_report"
                    text: "诊断信息"
                    onClicked: page.showDiagnostics()
                }
            }
        }
    }

    // The network page, pushed full size over the form, in a scope whose open does nothing. Its
    // back button, Esc, Alt+Left and the mouse's back button close it.
    FocusScope {
        id: networkPage
        objectName: "login.networkPage"
        readonly property DeskScope deskScope: form.networkScope
        visible: false
        anchors.fill: parent
        z: 10
        function show() {
            visible = true
            forceActiveFocus()
        }
        function close() {
            visible = false
            page.forceActiveFocus()
        }
        Keys.onEscapePressed: close()
        Shortcut {
            enabled: networkPage.visible
            sequence: "Alt+Left"
            onActivated: networkPage.close()
        }
        // Built while it is shown: the login page's first frame waits for none of it.
        // qmllint disable unqualified
        Loader {
            anchors.fill: parent
            active: networkPage.visible
            sourceComponent: Item {
                Rectangle { anchors.fill: parent; color: Theme.background }
                // Nothing of the form below takes a click through the page.
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                    onClicked: mouse => { if (mouse.button === Qt.BackButton) networkPage.close() }
                }
                Rectangle {
                    id: networkBar
                    width: parent.width
                    height: 58
                    color: Theme.surface
                    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.divider }
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 8
                        spacing: 6
                        IconButton {
                            objectName: "login.networkBack"
                            iconName: "arrow_back"
                            tip: "返回"
                            onClicked: networkPage.close()
                        }
                        KitText { text: "网络与代理"; role: "titleMedium"; anchors.verticalCenter: parent.verticalCenter }
                    }
                }
                // Loaded by its name: the login page does not compile it either.
                Loader {
                    anchors.top: networkBar.bottom
                    anchors.bottom: parent.bottom
                    width: parent.width
                    Component.onCompleted: setSource("NetworkSettingsPage.qml", { appState: page.appState })
                }
            }
        }
        // qmllint enable unqualified
    }

    // The diagnostics dialog is made the first time it is asked for, for the same reason.
    property var diagnostics: null
    function showDiagnostics() {
        if (!diagnostics) diagnostics = Qt.createComponent("DiagnosticsDialog.qml").createObject(page, { parent: page })
        diagnostics.show()
    }
}
