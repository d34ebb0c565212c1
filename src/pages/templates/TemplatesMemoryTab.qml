import QtQuick
import Lyrano.App

// Tab 记忆: the search over the memories of templates and submitted works.
Item {
    id: tab
    required property DynamicTemplatesPageState pageState

    KitText {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        horizontalAlignment: Text.AlignHCenter
        text: "只检索模板和投稿摘要，完整对话留在各自任务中。下载密码、自购证明不进入记忆索引。"
        color: Theme.onSurfaceVariant
    }
}
