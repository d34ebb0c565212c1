import QtQuick
import Lyrano.App

// One tooltip for a set of tools: it stands over the tool under the pointer or with the keyboard's
// focus, so that the tools carry none of their own. A tool calls follow() whenever its hover or
// its keyboard focus changes.
KitToolTip {
    id: tip
    // Where the tip rests while no tool holds it.
    required property Item home
    property Item tool: null

    function follow(item, label, shown) {
        if (shown) {
            tool = item
            text = label
        } else if (tool === item) {
            tool = null
        }
    }

    parent: tool ? tool : home
    visible: tool !== null && text !== ""
}
