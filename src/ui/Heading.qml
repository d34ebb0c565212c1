import QtQuick
import Lyrano.App

// The page heading: icon badge, title and subtitle; a trailing view at the right, or under the
// title when the column is narrow (an icon button always stays at the right).
Item {
    id: heading
    property string title
    property string subtitle
    property Item trailing: null
    property bool trailingIsIconButton: false

    readonly property bool narrow: width < 600
    readonly property bool stacked: narrow && trailing !== null && !trailingIsIconButton

    width: parent ? parent.width : 600
    implicitHeight: (stacked ? row.height + 12 + (trailing ? trailing.height : 0)
                             : Math.max(row.height, trailing ? trailing.height : 0)) + 24

    onTrailingChanged: if (trailing) trailing.parent = trailingBox

    Row {
        id: row
        spacing: 13
        width: heading.stacked || !heading.trailing ? heading.width
                                                     : heading.width - 18 - heading.trailing.width
        IconBadge {
            id: badge
            icon: SharedActions.pageIcon(heading.title)
            size: heading.narrow ? 40 : 46
        }
        Column {
            width: row.width - badge.width - row.spacing
            y: Math.max(0, (badge.height - height) / 2)
            KitText {
                width: parent.width
                text: heading.title
                font.pixelSize: heading.narrow ? 23 : 27
                font.weight: 800
                lineSpacing: 1.28
                font.letterSpacing: -0.35
            }
            Item { width: 1; height: 6; visible: heading.subtitle !== "" }
            KitText {
                visible: heading.subtitle !== ""
                width: parent.width
                text: heading.subtitle
                role: "bodyMedium"
                color: Theme.onSurfaceVariant
                lineSpacing: 1.6
            }
        }
    }
    Item {
        id: trailingBox
        x: heading.stacked ? 0 : heading.width - width
        y: heading.stacked ? row.height + 12 : Math.max(0, (row.height - height) / 2)
        width: heading.trailing ? heading.trailing.width : 0
        height: heading.trailing ? heading.trailing.height : 0
    }
}
