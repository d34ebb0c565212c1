pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// An article's lottery: name, picture, description, prizes, counts and deadline, taking part, and
// the winners once published. The rules live in the controller.
Item {
    id: root
    property int lotteryId: 0
    readonly property alias controller: lottery
    implicitWidth: 640
    implicitHeight: card.height + 32

    ArticleLotteryState {
        id: lottery
        objectName: "articleLotteryState"
        // qint64 is unknown to the 6.4 lint (it has no qlonglong); the value reads as a number.
        lotteryId: root.lotteryId // qmllint disable type
        view: root
        appState: {
            const scope = Desk.scopeOf(root)
            return scope ? scope.state : null
        }
        onWinnersShown: text => {
            winnersText.text = text
            winnersDialog.open()
        }
    }

    Rectangle {
        id: card
        objectName: "articleLottery"
        y: 16
        width: parent.width
        height: column.height + 36
        radius: 16
        color: Theme.surfaceContainer
        border.width: 1
        border.color: Theme.outlineVariant

        Column {
            id: column
            x: 18
            y: 18
            width: card.width - 36
            spacing: 10

            Row {
                width: parent.width
                spacing: 10
                Icon { name: "redeem"; size: 22; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                KitText {
                    width: parent.width - 22 - refresh.width - 20
                    anchors.verticalCenter: parent.verticalCenter
                    text: lottery.name
                    font.pixelSize: 17
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                }
                IconButton {
                    id: refresh
                    objectName: "articleLottery.refresh"
                    iconName: "refresh"
                    tip: "刷新抽奖状态"
                    enabled: !lottery.loading && !lottery.busy
                    anchors.verticalCenter: parent.verticalCenter
                    onClicked: lottery.load()
                }
            }

            Spinner { visible: lottery.loading; size: 24 }

            Column {
                visible: !lottery.loading && lottery.message !== ""
                width: parent.width
                spacing: 8
                KitText { width: parent.width; text: lottery.message; color: Theme.onSurfaceVariant; wrapMode: Text.Wrap }
                KitButton { kind: "tonal"; iconName: "refresh"; text: "重新加载"; onClicked: lottery.load() }
            }

            Column {
                visible: !lottery.loading && lottery.message === ""
                width: parent.width
                spacing: 10

                SharedImage {
                    visible: lottery.background !== ""
                    width: parent.width
                    height: visible ? 160 : 0
                    url: lottery.background
                    radius: 12
                }
                KitText {
                    visible: text !== ""
                    width: parent.width
                    text: lottery.description
                    wrapMode: Text.Wrap
                }
                Repeater {
                    model: lottery.prizes
                    delegate: Row {
                        id: prize
                        required property var modelData
                        spacing: 10
                        SharedImage {
                            visible: prize.modelData.image !== ""
                            width: 42
                            height: 42
                            url: prize.modelData.image
                            radius: 8
                        }
                        KitText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: prize.modelData.name + " × " + prize.modelData.count
                        }
                    }
                }
                KitText { text: lottery.countLine; font.pixelSize: 12; color: Theme.onSurfaceVariant }
                KitText {
                    visible: lottery.deadline !== ""
                    text: lottery.deadline
                    font.pixelSize: 12
                    color: Theme.onSurfaceVariant
                }
                KitText {
                    visible: lottery.stateLine !== ""
                    width: parent.width
                    text: lottery.stateLine
                    color: Theme.primary
                    wrapMode: Text.Wrap
                }
                KitButton {
                    objectName: "articleLottery.button"
                    width: parent.width
                    text: lottery.buttonText
                    iconName: lottery.buttonIcon
                    enabled: lottery.buttonEnabled
                    onClicked: lottery.press()
                }
            }
        }
    }

    KitDialog {
        id: winnersDialog
        parent: T.Overlay.overlay
        heading: "中奖用户"
        width: Math.min(440, (parent ? parent.width : 480) - 48)
        Flickable {
            width: winnersDialog.availableWidth
            height: Math.min(winnersText.implicitHeight, 360)
            contentHeight: winnersText.implicitHeight
            clip: true
            KitText { id: winnersText; width: parent.width; wrapMode: Text.Wrap }
        }
        actions: KitButton { kind: "text"; text: "关闭"; onClicked: winnersDialog.close() }
    }
}
