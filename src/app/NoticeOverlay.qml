// Not a bound file: the banner is built by a Loader (Qt 6.4 refuses a bound component there).
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Lyrano.App

// The notice banner floating over the shell's content, top right.
Item {
    id: overlay
    required property AppState appState
    property DeskScope deskScope

    NoticeOverlayState {
        id: banner
        appState: overlay.appState
        scope: overlay.deskScope
        viewWidth: overlay.width
    }

    // Built while a banner is up: most of the time there is none.
    Loader {
        active: banner.shown
        anchors.fill: parent
        // qmllint disable unqualified
        sourceComponent: Item {
            T.AbstractButton {
                id: card
                objectName: "notices.banner"
                visible: banner.shown
                x: overlay.width - width - 12
                y: 68
                width: banner.cardWidth
                implicitHeight: cardRow.implicitHeight + 28
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.AlertMessage
                Accessible.name: banner.title
                Accessible.description: banner.line
                onClicked: banner.openBanner()
                background: Rectangle {
                    radius: 18
                    color: Theme.surface
                    border.width: 1
                    border.color: Theme.alpha(Theme.primary, 0.25)
                    FocusRing { shown: card.visualFocus; gap: 0 }
                }
                // A Templates control has no default content to skip: ids in this one defer nothing.
                contentItem: RowLayout { // qmllint disable deferred-property-id
                    id: cardRow
                    spacing: 12
                    IconBadge { icon: banner.icon; size: 40; Layout.alignment: Qt.AlignTop }
                    Column {
                        Layout.fillWidth: true
                        spacing: 2
                        KitText {
                            width: parent.width
                            text: banner.title
                            role: "titleSmall"
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        KitText {
                            width: parent.width
                            text: banner.line
                            font.pixelSize: 12
                            color: Theme.onSurfaceVariant
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                    }
                    IconButton {
                        objectName: "notices.bannerClose"
                        iconName: "close"
                        tip: "关闭提醒横幅"
                        Layout.alignment: Qt.AlignTop
                        onClicked: banner.close()
                    }
                }
                leftPadding: 14
                rightPadding: 8
                topPadding: 14
                bottomPadding: 14
            }
        }
        // qmllint enable unqualified
    }
}
