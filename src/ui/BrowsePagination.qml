import QtQuick
import QtQuick.Layouts
import Lyrano.App

// The page bar under a site list: previous / next, "第 n / N 页", and a field to jump to a page.
// Only a 28 high space when the list has one page.
Item {
    id: bar
    property int page: 1
    property int count: 1
    signal pageChosen(int page)

    objectName: pager.shown ? "browse.pagination" : ""
    implicitHeight: pager.shown ? rows.implicitHeight + 44 : 28

    BrowsePaginationState {
        id: pager
        page: bar.page
        count: bar.count
        onChosen: (target) => bar.pageChosen(target)
    }

    readonly property bool sideBySide: width >= 460

    ColumnLayout {
        id: rows
        visible: pager.shown
        y: 22
        width: parent.width
        spacing: 8
        Flow {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: bar.width
            spacing: bar.sideBySide ? 24 : 12
            flow: Flow.LeftToRight
            width: bar.sideBySide ? Math.min(bar.width, pageRow.implicitWidth + jumpRow.implicitWidth + 24)
                                  : Math.max(pageRow.implicitWidth, jumpRow.implicitWidth)
            RowLayout {
                id: pageRow
                spacing: 10
                width: bar.sideBySide ? implicitWidth : parent.width
                KitButton {
                    objectName: "browse.page.previous"
                    kind: "outlined"
                    iconName: "chevron_left"
                    text: "上一页"
                    enabled: pager.page >= 2
                    onClicked: bar.pageChosen(pager.page - 1)
                    Layout.alignment: Qt.AlignVCenter
                }
                KitText {
                    text: pager.label
                    role: "labelLarge"
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: !bar.sideBySide
                    Layout.alignment: Qt.AlignVCenter
                }
                KitButton {
                    objectName: "browse.page.next"
                    kind: "outlined"
                    iconName: "chevron_right"
                    text: "下一页"
                    enabled: pager.page < pager.count
                    onClicked: bar.pageChosen(pager.page + 1)
                    Layout.alignment: Qt.AlignVCenter
                }
            }
            RowLayout {
                id: jumpRow
                spacing: 8
                width: bar.sideBySide ? implicitWidth : parent.width
                Item { Layout.fillWidth: !bar.sideBySide }
                KitText { text: "跳至"; wrapMode: Text.NoWrap; Layout.alignment: Qt.AlignVCenter }
                KitTextField {
                    id: field
                    objectName: "browse.page.input"
                    Layout.preferredWidth: 84
                    Layout.alignment: Qt.AlignVCenter
                    implicitHeight: 40
                    topPadding: 8
                    bottomPadding: 8
                    horizontalAlignment: TextInput.AlignHCenter
                    placeholderText: "页码"
                    maximumLength: 9
                    inputMethodHints: Qt.ImhDigitsOnly
                    validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                    Accessible.description: pager.fieldDescription
                    text: pager.input
                    onTextEdited: pager.input = text
                    onAccepted: if (pager.jump()) field.focus = false
                }
                KitText { text: "页"; wrapMode: Text.NoWrap; Layout.alignment: Qt.AlignVCenter }
                KitButton {
                    objectName: "browse.page.jump"
                    kind: "tonal"
                    text: "前往"
                    onClicked: if (pager.jump()) field.focus = false
                    Layout.alignment: Qt.AlignVCenter
                }
                Item { Layout.fillWidth: !bar.sideBySide }
            }
        }
        KitText {
            visible: pager.error !== ""
            Layout.alignment: Qt.AlignHCenter
            text: pager.error
            font.pixelSize: 12
            color: Theme.error
        }
    }
}
