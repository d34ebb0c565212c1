import QtQuick
import Lyrano.App

// A renderer inside a renderer (rainbow text, a section's body, a revealed spoiler, a box). It is
// loaded by address because a view cannot name its own type among its parts. Nested renderers
// keep the size and bounds of the one around them and hand it their taps; they get an empty
// source page and auto-preview unless told otherwise.
Loader {
    id: nested
    property string html
    required property Item renderer
    property string sourceUrl: ""
    property bool autoPreview: true
    // Every part names its natural size; which part is loaded is known only at run time.
    readonly property real naturalWidth: item ? item.naturalWidth : 0 // qmllint disable type

    source: "RichContent.qml"
    onLoaded: {
        item.html = Qt.binding(function() { return nested.html })
        item.sourceUrl = Qt.binding(function() { return nested.sourceUrl })
        item.autoPreview = Qt.binding(function() { return nested.autoPreview })
        item.fontSize = Qt.binding(function() { return nested.renderer.fontSize })
        item.maxWidth = Qt.binding(function() { return nested.renderer.maxWidth })
        item.maxImageHeight = Qt.binding(function() { return nested.renderer.maxImageHeight })
        item.openArticle = Qt.binding(function() { return nested.renderer.openArticle })
        item.owner = nested.renderer.outermost
        item.enclosing = nested.renderer
    }
}
