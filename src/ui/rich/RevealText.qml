// Not a bound file: components here are built by a Loader, outside their creation context, which Qt
// 6.4 refuses for a bound component. The lint cannot follow the file's ids into them; they are
// marked for it (qmllint disable unqualified).
import QtQuick
import Lyrano.App

// Hidden text: a dark pill until clicked, then its content on a light brand tint; each click
// switches between the two.
Rectangle {
    id: reveal
    objectName: "rich.spoiler"
    property string html
    // A RichContent, which a part cannot name (RichContent builds its parts), so the lint
    // sees an Item where its members are read: those reads are marked for it.
    required property Item renderer
    property real availableWidth: 400
    property bool revealed: false
    readonly property real naturalWidth: width
    radius: 5
    color: revealed ? RichStyle.spoilerRevealed : RichStyle.spoilerHidden
    // Every part names its natural size; which part is loaded is known only at run time.
    width: revealed ? Math.min((body.item ? body.item.naturalWidth : 0) + 12, availableWidth) // qmllint disable type
                    : hint.implicitWidth + 12
    height: revealed && body.item ? body.item.height + 6 // qmllint disable type
                                  : RichStyle.linePixels(renderer.fontSize)

    Text {
        id: hint
        visible: !reveal.revealed
        anchors.centerIn: parent
        text: RichStyle.spoilerHint
        textFormat: Text.PlainText
        color: RichStyle.spoilerHiddenText
        font.pixelSize: 12
    }
    Loader {
        id: body
        active: reveal.revealed
        x: 6
        y: 3
        // Never zero wide: the body measures its text only once it has a width to build at.
        width: Math.max(1, reveal.width - 12)
        // qmllint disable unqualified
        sourceComponent: NestedContent {
            html: reveal.html
            renderer: reveal.renderer
        }
        // qmllint enable unqualified
    }

    TapHandler {
        objectName: "spoiler.toggle"
        onTapped: {
            reveal.revealed = !reveal.revealed
            reveal.renderer.keepPart(reveal) // qmllint disable type
        }
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
