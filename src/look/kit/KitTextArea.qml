import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// A filled multi-line field with an optional code-point limit and counter; plain text, its lines
// `lineSpacing` times the size apart.
T.TextArea {
    id: control
    property string label
    property int maximumLength: 0          // 0: no limit
    property bool counted: true            // the "n / limit" counter under the text
    property int length: TextLimits.count(text)
    property real lineSpacing: Theme.lineHeight("bodyLarge")
    // Whether the field holds no text, known without reading a long text whole at each change.
    property bool textEmpty: true

    implicitWidth: 320
    implicitHeight: Math.max(96, contentHeight + topPadding + bottomPadding)
    leftPadding: 18
    rightPadding: 18
    topPadding: label !== "" ? 26 : 16
    bottomPadding: maximumLength > 0 && counted ? 28 : 16
    color: Theme.onSurface
    selectionColor: Theme.alpha(Theme.primary, 0.35)
    selectedTextColor: Theme.onSurface
    placeholderTextColor: Theme.alpha(Theme.onSurfaceVariant, 0.7)
    font: Theme.textFontOfSize(15)
    wrapMode: TextEdit.Wrap
    textFormat: TextEdit.PlainText
    selectByMouse: true

    LinePitch {
        document: control.textDocument
        pitch: TextPitch.pixels(control.font.pixelSize, control.lineSpacing)
    }

    Component.onCompleted: textEmpty = getText(0, 1) === ""
    onTextChanged: {
        textEmpty = getText(0, 1) === ""
        if (maximumLength > 0 && length > maximumLength) {
            const cursor = cursorPosition
            text = TextLimits.truncate(text, maximumLength)
            cursorPosition = Math.min(cursor, text.length)
        }
    }

    KitText {
        visible: control.placeholderText !== "" && control.textEmpty && control.preeditText.length === 0
        text: control.placeholderText
        x: control.leftPadding
        y: control.topPadding
        width: control.width - control.leftPadding - control.rightPadding
        role: "bodyLarge"
        color: control.placeholderTextColor
    }
    KitText {
        visible: control.label !== ""
        text: control.label
        x: 18
        y: 7
        role: "bodySmall"
        color: control.activeFocus ? Theme.primary : Theme.onSurfaceVariant
    }
    KitText {
        visible: control.maximumLength > 0 && control.counted
        text: control.length + " / " + control.maximumLength
        role: "bodySmall"
        color: Theme.onSurfaceVariant
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        anchors.rightMargin: 14
    }
    background: Rectangle {
        radius: 14
        color: Theme.fieldFill
        border.width: control.activeFocus ? 1.5 : 0
        border.color: Theme.primary
    }

    readonly property alias contextMenu: textMenu
    TextContextMenu { id: textMenu; target: control }
}
