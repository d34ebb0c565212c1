import QtQuick
import Lyrano.App

// A full-width picture; without a height it is as high as the picture.
Item {
    id: cover
    property string url
    property real coverHeight: -1
    property alias radius: image.radius
    width: parent ? parent.width : 0
    implicitHeight: coverHeight >= 0 ? coverHeight
                  : image.status === CachedImage.Ready && image.sourceSize.width > 0
                    ? width * image.sourceSize.height / image.sourceSize.width : 200
    height: implicitHeight
    clip: true
    SharedImage {
        id: image
        anchors.fill: parent
        url: cover.url
        placeholderSize: 34
    }
}
