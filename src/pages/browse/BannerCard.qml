import QtQuick
import Lyrano.App

// One card of the home banner: icon tile, label (and the sync word), title and two lines of text.
Item {
    id: card
    property string label
    property string status
    property string title
    property string content
    property string icon
    property bool discoveryStyle: false
    signal tapped()

    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: card.tapped() }

    Rectangle {
        anchors.fill: parent
        radius: 18
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.alpha(Theme.brand, card.discoveryStyle ? 0.16 : 0.12) }
            GradientStop { position: 1; color: Theme.alpha(Theme.secondary, card.discoveryStyle ? 0.14 : 0.06) }
        }
        border.width: 1
        border.color: Theme.alpha(Theme.brand, hover.hovered ? 0.3 : 0.14)
    }
    Rectangle {
        id: tile
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        width: 42
        height: 42
        radius: 13
        color: Theme.alpha(Theme.brand, 0.16)
        Icon { anchors.centerIn: parent; name: card.icon; size: 22; color: Theme.brand }
    }
    Column {
        x: tile.x + tile.width + 16
        width: parent.width - x - 48
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Row {
            spacing: 8
            KitText { text: card.label; role: "labelLarge"; color: Theme.brand; wrapMode: Text.NoWrap }
            KitText {
                visible: card.status !== ""
                text: card.status
                role: "bodySmall"
                color: Theme.onSurfaceVariant
                wrapMode: Text.NoWrap
            }
        }
        KitText {
            width: parent.width
            text: card.title
            role: "titleMedium"
            font.weight: Font.Bold
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        KitText {
            width: parent.width
            text: card.content
            role: "bodySmall"
            color: Theme.onSurfaceVariant
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
    Icon {
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron_right"
        size: 22
    }
}
