import QtQuick
import Lyrano.App

// One labelled field of an editor dialog followed by a gap of 14: a one-line field, or with
// `lines` of 2 or more a field of at least that many lines (at most `maxLines`) that takes line
// breaks.
// `suffixIcon` puts a button inside the field's end.
Column {
    id: root
    property string label
    property string text
    property int lines: 1
    property int maxLines: 8
    property int maximumLength: 0
    property bool readOnly: false
    property bool invalid: false
    property string placeholder
    property string suffixIcon
    property string suffixTip
    property bool mono: false
    readonly property Item input: lines < 2 ? single : multi
    signal edited(string text)
    signal accepted()
    signal suffixClicked()
    // Focused with its text selected, so typing replaces a prefilled text.
    function focusField() {
        root.input.forceActiveFocus()
        // The field is a TextInput or a TextEdit, which share no type with these members.
        root.input.selectAll() // qmllint disable type
    }

    width: parent ? parent.width : 280
    bottomPadding: 14

    KitTextField {
        id: single
        visible: root.lines < 2
        width: root.width
        label: root.label
        text: root.text
        readOnly: root.readOnly
        invalid: root.invalid
        placeholderText: root.placeholder
        maximumLength: root.maximumLength > 0 ? root.maximumLength : 32767
        rightPadding: root.suffixIcon !== "" ? 52 : 18
        onTextEdited: root.edited(text)
        onAccepted: root.accepted()
        IconButton {
            visible: root.suffixIcon !== ""
            iconName: root.suffixIcon
            tip: root.suffixTip
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            onClicked: root.suffixClicked()
        }
    }
    KitTextArea {
        id: multi
        visible: root.lines >= 2
        width: root.width
        label: root.label
        text: root.text
        readOnly: root.readOnly
        placeholderText: root.placeholder
        maximumLength: root.maximumLength
        counted: false
        // The 6.4 lint's Application type lacks its font.
        font.family: root.mono ? Theme.monoFont.family : Qt.application.font.family // qmllint disable type
        height: Math.min(Math.max(implicitHeight, topPadding + bottomPadding + root.lines * font.pixelSize * 1.5),
                         topPadding + bottomPadding + root.maxLines * font.pixelSize * 1.5)
        onTextChanged: if (activeFocus) root.edited(text)
    }
}
