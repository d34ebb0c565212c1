pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import QtQuick.Templates as T
import Lyrano.App

// A drop-down on the field fill: a small label above the chosen entry, the entries in a menu.
// The model is a list of texts.
T.ComboBox {
    id: control
    property string label

    implicitWidth: 280
    implicitHeight: 56
    leftPadding: 18
    rightPadding: 44
    topPadding: label !== "" ? 24 : 17
    bottomPadding: label !== "" ? 10 : 17
    opacity: enabled ? 1 : 0.45
    font: Theme.textFontOfSize(15)

    delegate: T.ItemDelegate {
        id: entry
        required property int index
        required property var modelData
        width: ListView.view ? ListView.view.width : implicitWidth
        implicitHeight: 44
        leftPadding: 16
        rightPadding: 16
        highlighted: control.highlightedIndex === index
        contentItem: KitText {
            text: entry.modelData
            role: "bodyLarge"
            color: control.currentIndex === entry.index ? Theme.primary : Theme.onSurface
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
        }
        background: Rectangle {
            color: entry.highlighted || entry.hovered ? Theme.alpha(Theme.primary, 0.1) : "transparent"
        }
    }

    indicator: Icon {
        name: "expand_more"
        x: control.width - width - 14
        y: (control.height - height) / 2
        color: control.activeFocus ? Theme.primary : Theme.onSurfaceVariant
    }

    contentItem: KitText {
        text: control.displayText
        role: "bodyLarge"
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }

    KitText {
        visible: control.label !== ""
        text: control.label
        x: control.leftPadding
        y: 7
        role: "bodySmall"
        color: control.activeFocus ? Theme.primary : Theme.onSurfaceVariant
        wrapMode: Text.NoWrap
    }

    background: Rectangle {
        radius: 14
        color: Theme.fieldFill
        border.width: control.activeFocus ? 1.5 : 0
        border.color: Theme.primary
    }

    // Under the field, or above it where the window has no room below; shifted inside the window
    // when neither fits.
    popup: T.Popup {
        objectName: "kitComboBox.popup"
        y: control.height + 4
        width: control.width
        margins: 8
        implicitHeight: Math.min(contentItem.implicitHeight + topPadding + bottomPadding, 320)
        onAboutToShow: {
            const window = control.Window.window
            const below = control.mapToItem(null, 0, control.height).y + 4
            y = !window || below + implicitHeight + margins <= window.height || below - control.height - 8 < implicitHeight + margins
                ? control.height + 4 : -implicitHeight - 4
        }
        topPadding: 6
        bottomPadding: 6
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.delegateModel
            currentIndex: control.highlightedIndex
        }
        background: Rectangle {
            objectName: "kitComboBox.surface"
            radius: 14
            color: Theme.surfaceContainerHigh
            border.color: Theme.divider
            border.width: 1
        }
    }
}
