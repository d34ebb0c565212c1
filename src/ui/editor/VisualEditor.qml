import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The post body in the visual mode: the visible text of the HTML source, edited in place, with
// images and site components drawn inline. The surface does the binding; this only lays out and
// forwards presses.
Flickable {
    id: view
    property alias surface: binder
    property alias edit: field
    // The height the text takes (the field itself fills the view at the least).
    readonly property real textHeight: field.implicitHeight
    property real windowWidth: width
    property string placeholder
    property real fontSize: 16
    // The least height of a line in pixels; 0 keeps the font's own.
    property real lineHeight: 0
    // Keys the owner handles before the field (its own shortcuts); it accepts what it takes.
    property var keyHandler: null
    // A secondary press that is not on an image: the owner opens the editor's context menu.
    signal contextMenuRequested(point position)

    contentWidth: width
    contentHeight: field.height
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    T.ScrollBar.vertical: KitScrollBar {}

    function ensureVisible(rect) {
        if (contentY >= rect.y)
            contentY = rect.y
        else if (contentY + height <= rect.y + rect.height)
            contentY = rect.y + rect.height - height
    }

    VisualEditorSurface {
        id: binder
        textEdit: field
        windowWidth: view.windowWidth
        lineHeight: view.lineHeight
    }

    TextEdit {
        id: field
        objectName: "visualEditorField"
        width: view.width
        // A click anywhere in the box, below the last line too, puts the caret in the body.
        height: Math.max(implicitHeight, view.height)
        padding: 18
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        selectByMouse: true
        persistentSelection: true
        color: Theme.onSurface
        selectionColor: Theme.alpha(Theme.primary, 0.35)
        selectedTextColor: Theme.onSurface
        font.pixelSize: view.fontSize
        onCursorRectangleChanged: view.ensureVisible(cursorRectangle)
        Keys.onPressed: (event) => { if (view.keyHandler) view.keyHandler(event) }

        KitText {
            visible: view.placeholder !== "" && field.length === 0 && field.preeditText.length === 0
            x: field.leftPadding
            y: field.topPadding
            width: field.width - field.leftPadding - field.rightPadding
            text: view.placeholder
            font.pixelSize: view.fontSize
            color: Theme.alpha(Theme.onSurfaceVariant, 0.7)
        }

        TapHandler {
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onTapped: function(eventPoint, button) {
                const secondary = button === Qt.RightButton
                if (!binder.activateAt(eventPoint.position, secondary, field.mapToGlobal(eventPoint.position))
                        && secondary)
                    view.contextMenuRequested(eventPoint.position)
            }
            onLongPressed: binder.activateAt(point.position, true, field.mapToGlobal(point.position))
        }
        HoverHandler {
            id: hover
        }
        KitToolTip {
            readonly property string tip: hover.hovered ? binder.tooltipAt(hover.point.position) : ""
            text: tip
            visible: tip.length > 0
            x: hover.point.position.x
            y: hover.point.position.y + 18
        }
    }
}
