// Not a bound file: components here are built by AsyncPane's builder and a Loader, outside their
// creation context, which Qt 6.4 refuses for a bound component. The lint cannot follow the file's
// ids into them; they are marked for it (qmllint disable unqualified).
import QtQuick
import QtQuick.Templates as T
import Lyrano.App

// The article of the route "article": categories, title, author row, the body through RichContent,
// the download cards, the site link and the reading size, then the comments (scrolled with the
// article, their tiles built as they come near the window).
Item {
    id: page
    property var postId: 0
    property bool preview: false
    property var storage: null
    readonly property alias controller: article

    ArticlePageState {
        id: article
        objectName: "articlePageState"
        // qint64 is unknown to the 6.4 lint (it has no qlonglong); the value reads as a number.
        postId: page.postId // qmllint disable type
        preview: page.preview
        appState: {
            const scope = Desk.scopeOf(page)
            return scope ? scope.state : null
        }
        Component.onCompleted: start()
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    AsyncPane {
        id: pane
        anchors.fill: parent
        article: true
        state: article.pane
        // qmllint disable unqualified
        builder: Component {
            Item {
                id: content
                property var reload

                // Brings a comment into view; rows above it settle to their measured heights as they
                // are built, so the place is taken again for a few frames.
                function showComment(column, row) {
                    commentReveal.column = column
                    commentReveal.row = row
                    commentReveal.tries = 8
                    commentReveal.restart()
                }
                Timer {
                    id: commentReveal
                    property var column: null
                    property int row: -1
                    property int tries: 0
                    interval: 40
                    repeat: true
                    onTriggered: {
                        if (!column || tries <= 0) { stop(); return }
                        tries = tries - 1
                        const built = column.itemAt(row)
                        const y = built ? built.y : column.rowY(row)
                        const height = built ? built.height : column.rowHeight(row)
                        const top = column.mapToItem(body.contentItem, 0, y).y
                        const room = Math.max(0, body.contentHeight - body.height)
                        if (top < body.contentY + 16 || top + height > body.contentY + body.height - 16)
                            body.contentY = Math.max(0, Math.min(room, top - 24))
                    }
                }

                KitText {
                    objectName: "article.accountSwitched"
                    visible: article.accountSwitched
                    anchors.centerIn: parent
                    text: "账号已切换，请重新打开草稿"
                    color: Theme.onSurfaceVariant
                }

                PageBody {
                    id: body
                    objectName: "article.body"
                    visible: !article.accountSwitched
                    anchors.fill: parent
                    maxWidth: 1140
                    storage: page.storage
                    storageKey: "article-body"

                    Column {
                        width: parent.width
                        spacing: 18

                        // The author's own preview of an unpublished post.
                        Rectangle {
                            visible: article.preview
                            width: parent.width
                            height: visible ? previewRow.height + 24 : 0
                            radius: 14
                            color: Theme.alpha(Theme.primary, 0.10)
                            border.color: Theme.alpha(Theme.primary, 0.25)
                            Row {
                                id: previewRow
                                x: 16
                                y: 12
                                width: parent.width - 32
                                spacing: 10
                                Icon { name: "lock"; size: 18; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                                KitText {
                                    width: parent.width - 28 - editButton.width - 10
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "作者专属预览 · 未公开内容仅本人可见"
                                    color: Theme.primary
                                    wrapMode: Text.Wrap
                                }
                                KitButton {
                                    id: editButton
                                    objectName: "article.continueEditing"
                                    kind: "tonal"
                                    text: "继续编辑"
                                    onClicked: article.continueEditing(editButton)
                                }
                            }
                        }

                        Flow {
                            visible: article.categories.length > 0
                            width: parent.width
                            spacing: 8
                            Repeater {
                                model: article.categories
                                delegate: Chip {
                                    id: chip
                                    required property var modelData
                                    required property int index
                                    objectName: "article.category." + index
                                    checkable: false
                                    text: modelData.name
                                    onClicked: article.openCategory(chip, index)
                                }
                            }
                        }

                        KitText {
                            objectName: "article.title"
                            width: parent.width
                            text: article.title
                            role: "headlineSmall"
                            font.pixelSize: page.width < Theme.narrowWidth ? 24 : 30
                            font.weight: Font.Bold
                            wrapMode: Text.Wrap
                        }

                        // Author, date and reads; the favourite and the link copy outside a preview.
                        Item {
                            width: parent.width
                            height: Math.max(authorColumn.height, 44)
                            Avatar {
                                id: avatar
                                radius: 22
                                user: article.author
                                interactive: true
                                anchors.verticalCenter: parent.verticalCenter
                                onTapped: article.openAuthor(avatar)
                            }
                            Column {
                                id: authorColumn
                                x: avatar.width + 12
                                width: parent.width - x - actions.width - 12
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 2
                                KitText {
                                    objectName: "article.author"
                                    width: parent.width
                                    text: article.authorName
                                    font.weight: Font.DemiBold
                                    color: Theme.onSurface
                                    elide: Text.ElideRight
                                    TapHandler { onTapped: article.openAuthor(avatar) }
                                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                                }
                                KitText {
                                    width: parent.width
                                    text: article.metaLine
                                    font.pixelSize: 12
                                    color: Theme.onSurfaceVariant
                                    elide: Text.ElideRight
                                }
                            }
                            Row {
                                id: actions
                                visible: !article.preview
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 6
                                KitButton {
                                    id: favorite
                                    objectName: "article.favorite"
                                    kind: article.favorite ? "tonal" : "outlined"
                                    iconName: article.favorite ? "star" : "star_border"
                                    text: article.favorite ? "已收藏" : "收藏作品"
                                    enabled: !article.favoriteBusy
                                    onClicked: article.toggleFavorite(favorite)
                                }
                                IconButton {
                                    id: copyLink
                                    objectName: "article.copyLink"
                                    iconName: "link"
                                    tip: "复制作品链接"
                                    onClicked: article.copyLink(copyLink)
                                }
                            }
                        }

                        Surface {
                            id: card
                            width: parent.width
                            Column {
                                width: card.width - card.insetLeft - card.insetRight
                                spacing: 16

                                RichContent {
                                    objectName: "article.content"
                                    width: parent.width
                                    selectable: true
                                    html: article.bodyHtml
                                    autoPreview: true
                                    sourceUrl: article.sourceUrl
                                    maxImageHeight: 520
                                    maxWidth: 760
                                    fontSize: article.fontSize
                                }

                                Repeater {
                                    model: article.resources
                                    delegate: ResourceCard {
                                        required property var modelData
                                        width: parent ? parent.width : 0
                                        box: modelData
                                        onOpenLink: (from, address) => article.openResource(from, address)
                                        onCopyLink: (from, address) => article.copyResource(from, address)
                                    }
                                }

                                Rectangle { width: parent.width; height: 1; color: Theme.divider }

                                Flow {
                                    width: parent.width
                                    spacing: 12
                                    KitButton {
                                        id: onSite
                                        objectName: "article.onSite"
                                        kind: "text"
                                        iconName: "open_in_new"
                                        text: article.siteButtonText
                                        onClicked: article.openOnSite(onSite)
                                    }
                                    Row {
                                        spacing: 8
                                        height: onSite.height
                                        Icon { name: "format_size"; size: 18; color: Theme.onSurfaceVariant; anchors.verticalCenter: parent.verticalCenter }
                                        KitSlider {
                                            objectName: "article.fontSize"
                                            width: 220
                                            anchors.verticalCenter: parent.verticalCenter
                                            from: 13
                                            to: 26
                                            value: article.fontSize
                                            onMoved: article.setFontSize(value)
                                        }
                                    }
                                }
                            }
                        }

                        // The comments of the post, scrolled with the article.
                        Surface {
                            id: comments
                            objectName: "article.comments"
                            visible: !article.preview
                            width: parent.width
                            Loader {
                                width: comments.width - comments.insetLeft - comments.insetRight
                                active: !article.preview && article.postId > 0
                                sourceComponent: CommentsPane {
                                    appState: article.appState
                                    postId: article.postId
                                    postAuthorId: article.authorId
                                    closed: article.commentsClosed
                                    onPageShown: (top) => body.reveal(top)
                                    onCommentShown: (column, row) => content.showComment(column, row)
                                }
                            }
                        }
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
