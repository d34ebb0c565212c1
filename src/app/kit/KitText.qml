import QtQuick
import Lyrano.App

// Text in one role of the type scale.
Text {
    property string role: "bodyMedium"
    color: Theme.onSurface
    font.pixelSize: Theme.textSize(role)
    font.weight: Theme.textWeight(role)
    font.letterSpacing: Theme.letterSpacing(role)
    lineHeight: Theme.lineHeight(role)
    wrapMode: Text.Wrap
}
