// Not a bound file: components here are built by a Loader, outside their creation context, which Qt
// 6.4 refuses for a bound component. The lint cannot follow the file's ids into them; they are
// marked for it (qmllint disable unqualified).
import QtQuick
import Lyrano.App

// A collapsible section: the heading toggles its body, which is rendered with 12 of padding.
Column {
    id: section
    objectName: "rich.details"
    required property var block
    // A RichContent, which a part cannot name (RichContent builds its parts), so the lint
    // sees an Item where its members are read: those reads are marked for it.
    required property Item renderer
    property bool expanded: block.open
    readonly property real naturalWidth: 100000  // takes the whole column
    spacing: 0

    Rectangle {
        objectName: "details.heading"
        width: section.width
        height: heading.implicitHeight + 16
        radius: 10
        color: Theme.alpha(Theme.brand, hover.hovered ? 0.12 : 0.07)
        Icon {
            id: chevron
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            name: section.expanded ? "expand_more" : "chevron_right"
            color: Theme.primary
            size: 20
        }
        KitText {
            id: heading
            x: chevron.x + chevron.width + 6
            width: parent.width - x - 12
            anchors.verticalCenter: parent.verticalCenter
            text: section.block.summary
            font.pixelSize: section.renderer.fontSize // qmllint disable type
            font.weight: 600
            lineSpacing: RichStyle.lineHeight
        }
        HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
        TapHandler {
            onTapped: {
                section.expanded = !section.expanded
                section.renderer.keepPart(section) // qmllint disable type
            }
        }
    }
    Loader {
        active: section.expanded
        visible: active
        x: 12
        width: section.width - 24
        // qmllint disable unqualified
        sourceComponent: Item {
            height: inner.height + 24
            NestedContent {
                id: inner
                y: 12
                width: parent.width
                html: section.block.html
                renderer: section.renderer
            }
        }
        // qmllint enable unqualified
    }
}
