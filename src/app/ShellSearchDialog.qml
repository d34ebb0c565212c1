import QtQuick
import Lyrano.App

// The search dialog of the narrow layout: works and authors by title, keyword or name.
Item {
    id: holder
    required property DesktopShellState shell

    function open() { dialog.open() }

    KitDialog {
        id: dialog
        heading: "搜索作品与作者"
        onOpened: field.forceActiveFocus()
        KitTextField {
            id: field
            objectName: "mobile.searchField"
            width: parent.width
            placeholderText: "作品标题、关键词或作者"
            text: holder.shell.searchText
            onTextEdited: holder.shell.searchText = text
            inputMethodHints: Qt.ImhNoPredictiveText
            onAccepted: searchButton.clicked()
        }
        actions: [
            KitButton { kind: "text"; text: "取消"; onClicked: dialog.close() },
            KitButton {
                id: searchButton
                kind: "text"
                text: "搜索"
                onClicked: {
                    dialog.close()
                    holder.shell.submitSearch(field.text)
                }
            }
        ]
    }
}
