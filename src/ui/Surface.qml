import QtQuick
import QtQuick.Window
import Lyrano.App

// The card surface: radius 20, a soft outline and a brand-tinted shadow. Padding 24 on all sides
// becomes 16 in a narrow window; any other padding stays as given.
Item {
    id: surface
    default property alias content: body.data
    property real padding: 24
    property real leftPadding: padding
    property real rightPadding: padding
    property real topPadding: padding
    property real bottomPadding: padding
    property color color: Theme.surface

    readonly property bool reduced: (Window.width > 0 && Window.width < Theme.narrowWidth)
                                    && leftPadding === 24 && rightPadding === 24
                                    && topPadding === 24 && bottomPadding === 24
    readonly property real insetLeft: reduced ? 16 : leftPadding
    readonly property real insetRight: reduced ? 16 : rightPadding
    readonly property real insetTop: reduced ? 16 : topPadding
    readonly property real insetBottom: reduced ? 16 : bottomPadding

    implicitWidth: body.childrenRect.width + insetLeft + insetRight
    implicitHeight: body.childrenRect.height + insetTop + insetBottom

    Rectangle {
        // Elevation 1: a brand-tinted shadow just below the card.
        anchors.fill: parent
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        radius: 20
        color: Theme.alpha(Theme.brand, 0.09)
    }
    Rectangle {
        anchors.fill: parent
        radius: 20
        color: surface.color
        border.width: 1
        border.color: Theme.alpha(Theme.outlineVariant, 0.3)
    }
    Item {
        id: body
        anchors.fill: parent
        anchors.leftMargin: surface.insetLeft
        anchors.rightMargin: surface.insetRight
        anchors.topMargin: surface.insetTop
        anchors.bottomMargin: surface.insetBottom
    }
}
