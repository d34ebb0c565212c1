import QtQuick
import Lyrano.App

// Text in one role of the type scale. Lines of a wrapped text are `lineSpacing` times the pixel
// size apart, in whole pixels: a proportional line height would multiply the CJK face's own
// (much taller) line spacing instead.
Text {
    property string role: "bodyMedium"
    property real lineSpacing: Theme.lineHeight(role)
    color: Theme.onSurface
    font.pixelSize: Theme.textSize(role)
    font.weight: Theme.textWeight(role)
    font.letterSpacing: Theme.letterSpacing(role)
    // On a single line the spacing would only push the text off centre.
    lineHeightMode: lineCount > 1 ? Text.FixedHeight : Text.ProportionalHeight
    lineHeight: lineCount > 1 ? Theme.linePixels(font.pixelSize, lineSpacing) : 1
    wrapMode: Text.Wrap
}
