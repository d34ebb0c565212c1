import QtQuick
import Lyrano.App

// Ready-made playback controls over a VideoPlayer: play and pause, a seek bar, the clock and
// mute, in the kit's icons. Lay it over a VideoSurface (anchors.fill); the bar sits along the bottom edge.
Item {
    id: controls

    property VideoPlayer player: null
    readonly property bool active: player !== null && !player.disposed
    property real restoreVolume: 100

    Rectangle {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 36
        color: "#99000000"
        visible: controls.active

        Icon {
            id: playButton
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            name: controls.active && controls.player.playing ? "pause" : "play_arrow"
            color: "white"
            size: 22
            MouseArea {
                anchors.fill: parent
                anchors.margins: -6
                onClicked: controls.player.togglePause()
            }
        }

        Item {
            id: track
            anchors.left: playButton.right
            anchors.leftMargin: 12
            anchors.right: timeLabel.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            height: 16

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 4
                radius: 2
                color: "#66FFFFFF"
                Rectangle {
                    height: parent.height
                    radius: 2
                    color: "#8A6ADB"
                    // The lint of Qt 6.4 knows no qlonglong (its builtins lack it); the duration reads as a number here.
                    width: controls.active && controls.player.duration > 0 // qmllint disable type
                           ? parent.width * Math.min(1, controls.player.position / controls.player.duration) : 0
                }
            }
            MouseArea {
                anchors.fill: parent
                enabled: controls.active && controls.player.duration > 0 // qmllint disable type
                onClicked: (mouse) => controls.player.seek(controls.player.duration * mouse.x / width)
            }
        }

        Text {
            id: timeLabel
            objectName: "clock"
            anchors.right: muteButton.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            color: "white"
            font.pixelSize: 12
            text: controls.active ? controls.player.clockText : ""
            textFormat: Text.PlainText
        }

        Icon {
            id: muteButton
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            name: controls.active && controls.player.volume > 0 ? "volume_up" : "volume_off"
            color: "white"
            size: 20
            MouseArea {
                anchors.fill: parent
                anchors.margins: -6
                onClicked: {
                    if (controls.player.volume > 0) {
                        controls.restoreVolume = controls.player.volume
                        controls.player.volume = 0
                    } else {
                        controls.player.volume = controls.restoreVolume > 0 ? controls.restoreVolume : 100
                    }
                }
            }
        }
    }
}
