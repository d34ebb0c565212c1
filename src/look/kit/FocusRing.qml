import QtQuick
import Lyrano.App

// The keyboard focus mark of the kit's controls: an outline in the primary colour just outside
// the control while it holds focus that came from the keyboard (Tab, Backtab, a shortcut). Put it
// inside the control's background, which it follows with its corner radius.
Rectangle {
    required property bool shown
    property real gap: 2
    anchors.fill: parent
    anchors.margins: -gap - border.width
    // The ring follows the rounding of a parent that has one.
    radius: (parent && parent.radius !== undefined ? parent.radius : 0) + gap + border.width // qmllint disable type
    color: "transparent"
    border.width: 2
    border.color: Theme.primary
    visible: shown
}
