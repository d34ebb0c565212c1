// Not a bound file: its component is built by a Loader (Qt 6.4 refuses a bound component there).
import QtQuick
import Lyrano.App

// A KitToolTip over the item this sits in, made only while it is wanted: a view with many
// buttons builds no popup before one of them is pointed at. Zero-sized, it takes no room.
Loader {
    id: lazy
    property string text
    // The item is pointed at or has the keyboard's focus.
    property bool wanted: false
    readonly property Item anchorItem: parent
    active: wanted && text !== ""
    // qmllint disable unqualified
    sourceComponent: Item {
        KitToolTip {
            parent: lazy.anchorItem
            text: lazy.text
            visible: lazy.wanted
        }
    }
    // qmllint enable unqualified
}
