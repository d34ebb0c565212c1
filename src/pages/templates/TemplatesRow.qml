import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Lyrano.App

// One tappable row of the templates page: a leading mark, a title of at most `titleLines` lines,
// an optional second line and an optional trailing mark.
T.ItemDelegate {
    id: row
    property string iconName
    property string title
    property string subtitle
    property string trailingIcon
    property int titleLines: 1
    property bool selected: false
    width: parent ? parent.width : 260
    implicitHeight: Math.max(48, implicitContentHeight + 16)
    leftPadding: 12
    rightPadding: 12
    opacity: enabled ? 1 : 0.45
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    contentItem: RowLayout {
        spacing: 10
        Icon {
            visible: row.iconName !== ""
            name: row.iconName
            size: 20
            color: row.selected ? Theme.primary : Theme.onSurfaceVariant
        }
        Column {
            Layout.fillWidth: true
            KitText {
                width: parent.width
                text: row.title
                maximumLineCount: row.titleLines
                elide: Text.ElideRight
                wrapMode: row.titleLines > 1 ? Text.Wrap : Text.NoWrap
            }
            KitText {
                visible: row.subtitle !== ""
                width: parent.width
                text: row.subtitle
                role: "bodySmall"
                color: Theme.onSurfaceVariant
                elide: Text.ElideRight
                wrapMode: Text.NoWrap
            }
        }
        Icon {
            visible: row.trailingIcon !== ""
            name: row.trailingIcon
            size: 18
            color: Theme.onSurfaceVariant
        }
    }
    background: Rectangle {
        radius: 12
        color: row.selected ? Theme.alpha(Theme.primary, 0.12) : Theme.onSurface
        opacity: row.selected ? 1 : row.down ? 0.12 : row.hovered ? 0.06 : 0
    }
    FocusRing { shown: row.visualFocus; gap: -2; radius: 12 }
}
