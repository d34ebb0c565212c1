pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Lyrano.App

// The signed-in frame: sidebar, top bar and page area on wide windows; app bar, page area and
// bottom bar on narrow ones. Everything below sits in the shell's desk scope.
FocusScope {
    id: root
    required property AppState appState
    readonly property DeskScope deskScope: shell.scope
    readonly property alias shell: shell
    readonly property var user: appState ? appState.user : ({})
    focus: true

    DesktopShellState {
        id: shell
        appState: root.appState
        viewWidth: root.width
        viewHeight: root.height
    }

    Shortcut {
        // Ctrl is Command on macOS.
        sequence: "Ctrl+K"
        onActivated: if (!shell.narrow) searchField.forceActiveFocus()
    }
    Shortcut {
        sequence: "Ctrl+["
        onActivated: shell.back()
    }
    // The desktop's own back keys: Alt+Left and the mouse's back button anywhere in the window;
    // Esc closes a pushed page. (The Back key of phones stays the narrow layout's system back.)
    Shortcut {
        sequence: "Alt+Left"
        onActivated: shell.back()
    }
    Keys.onEscapePressed: event => {
        event.accepted = shell.canGoBack
        shell.back()
    }
    TapHandler {
        acceptedButtons: Qt.BackButton
        onTapped: shell.back()
    }
    Connections {
        target: shell
        function onReleaseFocus() { focusSink.forceActiveFocus() }
    }
    Keys.onReleased: (event) => {
        if (event.key === Qt.Key_Back && !shell.systemBack()) event.accepted = true
    }
    // Holds the focus when nothing else should, inside the shell so that its keys still arrive.
    Item { id: focusSink; focus: true }
    Component.onCompleted: {
        focusSink.forceActiveFocus()
        completed = true
        loadPage()
    }

    // The page of the route on screen; a new identity builds a fresh page. The first page is
    // built once the shell is complete (the identity's first value arrives while the shell is
    // still being made, before the page's desk scope is certain to be there).
    property bool completed: false
    readonly property string pageIdentity: shell.pageIdentity
    onPageIdentityChanged: if (completed) loadPage()
    function loadPage() {
        pageHost.show(shell.pageSource, shell.pageProperties())
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    // ---- wide layout -------------------------------------------------------------------------
    Rectangle {
        id: sidebar
        visible: !shell.narrow
        width: shell.sidebarWidth
        height: parent.height
        color: Theme.surface
        Rectangle { anchors.right: parent.right; width: 1; height: parent.height; color: Theme.divider }

        ColumnLayout {
            anchors.fill: parent
            anchors.topMargin: 22
            anchors.bottomMargin: 12
            anchors.leftMargin: shell.roomy ? 18 : 12
            anchors.rightMargin: shell.roomy ? 18 : 13
            spacing: 6

            // Brand.
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: shell.roomy ? 6 : 0
                Layout.bottomMargin: shell.roomy ? 4 : 14
                spacing: 10
                Icon {
                    name: "auto_awesome"
                    size: 30
                    color: Theme.primary
                    Layout.alignment: shell.roomy ? Qt.AlignVCenter : Qt.AlignHCenter
                    Layout.fillWidth: !shell.roomy
                }
                Column {
                    visible: shell.roomy
                    spacing: 0
                    KitText { text: "岚帆"; font.pixelSize: 25; font.weight: 800; lineSpacing: 1.1 }
                    KitText { text: "YOUR LITTLE UNIVERSE"; font.pixelSize: 7; font.letterSpacing: 1.2; color: Theme.primary }
                }
            }
            KitText {
                visible: shell.roomy
                Layout.leftMargin: 6
                Layout.bottomMargin: 12
                text: "探索你的喜欢"
                role: "bodySmall"
                color: Theme.onSurfaceVariant
            }

            Repeater {
                model: shell.entries
                delegate: SidebarEntry {
                    required property var modelData
                    Layout.fillWidth: true
                    kind: modelData.kind
                    label: modelData.sidebarLabel
                    iconName: modelData.sidebarIcon
                    roomy: shell.roomy
                    selected: shell.group === modelData.kind
                    onClicked: shell.tabKind(modelData.kind, modelData.sidebarLabel)
                }
            }

            Item { Layout.fillHeight: true }

            Rectangle {
                visible: shell.roomy && !shell.compact
                Layout.fillWidth: true
                Layout.bottomMargin: 10
                implicitHeight: moonColumn.implicitHeight + 28
                radius: 18
                color: Theme.alpha(Theme.primary, 0.08)
                Column {
                    id: moonColumn
                    anchors.fill: parent
                    anchors.margins: 14
                    spacing: 4
                    Icon { name: "bedtime"; size: 20; color: Theme.primary }
                    KitText { width: parent.width; text: "留一点时间给热爱"; role: "labelLarge" }
                    KitText { width: parent.width; text: "慢慢探索，自在阅读。"; role: "bodySmall"; color: Theme.onSurfaceVariant }
                }
            }

            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

            // Footer: the signed-in user.
            T.AbstractButton {
                id: footer
                objectName: "sidebar.footer"
                Layout.fillWidth: true
                implicitHeight: 56
                focusPolicy: Qt.StrongFocus
                Accessible.name: "我的岚帆"
                onClicked: shell.tabKind("mine", "我的岚帆")
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                background: Rectangle {
                    radius: 14
                    color: Theme.alpha(Theme.onSurface, footer.hovered ? 0.06 : 0)
                    FocusRing { shown: footer.visualFocus; gap: 0 }
                }
                leftPadding: shell.roomy ? 6 : 0
                rightPadding: shell.roomy ? 4 : 0
                topPadding: 0
                bottomPadding: 0
                contentItem: RowLayout {
                    spacing: 10
                    Avatar {
                        user: root.user
                        radius: 19
                        Layout.preferredWidth: 38
                        Layout.preferredHeight: 38
                        Layout.alignment: Qt.AlignVCenter
                        // Centred alone in the narrow sidebar.
                        Layout.leftMargin: shell.roomy ? 0 : (footer.width - width) / 2
                    }
                    Column {
                        visible: shell.roomy
                        Layout.fillWidth: true
                        KitText {
                            width: parent.width
                            text: root.user.nickname || root.user.name || ""
                            role: "labelLarge"
                            elide: Text.ElideRight
                            wrapMode: Text.NoWrap
                            maximumLineCount: 1
                        }
                        KitText {
                            // The lint of Qt 6.4 knows no qlonglong (its builtins lack it); the uid reads as a number here.
                            text: "UID " + (root.appState ? root.appState.uid : 0) // qmllint disable type
                            role: "bodySmall"
                            color: Theme.onSurfaceVariant
                        }
                    }
                    Icon { visible: shell.roomy; name: "unfold_more"; size: 18 }
                }
            }
        }
    }

    Rectangle {
        id: topBar
        visible: !shell.narrow
        x: sidebar.width
        width: parent.width - sidebar.width
        height: 83
        color: Theme.background
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.divider }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            spacing: 10
            IconButton {
                objectName: "shell.back"
                visible: shell.canGoBack
                iconName: "arrow_back"
                tip: "返回 " + shell.backShortcutLabel
                onClicked: shell.back()
            }
            KitText {
                visible: shell.showTitle
                text: shell.route.title
                font.pixelSize: 16
                font.weight: Font.Bold
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                Layout.maximumWidth: 220
            }
            Item {
                Layout.fillWidth: true
                implicitHeight: searchField.implicitHeight
                KitTextField {
                    id: searchField
                    objectName: "shell.search"
                    width: Math.min(parent.width, 490)
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.horizontalCenter: parent.horizontalCenter
                    implicitHeight: 48
                    topPadding: 12
                    bottomPadding: 12
                    iconName: "search"
                    rightPadding: shortcutHint.width + 28
                    placeholderText: "搜索作品、关键词…"
                    text: shell.searchText
                    onTextEdited: shell.searchText = text
                    onAccepted: shell.submitSearch(text)
                    KitText {
                        id: shortcutHint
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        text: shell.primaryModifierLabel + " K"
                        role: "bodySmall"
                        color: Theme.alpha(Theme.onSurfaceVariant, 0.7)
                        wrapMode: Text.NoWrap
                    }
                }
            }
            NoticeBellButton { appState: root.appState; onClicked: shell.open(Desk.route("noticeCenter", "消息提醒")) }
            IconButton {
                objectName: "shell.theme"
                iconName: root.appState && root.appState.dark ? "light_mode" : "dark_mode"
                tip: root.appState && root.appState.dark ? "切换浅色" : "切换深色"
                onClicked: shell.toggleDark()
            }
            IconButton {
                objectName: "shell.settings"
                iconName: "settings"
                tip: "设置"
                onClicked: shell.open(Desk.route("settings", "设置"))
            }
        }
    }

    // ---- narrow layout -----------------------------------------------------------------------
    // Built only while the window is narrow (a repeater of one: it builds in place).
    readonly property int appBarHeight: 58
    readonly property int bottomBarHeight: 64
    // The lint of Qt 6.4 types Qt.inputMethod as a plain QObject; at run time it is the QInputMethod.
    readonly property bool bottomBarShown: shell.narrow && shell.atTop && !Qt.inputMethod.visible // qmllint disable type
    Repeater {
        model: shell.narrow ? 1 : 0
        delegate: Rectangle {
            id: appBar
            width: root.width
            height: root.appBarHeight
            color: Theme.surface
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.divider }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                spacing: 4
                Item {
                    implicitWidth: 42
                    implicitHeight: 42
                    Icon { anchors.centerIn: parent; visible: shell.atTop; name: "auto_awesome"; size: 24; color: Theme.primary }
                    IconButton {
                        anchors.fill: parent
                        visible: !shell.atTop
                        iconName: "arrow_back"
                        tip: "返回"
                        onClicked: shell.back()
                    }
                }
                KitText {
                    Layout.fillWidth: true
                    text: shell.atTop && shell.route.kind === "home" ? "岚帆" : shell.route.title
                    role: "titleMedium"
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                IconButton {
                    objectName: "mobile.search"
                    visible: shell.route.kind !== "editor"
                    iconName: "search"
                    tip: "搜索作品与作者"
                    onClicked: root.openMobileSearch()
                }
                NoticeBellButton { appState: root.appState; onClicked: shell.open(Desk.route("noticeCenter", "消息提醒")) }
            }
        }
    }
    Repeater {
        model: shell.narrow ? 1 : 0
        delegate: Rectangle {
            id: bottomBar
            visible: root.bottomBarShown
            width: root.width
            height: root.bottomBarHeight
            y: root.height - height
            color: Theme.surface
            Rectangle { width: parent.width; height: 1; color: Theme.divider }
            Row {
                anchors.fill: parent
                anchors.topMargin: 1
                Repeater {
                    model: shell.entries
                    delegate: Item {
                        id: barEntry
                        required property var modelData
                        readonly property bool selected: shell.route.kind === modelData.kind
                        objectName: "mobile.nav." + modelData.kind
                        width: bottomBar.width / 7
                        height: bottomBar.height - 1
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.barLabel
                        Accessible.selected: selected
                        TapHandler { onTapped: shell.tabKind(barEntry.modelData.kind, barEntry.modelData.barLabel) }
                        Column {
                            anchors.centerIn: parent
                            spacing: 3
                            Rectangle {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 48
                                height: 28
                                radius: 14
                                color: barEntry.selected ? Theme.alpha(Theme.primary, 0.14) : "transparent"
                                Behavior on color { ColorAnimation { duration: 180 } }
                                Icon {
                                    anchors.centerIn: parent
                                    name: barEntry.modelData.barIcon
                                    size: 21
                                    color: barEntry.selected ? Theme.primary : Theme.onSurfaceVariant
                                }
                            }
                            KitText {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: barEntry.modelData.barLabel
                                font.pixelSize: 11
                                font.weight: barEntry.selected ? Font.Bold : Font.Normal
                                color: barEntry.selected ? Theme.primary : Theme.onSurfaceVariant
                                wrapMode: Text.NoWrap
                            }
                        }
                    }
                }
            }
        }
    }

    // ---- page area ---------------------------------------------------------------------------
    Item {
        id: pageArea
        objectName: "shell.pageArea"
        clip: true
        x: shell.narrow ? 0 : sidebar.width
        y: shell.narrow ? root.appBarHeight : topBar.height
        width: parent.width - x
        height: parent.height - y - (root.bottomBarShown ? root.bottomBarHeight : 0)
        PageHost {
            id: pageHost
            objectName: "shell.page"
            anchors.fill: parent
        }
    }

    // The notice banner over sidebar, top bar and page area.
    NoticeOverlay {
        anchors.fill: parent
        appState: root.appState
        deskScope: shell.scope
    }

    // The narrow layout's search dialog, made at its first opening.
    Loader { id: mobileSearch }
    function openMobileSearch() {
        if (!mobileSearch.item) mobileSearch.setSource("ShellSearchDialog.qml", { "shell": shell })
        const dialog = mobileSearch.item as ShellSearchDialog
        dialog.open()
    }

    // Release updates: offered once after the shell's first frame, while the shell is still shown.
    ReleaseUpdates {
        id: releaseUpdates
        appState: root.appState
        onMessage: (text) => SharedActions.message(root, text)
    }
    Connections {
        id: firstFrame
        target: root.Window.window
        function onFrameSwapped() {
            firstFrame.enabled = false
            if (root.visible) releaseUpdates.offerStartupUpdate()
        }
    }
}
