import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The kit's button in its four kinds: "filled", "tonal", "outlined", "text".
T.Button {
    id: control
    property string kind: "filled"
    property string iconName
    property bool busy: false

    readonly property color fill: kind === "filled" ? Theme.primary
                                 : kind === "tonal" ? Theme.secondaryContainer : "transparent"
    readonly property color ink: kind === "filled" ? Theme.onPrimary
                                : kind === "tonal" ? Theme.onSecondaryContainer : Theme.primary

    implicitWidth: Math.max(kind === "text" ? 44 : 64, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(42, contentItem.implicitHeight + topPadding + bottomPadding)
    leftPadding: kind === "filled" ? 20 : kind === "text" ? 12 : 18
    rightPadding: leftPadding
    topPadding: 10
    bottomPadding: 10
    opacity: enabled ? 1 : 0.45
    focusPolicy: Qt.StrongFocus
    // Enter and Return act as Space does.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    // The label stays centred when the button is stretched.
    // A Templates control has no default content to skip: ids in this one defer nothing.
    contentItem: Item { // qmllint disable deferred-property-id
        implicitWidth: labelRow.implicitWidth
        implicitHeight: labelRow.implicitHeight
        Row {
            id: labelRow
            anchors.centerIn: parent
            spacing: 6
            Icon {
                visible: control.iconName !== "" && !control.busy
                name: control.iconName
                size: 18
                color: control.ink
                anchors.verticalCenter: parent.verticalCenter
            }
            // Made while busy: a page of buttons builds no spinner before one is pressed.
            Loader {
                active: control.busy
                visible: active
                anchors.verticalCenter: parent.verticalCenter
                // qmllint disable unqualified
                sourceComponent: Spinner {
                    size: 16
                    color: control.ink
                }
                // qmllint enable unqualified
            }
            KitText {
                text: control.text
                role: "button"
                color: control.ink
                wrapMode: Text.NoWrap
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    background: Rectangle {
        radius: control.kind === "text" ? 12 : 13
        color: control.fill
        border.width: control.kind === "outlined" ? 1 : 0
        border.color: Theme.outline
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.ink
            opacity: control.down ? 0.14 : control.hovered ? 0.08 : control.visualFocus ? 0.1 : 0
        }
        FocusRing { shown: control.visualFocus }
    }
}
