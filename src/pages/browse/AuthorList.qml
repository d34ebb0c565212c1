pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The authors found by a search, one card a row, centred and at most 1500 wide.
Item {
    id: root
    property alias model: view.model
    property alias header: view.header
    property alias footer: view.footer
    property real inset: 32
    property var storage: null
    property string storageKey: "author-list"
    signal authorTapped(int id)
    // Scrolled rows never draw over what lies above the list.
    clip: true

    readonly property real inner: Math.max(0, Math.min(1500, width - inset * 2))

    ListView {
        id: view
        x: (root.width - root.inner) / 2
        width: root.inner
        height: root.height
        topMargin: root.inset
        bottomMargin: root.inset
        spacing: 12
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        T.ScrollBar.vertical: bar
        ScrollMemory { view: view; storage: root.storage; storageKey: root.storageKey }
        delegate: Item {
            id: row
            required property int userId
            required property string nickname
            required property var user
            required property string line
            width: view.width
            height: 82
            HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: root.authorTapped(row.userId) }
            Rectangle {
                anchors.fill: parent
                radius: 20
                color: Theme.surface
                border.width: 1
                border.color: Theme.alpha(hover.hovered ? Theme.brand : Theme.outlineVariant, hover.hovered ? 0.4 : 0.3)
            }
            Avatar {
                id: face
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                user: row.user
                radius: 25
            }
            Column {
                x: face.x + face.width + 14
                width: parent.width - x - 48
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                KitText {
                    width: parent.width
                    text: row.nickname
                    role: "titleMedium"
                    font.weight: Font.Bold
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                }
                KitText {
                    width: parent.width
                    text: row.line
                    role: "bodySmall"
                    color: Theme.onSurfaceVariant
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                }
            }
            Icon {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron_right"
            }
        }
    }
    KitScrollBar {
        id: bar
        anchors.right: parent.right
        height: parent.height
    }
}
