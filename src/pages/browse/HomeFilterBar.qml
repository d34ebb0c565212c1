// Not a bound file: its dialog is built by a Loader (Qt 6.4 refuses a bound component there).
import QtQuick
import Lyrano.App

// The bar above the home list that sums up the category filter and opens its dialog.
Surface {
    id: bar
    required property DeskScope scope
    property string summary
    padding: 16
    implicitHeight: 76

    Icon {
        id: tune
        name: "tune"
        color: Theme.brand
        size: 24
        anchors.verticalCenter: parent.verticalCenter
    }
    Column {
        x: tune.width + 14
        width: parent.width - x - button.width - 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        KitText {
            width: parent.width
            text: "你的兴趣，由你决定"
            role: "titleSmall"
            font.weight: Font.Bold
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
        }
        KitText {
            objectName: "homeFilter.summary"
            width: parent.width
            text: bar.summary
            role: "bodySmall"
            color: Theme.onSurfaceVariant
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
        }
    }
    KitButton {
        id: button
        objectName: "homeFilter.open"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        kind: "text"
        iconName: "filter_list"
        text: "筛选"
        onClicked: {
            dialog.active = true
            const chooser = dialog.item as CategoryFilterDialog
            chooser.show()
        }
    }
    // Made at its first opening: the home page's first frame does not wait for it.
    Loader {
        id: dialog
        active: false
        // qmllint disable unqualified
        sourceComponent: CategoryFilterDialog { scope: bar.scope }
        // qmllint enable unqualified
    }
}
