pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Lyrano.App

// The banner over the home list: the announcement and discovery cards taking turns, two dots under
// them, and a details dialog for each card.
Item {
    id: banner
    required property DeskScope scope
    readonly property alias state: bannerState
    implicitHeight: pages.height + 12 + 6
    // The cards after the first lie out of sight until the banner first turns or is dragged: they
    // are made then, not with the home page.
    property bool revealed: false

    HomeBannerState {
        id: bannerState
        scope: banner.scope
        onRotate: (to) => banner.show(to, 550)
    }

    function show(to, duration) {
        banner.revealed = true
        slide.duration = duration
        slide.to = to * pages.width
        slide.restart()
    }

    Flickable {
        id: pages
        width: parent.width
        height: bannerState.height(banner.Window.width < Theme.narrowWidth)
        contentWidth: width * 2
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        onMovementStarted: {
            banner.revealed = true
            bannerState.touch()
        }
        onMovementEnded: {
            const to = contentX > width / 2 ? 1 : 0
            banner.show(to, 250)
        }
        NumberAnimation on contentX {
            id: slide
            running: false
            easing.type: Easing.InOutCubic
            onFinished: bannerState.index = Math.round(pages.contentX / Math.max(1, pages.width))
        }
        Row {
            Repeater {
                model: banner.revealed ? bannerState.cards.length : Math.min(1, bannerState.cards.length)
                delegate: Item {
                    id: page
                    required property int index
                    readonly property string modelData: bannerState.cards[index] ?? ""
                    readonly property bool announcement: modelData === "announcement"
                    width: pages.width
                    height: pages.height
                    BannerCard {
                        objectName: "homeBanner." + page.modelData
                        anchors.fill: parent
                        label: page.announcement ? bannerState.announcementLabel : bannerState.discoveryLabel
                        status: page.announcement ? bannerState.statusWord : ""
                        title: page.announcement ? bannerState.announcementTitle : bannerState.discoveryTitle
                        content: page.announcement ? bannerState.announcementContent : bannerState.discoveryContent
                        icon: page.announcement ? "campaign" : "auto_awesome"
                        discoveryStyle: !page.announcement
                        onTapped: {
                            details.active = true
                            const shown = details.item as BannerDetails
                            shown.show(page.announcement ? "公告" : bannerState.discoveryTitle,
                                       page.announcement ? bannerState.announcementDetails
                                                         : bannerState.discoveryContent)
                        }
                    }
                }
            }
        }
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        y: pages.height + 12
        spacing: 6
        Repeater {
            model: 2
            delegate: Rectangle {
                id: dot
                required property int index
                readonly property bool current: bannerState.index === index
                width: current ? 22 : 6
                height: 6
                radius: 3
                color: current ? Theme.brand : Theme.alpha(Theme.brand, 0.2)
                Behavior on width { NumberAnimation { duration: 250 } }
                Behavior on color { ColorAnimation { duration: 250 } }
                HoverHandler { id: dotHover }
                TapHandler {
                    onTapped: {
                        bannerState.touch()
                        banner.show(dot.index, 400)
                    }
                }
                LazyToolTip {
                    wanted: dotHover.hovered
                    text: dot.index === 0 ? "公告" : "发现"
                }
            }
        }
    }

    // Made at the first tap on a card: the home page's first frame does not wait for it.
    Loader {
        id: details
        active: false
        source: "BannerDetails.qml"
    }
}
