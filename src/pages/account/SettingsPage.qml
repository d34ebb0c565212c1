// Not a bound file: components here are built by a Loader, outside their creation context, which Qt
// 6.4 refuses for a bound component. The lint cannot follow the file's ids into them; they are
// marked for it (qmllint disable unqualified).
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Lyrano.App

// "设置": the hub of entries, or one of its sections (profile, security, appearance, updates).
Item {
    id: page
    property AppState appState
    property deskRoute route
    property var storage
    property string section

    SettingsPageState {
        id: hub
        appState: page.appState
        context: page
        onDialogRequested: (name) => {
            if (name === "cache") cacheDialog.open()
            else if (name === "diagnostics") diagnosticsDialog.show()
            else habitsDialog.show({ tool: "habits" })
        }
    }

    Loader {
        anchors.fill: parent
        sourceComponent: page.section === "profile" ? profileSection
                       : page.section === "security" ? securitySection
                       : page.section === "appearance" ? appearanceSection
                       : page.section === "updates" ? updatesSection : hubSection
    }

    // qmllint disable unqualified
    Component {
        id: profileSection
        ProfileForm { appState: page.appState; storage: page.storage }
    }
    Component {
        id: securitySection
        SecurityForm { appState: page.appState; storage: page.storage }
    }

    Component {
        id: hubSection
        PageBody {
            maxWidth: 950
            storage: page.storage
            Heading { title: "设置"; subtitle: "账号与阅读偏好，都在这里。" }
            Item { width: 1; height: 8 }
            Surface {
                width: parent.width
                padding: 8
                Column {
                    width: parent.width
                    Repeater {
                        model: hub.entries
                        delegate: SettingsEntry {
                            required property var modelData
                            required property int index
                            objectName: "settings.entry." + index
                            width: parent.width
                            title: modelData.title
                            subtitle: modelData.subtitle
                            iconName: modelData.icon
                            onClicked: hub.activate(index)
                        }
                    }
                }
            }
            Item { width: 1; height: 25 }
            KitText {
                objectName: "settings.footnote"
                width: parent.width
                text: hub.footnote
                font.pixelSize: 12
                lineSpacing: 1.9
                color: Theme.onSurfaceVariant
            }
        }
    }

    Component {
        id: appearanceSection
        PageBody {
            maxWidth: 900
            storage: page.storage
            Heading { title: "阅读与外观"; subtitle: "让岚帆更贴近你的习惯。" }
            Item { width: 1; height: 8 }
            Surface {
                width: parent.width
                Column {
                    width: parent.width
                    spacing: 18
                    RowLayout {
                        width: parent.width
                        spacing: 16
                        Column {
                            Layout.fillWidth: true
                            KitText { width: parent.width; text: "深色模式"; role: "titleMedium" }
                            KitText {
                                width: parent.width
                                text: "适合夜间阅读的柔和深色背景"
                                font.pixelSize: 12
                                color: Theme.onSurfaceVariant
                            }
                        }
                        KitSwitch {
                            objectName: "appearance.dark"
                            stored: hub.dark
                            onToggled: hub.setDark(checked)
                        }
                    }
                    Rectangle { width: parent.width; height: 1; color: Theme.divider }
                    Column {
                        width: parent.width
                        spacing: 10
                        KitText { width: parent.width; text: "分类页排版"; role: "titleMedium" }
                        KitText {
                            width: parent.width
                            text: "卡片漫游，或顶部一级 / 二级导航"
                            font.pixelSize: 12
                            color: Theme.onSurfaceVariant
                        }
                        Flow {
                            width: parent.width
                            spacing: 8
                            Chip {
                                objectName: "appearance.cards"
                                text: "卡片排版"
                                checkable: false
                                checked: !hub.categoryTabs
                                onClicked: hub.setCategoryTabs(false)
                            }
                            Chip {
                                objectName: "appearance.tabs"
                                text: "顶部双层导航"
                                checkable: false
                                checked: hub.categoryTabs
                                onClicked: hub.setCategoryTabs(true)
                            }
                        }
                    }
                    Rectangle { width: parent.width; height: 1; color: Theme.divider }
                    KitText {
                        objectName: "appearance.fontLine"
                        width: parent.width
                        text: hub.fontSizeLine
                        role: "titleMedium"
                    }
                    KitSlider {
                        objectName: "appearance.font"
                        width: parent.width
                        from: 13
                        to: 26
                        stepSize: 1
                        snapMode: T.Slider.SnapAlways
                        value: hub.fontSize
                        onMoved: hub.setFontSize(value)
                    }
                    KitText {
                        width: parent.width
                        text: "把每一种喜欢，都收藏在自己的小宇宙。"
                        font.pixelSize: hub.fontSize
                        lineSpacing: 1.85
                    }
                }
            }
        }
    }

    Component {
        id: updatesSection
        PageBody {
            maxWidth: 900
            storage: page.storage
            Heading { title: "检查更新"; subtitle: hub.updatesSubtitle }
            Item { width: 1; height: 8 }
            PatchUpdatesCard {
                width: parent.width
                patches: hub.patches
                configRevision: hub.configRevision
            }
            Item { width: 1; height: 16 }
            Surface {
                width: parent.width
                Column {
                    width: parent.width
                    spacing: 14
                    Icon { name: "rocket_launch"; size: 54; color: Theme.primary }
                    KitText { text: hub.versionText; font.pixelSize: 25; font.weight: 800 }
                    KitText {
                        objectName: "updates.note"
                        width: parent.width
                        text: hub.buildLine + "\n" + hub.installLine
                        lineSpacing: 1.8
                        color: Theme.onSurfaceVariant
                    }
                    KitButton {
                        objectName: "updates.check"
                        kind: "filled"
                        iconName: "system_update"
                        text: "检查新版本"
                        onClicked: releaseUpdates.checkClientUpdate()
                    }
                }
            }
        }
    }
    // qmllint enable unqualified

    // The hub's dialogs.
    CacheSettingsDialog {
        id: cacheDialog
        objectName: "settings.cacheDialog"
        parent: page
        anchors.centerIn: parent
        appState: page.appState
    }
    DiagnosticsDialog {
        id: diagnosticsDialog
        objectName: "settings.diagnosticsDialog"
        parent: page
        anchors.centerIn: parent
    }
    // The workbench on its habits tool, over an empty post; its change is not used here.
    SubmissionWorkbenchDialog {
        id: habitsDialog
        objectName: "settings.habitsDialog"
        appState: page.appState
        opener: page
    }
    ReleaseUpdates {
        id: releaseUpdates
        appState: page.appState
        onMessage: (text) => SharedActions.message(page, text)
    }

    component SettingsEntry: Item {
        id: entry
        property string title
        property string subtitle
        property string iconName
        signal clicked()
        implicitHeight: 72
        Accessible.role: Accessible.Button
        Accessible.name: title
        HoverHandler { id: hover }
        TapHandler { onTapped: entry.clicked() }
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: Theme.onSurface
            opacity: hover.hovered ? 0.05 : 0
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 14
            IconBadge { icon: entry.iconName; size: 44 }
            Column {
                Layout.fillWidth: true
                spacing: 2
                KitText { width: parent.width; text: entry.title; role: "titleMedium"; elide: Text.ElideRight; wrapMode: Text.NoWrap }
                KitText {
                    width: parent.width
                    text: entry.subtitle
                    font.pixelSize: 12
                    color: Theme.onSurfaceVariant
                    elide: Text.ElideRight
                    wrapMode: Text.NoWrap
                }
            }
            Icon { name: "chevron_right"; size: 22; color: Theme.onSurfaceVariant }
        }
    }
}
