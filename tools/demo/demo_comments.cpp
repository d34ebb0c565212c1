#include "demo_comments.h"

namespace {

using Json = nlohmann::ordered_json;

Json person(qint64 id, const char* nickname) {
  return Json{{"id", id}, {"nickname", nickname}, {"avatar", ""}};
}

}  // namespace

std::unique_ptr<FakeSiteComments> demoComments(FakeServer& site) {
  auto comments = std::make_unique<FakeSiteComments>(site);
  comments->user = person(1024, "岚帆体验官");
  FakeSiteComments* self = comments.get();
  const QString origin = site.origin();
  comments->seed = [self, origin](qint64 post) {
    const Json mio = person(31, "澪");
    const Json kai = person(32, "凯");
    const Json yuki = person(33, "雪见");
    const Json me = self->user;
    const Json pinned =
        self->add(post, 0, mio,
                  QStringLiteral("整理了一份常见问题，先看这里再提问哦 [harbek_1:3]\n下载失效请在楼下回复。"),
                  true, 42);
    const qint64 pin = pinned["id"].get<qint64>();
    self->add(post, pin, kai, QStringLiteral("感谢整理！[paopao:12]"), false, 3);
    self->add(post, pin, yuki, QStringLiteral("第二个链接好像失效了 [qq:7]"), false, 1);
    self->add(post, pin, mio, QStringLiteral("已补档，刷新一下就能看到。"), false, 5);
    self->add(post, pin, me, QStringLiteral("收到，谢谢！"), false, 0);
    for (int i = 0; i < 14; ++i) {
      const Json& who = i % 3 == 0 ? kai : i % 3 == 1 ? yuki : me;
      QString text;
      switch (i % 4) {
        case 0:
          text = QStringLiteral("这一段写得真好，反复看了好几遍 [aru:%1]").arg(10 + i);
          break;
        case 1:
          text =
              QStringLiteral("分享一张截图：\n%1/images/stickers/new_paopao/%2.png").arg(origin).arg(i + 1);
          break;
        case 2:
          text = QStringLiteral("<b>支持作者！</b> 期待下一篇 [new_paopao:%1]").arg(i + 2);
          break;
        default:
          text = QStringLiteral("第 %1 楼：请问有没有后续的更新计划？").arg(i + 2);
          break;
      }
      const Json top = self->add(post, 0, who, text, false, (i * 7) % 11);
      if (i % 5 == 0)
        self->add(post, top["id"].get<qint64>(), mio, QStringLiteral("同感 [paopao:3]"), false, 1);
    }
  };
  return comments;
}
