import QtQuick
import Lyrano.App

// A Material icon by its ligature name ("home", "search", …).
Text {
    property string name
    property int size: 21
    text: name
    textFormat: Text.PlainText
    color: Theme.onSurfaceVariant
    font.family: Theme.iconFont
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
}
