import QtQuick
import Lyrano.App

// The picture box of avatars and covers: an http(s) address without user information is fetched
// with the site as Referer, cropped to fill and decoded at 1000 wide (the key the prefetch of a
// list asks under too, shared_pictures.h); anything else shows the
// placeholder without a request.
Item {
    id: box
    property string url
    property string placeholder: "auto_awesome"
    property int placeholderSize: 30
    property real radius: 0
    readonly property bool fetched: SharedActions.imageAddress(url)
    readonly property alias status: picture.status
    readonly property alias sourceSize: picture.sourceSize

    Rectangle {
        anchors.fill: parent
        visible: !box.fetched || picture.status !== CachedImage.Ready
        radius: box.radius
        color: Theme.alpha(Theme.brand, box.fetched && picture.status === CachedImage.Loading ? 0.08 : 0.10)
        Icon {
            anchors.centerIn: parent
            name: box.fetched && picture.status === CachedImage.Loading ? "auto_awesome" : box.placeholder
            size: box.fetched && picture.status === CachedImage.Loading ? 30 : box.placeholderSize
            color: Theme.brand
        }
    }
    CachedImage {
        id: picture
        anchors.fill: parent
        visible: box.fetched
        url: box.fetched ? box.url : ""
        headers: ({ "Referer": SharedActions.siteReferer() })
        fit: "cover"
        radius: box.radius
        cacheWidth: SharedActions.pictureWidth()
    }
}
