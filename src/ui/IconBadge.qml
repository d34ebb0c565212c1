import QtQuick
import Lyrano.App

// A rounded square tinted from the brand colour with the icon at half its size.
Rectangle {
    property string icon
    property real size: 46
    width: size
    height: size
    radius: 0.31 * size
    border.width: 1
    border.color: Theme.alpha(Theme.brand, 0.10)
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: Theme.alpha(Theme.brand, 0.14) }
        GradientStop { position: 1; color: Theme.alpha(Theme.secondary, 0.13) }
    }
    Icon {
        anchors.centerIn: parent
        name: parent.icon
        size: Math.round(parent.size / 2)
        color: Theme.primary
    }
}
