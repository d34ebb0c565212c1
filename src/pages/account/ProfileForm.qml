// Not a bound file: components here are built by AsyncPane's builder, outside their creation
// context, which Qt 6.4 refuses for a bound component. The lint cannot follow the file's ids into
// them; they are marked for it (qmllint disable unqualified).
import QtQuick
import QtQuick.Dialogs
import Lyrano.App

// "编辑个人资料": the account record in a form, the two picture uploads and the save.
Item {
    id: root
    property AppState appState
    property var storage
    readonly property alias form: form

    ProfileFormState {
        id: form
        appState: root.appState
        context: root
        onPickImageRequested: picker.open()
    }

    FileDialog {
        id: picker
        title: "选择图片"
        nameFilters: ["图片 (*.jpg *.jpeg *.png *.webp *.gif *.bmp)"]
        onAccepted: form.imageChosen(selectedFile)
        onRejected: form.imageChosen("")
    }

    AsyncPane {
        anchors.fill: parent
        state: form.pane
        // qmllint disable unqualified
        builder: PageBody {
            property var result
            property var reload
            maxWidth: 900
            storage: root.storage
            Heading { title: "编辑个人资料"; subtitle: "保存后同步到官网，聊天昵称与头像也会更新。" }
            Item { width: 1; height: 8 }
            Surface {
                width: parent.width
                Column {
                    width: parent.width
                    spacing: 16

                    Row {
                        spacing: 18
                        Avatar { radius: 40; user: form.avatarRecord }
                        KitButton {
                            objectName: "profile.uploadAvatar"
                            anchors.verticalCenter: parent.verticalCenter
                            kind: "tonal"
                            iconName: "photo_camera"
                            text: "上传头像"
                            enabled: !form.busy
                            onClicked: form.upload("avatar")
                        }
                    }
                    Item {
                        width: parent.width
                        height: nickname.height
                        KitTextField {
                            id: nickname
                            objectName: "profile.nickname"
                            width: parent.width
                            label: "昵称"
                            rightPadding: counter.width + 30
                            text: form.nickname
                            enabled: !form.busy
                            onTextEdited: { form.nickname = text; if (text !== form.nickname) text = form.nickname }
                        }
                        KitText {
                            id: counter
                            anchors.right: parent.right
                            anchors.rightMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            text: form.nicknameCounter
                            role: "bodySmall"
                            color: Theme.onSurfaceVariant
                        }
                    }
                    KitTextArea {
                        objectName: "profile.description"
                        width: parent.width
                        label: "个人简介"
                        maximumLength: form.descriptionLimit
                        // Three to five lines; longer text scrolls inside.
                        implicitHeight: Math.min(Math.max(3, lineCount), 5) * font.pixelSize * 1.5 + topPadding + bottomPadding
                        text: form.description
                        enabled: !form.busy
                        onTextChanged: if (text !== form.description) form.description = text
                    }
                    KitTextField {
                        objectName: "profile.website"
                        width: parent.width
                        label: "个人网站"
                        inputMethodHints: Qt.ImhUrlCharactersOnly
                        text: form.website
                        enabled: !form.busy
                        onTextEdited: form.website = text
                    }
                    KitTextField {
                        objectName: "profile.location"
                        width: parent.width
                        label: "所在地"
                        text: form.location
                        enabled: !form.busy
                        onTextEdited: form.location = text
                    }
                    KitComboBox {
                        objectName: "profile.sex"
                        width: Math.min(parent.width, 320)
                        label: "性别"
                        model: form.sexLabels
                        currentIndex: form.sexIndex
                        enabled: !form.busy
                        onActivated: (index) => form.sexIndex = index
                    }
                    Item {
                        width: parent.width
                        height: 160
                        Rectangle {
                            anchors.fill: parent
                            radius: 16
                            color: Theme.surfaceContainer
                        }
                        SharedImage {
                            anchors.fill: parent
                            radius: 16
                            url: form.banner
                            placeholder: "panorama"
                            placeholderSize: 34
                        }
                    }
                    KitButton {
                        objectName: "profile.uploadBanner"
                        kind: "tonal"
                        iconName: "wallpaper"
                        text: "上传空间背景"
                        enabled: !form.busy
                        onClicked: form.upload("banner")
                    }
                    KitButton {
                        objectName: "profile.save"
                        kind: "filled"
                        iconName: "save"
                        text: form.saveLabel
                        enabled: !form.busy
                        onClicked: form.save()
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
