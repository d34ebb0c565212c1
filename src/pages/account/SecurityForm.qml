import QtQuick
import Lyrano.App

// "账号安全": the password change and the e-mail change, each ending in a new sign-in.
Item {
    id: root
    property AppState appState
    property var storage
    readonly property alias form: form

    SecurityFormState {
        id: form
        appState: root.appState
        context: root
    }

    PageBody {
        anchors.fill: parent
        maxWidth: 900
        storage: root.storage
        Heading { title: "账号安全"; subtitle: "更改后将清除本机登录，需要重新登录官网账号。" }
        Item { width: 1; height: 8 }
        Surface {
            width: parent.width
            Column {
                width: parent.width
                spacing: 14
                KitText { text: "修改密码"; role: "titleMedium" }
                KitTextField {
                    objectName: "security.current"
                    width: parent.width
                    label: "当前密码"
                    echoMode: TextInput.Password
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    text: form.currentPassword
                    onTextEdited: form.currentPassword = text
                }
                KitTextField {
                    objectName: "security.new"
                    width: parent.width
                    label: "新密码"
                    echoMode: TextInput.Password
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    text: form.newPassword
                    onTextEdited: form.newPassword = text
                }
                KitTextField {
                    objectName: "security.confirm"
                    width: parent.width
                    label: "确认新密码"
                    echoMode: TextInput.Password
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    text: form.confirmPassword
                    onTextEdited: form.confirmPassword = text
                }
                KitButton {
                    objectName: "security.updatePassword"
                    kind: "filled"
                    iconName: "lock_reset"
                    text: "更新密码"
                    enabled: !form.busy
                    onClicked: form.submitPassword()
                }
            }
        }
        Item { width: 1; height: 25 }
        Surface {
            width: parent.width
            Column {
                width: parent.width
                spacing: 14
                KitText { text: "更改绑定邮箱"; role: "titleMedium" }
                KitTextField {
                    objectName: "security.email"
                    width: parent.width
                    label: "新邮箱"
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                    text: form.email
                    onTextEdited: form.email = text
                }
                KitTextField {
                    objectName: "security.emailPassword"
                    width: parent.width
                    label: "当前密码"
                    echoMode: TextInput.Password
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    text: form.emailPassword
                    onTextEdited: form.emailPassword = text
                }
                KitButton {
                    objectName: "security.updateEmail"
                    kind: "tonal"
                    iconName: "alternate_email"
                    text: "更改邮箱"
                    enabled: !form.busy
                    onClicked: form.submitEmail()
                }
            }
        }
    }
}
