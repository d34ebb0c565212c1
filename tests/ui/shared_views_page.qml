import QtQuick
import Lyrano.App

Rectangle {
    id: root
    color: Theme.background
    property string origin: "%1"
    property var bucket: ({})
    SnackBarHost { objectName: "messageHost" }
    PageBody {
        id: body
        objectName: "body"
        anchors.fill: parent
        maxWidth: 1050
        storage: root.bucket
        Heading {
            objectName: "heading"
            title: "分类浏览"
            subtitle: "按分类查看最新的作品与讨论"
            trailing: KitButton { kind: "tonal"; iconName: "tune"; text: "首页分类" }
        }
        AsyncPane {
            objectName: "pane"
            width: parent.width
            height: 560
            loader: function() {
                return Promise.resolve({ data: [
                    { title: "晨雾里的湖", cover: root.origin + "/img/a.png", avatar: root.origin + "/img/u.png", author: "青岚" },
                    { title: "山间小记", cover: root.origin + "/img/b.png", avatar: "", author: "walker" },
                    { title: "无封面的作品", cover: "http://insecure.test/c.png", avatar: "https://me@x.test/a.png", author: "匿名" }
                ], meta: { pagination: { total_pages: "3" } } })
            }
            builder: Component {
                Column {
                    property var result
                    property var reload
                    spacing: 16
                    Flow {
                        id: flow
                        width: parent.width
                        spacing: 16
                        Repeater {
                            model: result ? result.data : []
                            Surface {
                                width: (flow.width - 32) / 3
                                height: 250
                                padding: 14
                                Column {
                                    width: parent.width
                                    spacing: 10
                                    Cover { url: modelData.cover; coverHeight: 140 }
                                    KitText { text: modelData.title; role: "titleMedium"; width: parent.width }
                                    Row {
                                        spacing: 8
                                        Avatar { user: ({ avatar: modelData.avatar }); radius: 17 }
                                        KitText { text: modelData.author; anchors.verticalCenter: parent.verticalCenter; color: Theme.onSurfaceVariant }
                                    }
                                }
                            }
                        }
                    }
                    Pagination { objectName: "pagination"; response: result; page: 3 }
                }
            }
        }
        Blank {
            title: "还没有收藏"
            text: "在作品页点击收藏后，会出现在这里。"
            icon: "bookmarks"
            action: KitButton { kind: "filled"; text: "去首页看看" }
        }
    }
}
