import QtQuick
import Lyrano.App

// A rounded surface for grouped content.
Rectangle {
    id: card
    default property alias content: body.data
    property int padding: 18
    radius: 18
    color: Theme.surface
    border.color: Theme.divider
    border.width: 1
    implicitWidth: body.childrenRect.width + padding * 2
    implicitHeight: body.childrenRect.height + padding * 2

    Item {
        id: body
        anchors.fill: parent
        anchors.margins: card.padding
    }
}
