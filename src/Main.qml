import QtQuick
import Lyrano.App

LyranoApp {
    anchors.fill: parent
}
