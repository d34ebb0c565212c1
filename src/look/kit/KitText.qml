import QtQuick
import Lyrano.App

// Text in one role of the type scale, shown as plain text: what it shows may come from the site,
// the service or an AI answer. A view that built escaped markup itself sets `textFormat` and says
// so at that line.
//
// Two lines stand round(`lineSpacing` × pixel size) apart, whatever the face: a proportional line
// height would multiply the CJK face's own (much taller) line spacing instead. Views set
// `lineSpacing`, never `lineHeight`. Each line is centred in its pitch, one line alone too.
Text {
    property string role: "bodyMedium"
    property real lineSpacing: Theme.lineHeight(role)
    readonly property int linePitch: TextPitch.pixels(font.pixelSize, lineSpacing)
    readonly property real lead: TextPitch.halfLeading(font, linePitch)
    color: Theme.onSurface
    font.pixelSize: Theme.textSize(role)
    font.weight: Theme.textWeight(role)
    font.letterSpacing: Theme.letterSpacing(role)
    textFormat: Text.PlainText
    lineHeightMode: Text.FixedHeight
    lineHeight: linePitch
    topPadding: lead
    bottomPadding: -lead
    wrapMode: Text.Wrap

    // A view that sets the line height itself brings back lines a pixel apart or the face's own
    // spacing: said loudly, so that a page's test fails.
    function checkPitch() {
        if (lineHeightMode !== Text.FixedHeight || lineHeight !== linePitch)
            console.warn("KitText: space lines with lineSpacing (a factor of the size), not lineHeight")
    }
    onLineHeightChanged: checkPitch()
    onLineHeightModeChanged: checkPitch()
    Component.onCompleted: checkPitch()
}
