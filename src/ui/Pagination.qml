import QtQuick
import Lyrano.App

// Previous / next over a site list answer; a 28 high space when there is one page or none.
Item {
    id: pager
    property var response: ({})
    property int page: 1
    signal pageRequested(int page)
    readonly property int count: SharedActions.pageCount(response)

    width: parent ? parent.width : row.width
    implicitHeight: count <= 1 ? 28 : row.height + 52

    Row {
        id: row
        visible: pager.count > 1
        anchors.centerIn: parent
        KitButton {
            objectName: "pagination.previous"
            kind: "outlined"
            iconName: "chevron_left"
            text: "上一页"
            enabled: pager.page >= 2
            onClicked: pager.pageRequested(pager.page - 1)
        }
        KitText {
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 26
            rightPadding: 26
            text: pager.page + " / " + pager.count
            role: "labelLarge"
        }
        KitButton {
            objectName: "pagination.next"
            kind: "outlined"
            iconName: "chevron_right"
            text: "下一页"
            enabled: pager.page < pager.count
            onClicked: pager.pageRequested(pager.page + 1)
        }
    }
}
