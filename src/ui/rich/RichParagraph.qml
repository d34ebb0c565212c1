// Not a bound file: components here are built by a Loader, outside their creation context, which Qt
// 6.4 refuses for a bound component. The lint cannot follow the file's ids into them; they are
// marked for it (qmllint disable unqualified).
import QtQuick
import Lyrano.App

// One paragraph: its runs flow in reading order; rich text wraps at the column's width.
Flow {
    id: paragraph
    required property var block
    required property Item renderer
    // The paragraph's place among its content's blocks (for the content's one selection).
    property int blockIndex: -1
    // The width the runs would take on one line, for paragraphs nested inline.
    readonly property real naturalWidth: {
        let sum = 0
        for (let i = 0; i < runs.count; ++i) {
            const item = runs.itemAt(i)
            if (item) sum += item.naturalWidth
        }
        return sum
    }

    Repeater {
        id: runs
        model: paragraph.block.runs
        // qmllint disable unqualified
        delegate: Item {
            id: run
            required property var modelData
            required property int index
            // Every part names its natural size; which part is loaded is known only at run time.
            readonly property real naturalWidth: loader.item ? loader.item.naturalWidth : 0 // qmllint disable type
            width: loader.width
            height: loader.height
            Loader {
                id: loader
                sourceComponent: {
                    switch (run.modelData.kind) {
                    case "sticker": return sticker
                    case "spoiler": return spoiler
                    case "rainbow": return rainbow
                    default: return paragraph.renderer.selection ? selectableText : text
                    }
                }
            }
            Component {
                id: text
                RichRun {
                    html: run.modelData.html
                    renderer: paragraph.renderer
                    width: Math.min(naturalWidth, paragraph.width)
                }
            }
            Component {
                id: selectableText
                RichSelectableRun {
                    html: run.modelData.html
                    renderer: paragraph.renderer
                    selection: paragraph.renderer.selection
                    blockIndex: paragraph.blockIndex
                    runIndex: run.index
                    width: Math.min(naturalWidth, paragraph.width)
                }
            }
            Component {
                id: sticker
                RichSticker {
                    url: run.modelData.url
                    alt: run.modelData.alt
                    fontSize: paragraph.renderer.fontSize
                }
            }
            Component {
                id: spoiler
                RevealText {
                    html: run.modelData.html
                    renderer: paragraph.renderer
                    availableWidth: paragraph.width
                }
            }
            Component {
                id: rainbow
                NestedContent {
                    width: Math.min(Math.max(1, naturalWidth), paragraph.width)
                    html: run.modelData.html   // coloured by the model
                    renderer: paragraph.renderer
                }
            }
        }
        // qmllint enable unqualified
    }
}
