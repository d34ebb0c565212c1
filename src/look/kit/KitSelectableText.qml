import QtQuick
import Lyrano.App

// Text the reader can select and copy, in one role of the type scale: plain text (what it shows
// may come from outside), its lines round(`lineSpacing` × pixel size) apart as every text's are.
TextEdit {
    id: control
    property string role: "bodyMedium"
    property real lineSpacing: Theme.lineHeight(role)
    readOnly: true
    selectByMouse: true
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    color: Theme.onSurface
    selectionColor: Theme.alpha(Theme.primary, 0.35)
    selectedTextColor: color
    font.pixelSize: Theme.textSize(role)
    font.weight: Theme.textWeight(role)

    LinePitch {
        document: control.textDocument
        pitch: TextPitch.pixels(control.font.pixelSize, control.lineSpacing)
    }
}
