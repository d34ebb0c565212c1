import QtQuick
import Lyrano.App

// Text in one role of the type scale.
Text {
    property string role: "bodyMedium"
    color: Theme.onSurface
    font.pixelSize: Theme.textSize(role)
    font.weight: Theme.textWeight(role)
    font.letterSpacing: Theme.letterSpacing(role)
    // Line height spaces lines apart; on a single line it would only push the text off centre.
    lineHeight: lineCount > 1 ? Theme.lineHeight(role) : 1
    wrapMode: Text.Wrap
}
