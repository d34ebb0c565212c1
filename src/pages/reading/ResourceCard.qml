pragma ComponentBehavior: Bound
import QtQuick
import Lyrano.App

// One download card below the article: its title, its details and a button per link with a copy
// button beside it.
Rectangle {
    id: card
    property var box: ({})
    signal openLink(Item from, string address)
    signal copyLink(Item from, string address)

    objectName: "article.resource"
    height: column.height + 32
    radius: 14
    color: RichStyle.boxBackground
    border.width: 1
    border.color: RichStyle.boxBorder

    Column {
        id: column
        x: 16
        y: 16
        width: card.width - 32
        spacing: 10
        Row {
            spacing: 8
            Icon { name: "download"; size: 20; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
            KitText {
                width: column.width - 28
                text: card.box.title
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        KitSelectableText {
            visible: text !== ""
            width: parent.width
            text: card.box.details
            color: Theme.onSurfaceVariant
            selectionColor: Theme.alpha(Theme.primary, 0.3)
            font.pixelSize: 13
        }
        Flow {
            visible: card.box.links.length > 0
            width: parent.width
            spacing: 8
            Repeater {
                model: card.box.links
                delegate: Row {
                    id: link
                    required property var modelData
                    spacing: 2
                    KitButton {
                        id: open
                        kind: "tonal"
                        iconName: "open_in_new"
                        text: link.modelData.label
                        onClicked: card.openLink(open, link.modelData.address)
                    }
                    IconButton {
                        id: copy
                        iconName: "content_copy"
                        tip: "复制资源链接"
                        onClicked: card.copyLink(copy, link.modelData.address)
                    }
                }
            }
        }
    }
}
