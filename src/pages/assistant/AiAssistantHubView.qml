import QtQuick
import Lyrano.App

// The assistant's content: the header, the choice of section and both sections in one stack, so
// that switching keeps the fields, sources, draft and steps as well as the workbench's state.
Item {
    id: view
    property AppState appState
    // The item whose scope opens routes from the workbench (a post it found).
    property Item opener: null
    readonly property alias hub: hubState
    // Views inside reach the state and open routes through the hub's own scope.
    readonly property DeskScope deskScope: hubState.scope
    signal finished(bool imported)

    AiAssistantHubState {
        id: hubState
        appState: view.appState
        context: view
        onFinished: imported => view.finished(imported)
    }

    AiAssistantHeader {
        id: header
        width: parent.width
        onCloseRequested: hubState.dismiss()
    }

    Row {
        id: choice
        anchors { top: header.bottom; topMargin: 12 }
        spacing: 8
        Chip {
            objectName: "ai.section.0"
            text: "资料与翻译"
            checked: hubState.section === 0
            enabled: !hubState.switching
            onClicked: { checked = Qt.binding(() => hubState.section === 0); hubState.startSelectSection(0) }
        }
        Chip {
            objectName: "ai.section.1"
            text: "编辑与检查"
            checked: hubState.section === 1
            enabled: !hubState.switching
            onClicked: { checked = Qt.binding(() => hubState.section === 1); hubState.startSelectSection(1) }
        }
    }

    Item {
        id: stack
        anchors { left: parent.left; right: parent.right; top: choice.bottom; topMargin: 12; bottom: parent.bottom }
        AiAssistantDialog {
            anchors.fill: parent
            visible: hubState.section === 0
            assistant: hubState.dialog
        }
        Loader {
            id: bench
            objectName: "ai.workbench"
            anchors.fill: parent
            visible: hubState.section === 1
            // A new workbench for every new input; an unchanged input keeps the one there is.
            property int made: 0
            active: hubState.workbenchCount > 0
            sourceComponent: workbenchComponent
            Connections {
                target: hubState
                function onChanged() {
                    if (hubState.workbenchCount !== bench.made) {
                        bench.made = hubState.workbenchCount
                        bench.sourceComponent = null
                        bench.sourceComponent = workbenchComponent
                    }
                }
            }
            onLoaded: {
                const snapshot = hubState.workbenchOpening.snapshot
                if (snapshot && item)
                    (item as SubmissionWorkbench).bench.setSnapshotText(snapshot.text, snapshot.start, snapshot.end,
                                                                      snapshot.html)
            }
        }
    }

    Component {
        id: workbenchComponent
        SubmissionWorkbench {
            readonly property var opening: hubState.workbenchOpening // qmllint disable unqualified
            appState: view.appState // qmllint disable unqualified
            opener: view.opener ? view.opener : view // qmllint disable unqualified
            embedded: true
            title: opening.title || ""
            body: opening.body || ""
            tool: "command"
            sources: opening.sources || []
            guideKind: opening.guideKind || "other"
            thumb: opening.thumb || ""
            categories: opening.categories || []
            postId: opening.postId || 0
            onApplied: change => hubState.takeChange(change)
            onBackRequested: hubState.startSelectSection(0) // qmllint disable unqualified
            onCloseRequested: hubState.dismiss() // qmllint disable unqualified
        }
    }
}
