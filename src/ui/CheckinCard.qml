import QtQuick
import QtQuick.Layouts
import Lyrano.App

// Today's check-in in one row: badge, title, status line, the button and the way to its settings.
Item {
    id: card
    objectName: "checkin.card"
    required property AppState appState

    CheckinCardState {
        id: checkin
        appState: card.appState
        context: card
    }

    width: parent ? parent.width : 340
    implicitHeight: checkin.available ? surface.implicitHeight : 0
    visible: checkin.available

    Surface {
        id: surface
        width: parent.width
        padding: 16
        RowLayout {
            width: parent.width
            spacing: 12
            IconBadge {
                icon: checkin.signedToday ? "event_available" : "calendar_today"
                size: 42
            }
            Column {
                Layout.fillWidth: true
                KitText {
                    width: parent.width
                    text: checkin.title
                    role: "titleMedium"
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                KitText {
                    objectName: "checkin.status"
                    width: parent.width
                    text: checkin.statusLine
                    font.pixelSize: 12
                    color: Theme.onSurfaceVariant
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
            KitButton {
                objectName: "checkin.run"
                kind: "text"
                text: checkin.buttonText
                enabled: !checkin.busy
                onClicked: checkin.checkIn()
            }
            IconButton {
                objectName: "checkin.settings"
                iconName: "tune"
                tip: "签到设置"
                onClicked: Desk.openRoute(card, Desk.route("checkin", "签到"))
            }
        }
    }
}
