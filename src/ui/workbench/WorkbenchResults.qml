pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Lyrano.App

// "结果与修改预览": the notes, the offered work facts with their ticks, the posts of the duplicate
// search, and the body before and after the proposed change.
AiPanel {
    id: panel
    required property SubmissionWorkbenchState bench
    property bool beforeOpen: false
    signal openRequested(string address)
    objectName: "workbench.results"
    title: "结果与修改预览"
    subtitle: "确认后带回编辑器，仍可撤销；不会自动提交网站"
    iconName: "fact_check"

    Column {
        spacing: 10

        Repeater {
            model: panel.bench.results
            delegate: Item {
                id: line
                required property string kind
                required property int position
                required property string line
                required property string detail
                required property bool ticked
                required property string address
                required property string whole
                // A cut note shows its whole text once asked to.
                property bool expanded: false
                width: parent.width
                height: kind === "note" ? noteColumn.height
                      : kind === "fact" ? factColumn.height : duplicateRow.height + 20

                // Each line's text goes to the one view of its kind only: a long note is laid out once.
                Column {
                    id: noteColumn
                    visible: line.kind === "note"
                    width: parent.width
                    KitSelectableText {
                        id: noteText
                        // Named on its own kind's rows only: every row holds the views of all kinds.
                        objectName: line.kind === "note" ? "workbench.note." + line.position : ""
                        width: parent.width
                        text: line.kind !== "note" ? "" : line.expanded ? line.whole : line.line
                        font.pixelSize: 14
                        color: Theme.onSurface
                        selectionColor: Theme.alpha(Theme.primary, 0.35)
                    }
                    KitButton {
                        objectName: line.kind === "note" ? "workbench.note." + line.position + ".whole" : ""
                        visible: line.kind === "note" && line.whole !== ""
                        kind: "text"
                        text: line.expanded ? "收起" : "展开全文"
                        onClicked: line.expanded = !line.expanded
                    }
                }

                Column {
                    id: factColumn
                    visible: line.kind === "fact"
                    width: parent.width
                    KitCheckBox {
                        objectName: line.kind === "fact" ? "workbench.fact." + line.position : ""
                        width: parent.width
                        text: line.kind === "fact" ? line.line : ""
                        enabled: !panel.bench.busy
                        checkState: line.ticked ? Qt.Checked : Qt.Unchecked
                        nextCheckState: function() { return checkState }
                        onClicked: panel.bench.toggleFact(line.position)
                    }
                    KitText {
                        x: 40
                        width: parent.width - 40
                        text: line.kind === "fact" ? line.detail : ""
                        role: "bodySmall"
                        color: Theme.onSurfaceVariant
                        maximumLineCount: 3
                        elide: Text.ElideRight
                    }
                }

                Rectangle {
                    visible: line.kind === "duplicate"
                    width: parent.width
                    height: parent.height
                    radius: 14
                    color: duplicateHover.hovered ? Theme.alpha(Theme.brand, 0.08) : Theme.alpha(Theme.onSurface, 0.03)
                    border.width: 1
                    border.color: Theme.alpha(Theme.outlineVariant, 0.5)
                    Accessible.role: Accessible.Link
                    Accessible.name: line.line
                    HoverHandler { id: duplicateHover; cursorShape: Qt.PointingHandCursor }
                    TapHandler {
                        objectName: line.kind === "duplicate" ? "workbench.duplicate." + line.position : ""
                        onTapped: panel.openRequested(line.address)
                    }
                    RowLayout {
                        id: duplicateRow
                        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 14; rightMargin: 8 }
                        spacing: 8
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            KitText {
                                Layout.fillWidth: true
                                text: line.kind === "duplicate" ? line.line : ""
                                role: "titleSmall"
                                maximumLineCount: 3
                                elide: Text.ElideRight
                            }
                            KitText {
                                Layout.fillWidth: true
                                text: line.kind === "duplicate" ? line.detail : ""
                                role: "bodySmall"
                                color: Theme.onSurfaceVariant
                                elide: Text.ElideRight
                                wrapMode: Text.NoWrap
                            }
                        }
                        IconButton {
                            iconName: "content_copy"
                            tip: "复制官网地址"
                            onClicked: SharedActions.copy(panel, line.address)
                        }
                    }
                }
            }
        }

        Column {
            visible: panel.bench.result !== ""
            width: parent.width
            spacing: 10
            KitButton {
                objectName: "workbench.compare"
                kind: "text"
                iconName: panel.beforeOpen ? "expand_less" : "expand_more"
                text: "修改前 · 点击对照"
                onClicked: panel.beforeOpen = !panel.beforeOpen
            }
            Preview {
                visible: panel.beforeOpen
                html: panel.beforeOpen ? panel.bench.bodyPreview : ""
            }
            KitText { text: "修改后"; role: "titleSmall" }
            Preview {
                objectName: "workbench.after"
                html: panel.visible ? panel.bench.resultPreview : ""
            }
        }
    }

    component Preview: Rectangle {
        id: preview
        property string html
        width: parent ? parent.width : 300
        height: content.height + 28
        radius: 14
        color: Theme.alpha(Theme.onSurface, 0.03)
        border.width: 1
        border.color: Theme.alpha(Theme.outlineVariant, 0.5)
        RichContent {
            id: content
            x: 14
            y: 14
            width: Math.min(preview.width - 28, 760)
            html: preview.html
            autoPreview: false
            sourceUrl: ""
            fontSize: 14
            maxImageHeight: 260
            maxWidth: 760
        }
    }
}
