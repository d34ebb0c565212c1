#include "demo_chat.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QUrlQuery>

#include "demo_catalogue.h"
#include "fake_server.h"
#include "fake_service_chat.h"
#include "fake_service_follows.h"

namespace {

using Json = nlohmann::ordered_json;
constexpr qint64 me = 1024;

struct Member {
  qint64 id = 0;
  std::string nickname;
};
// Five of the catalogue's authors talk in the rooms (their author pages exist).
std::vector<Member> members;
void chooseMembers() {
  const auto& authors = demo::authors();
  for (int index : {0, 2, 3, 5, 6}) {
    if (index >= authors.size()) break;
    members.push_back(
        {authors[index].value("id", qint64(0)), authors[index].value("nickname", std::string())});
  }
  while (members.size() < 5) members.push_back({qint64(2101 + members.size()), "墨舍读者"});
}
Json senderOf(const Member& member) { return Json{{"id", member.id}, {"nickname", member.nickname}}; }

QString at(qint64 secondsAgo) {
  return QDateTime::currentDateTime().addSecs(-secondsAgo).toOffsetFromUtc(8 * 3600).toString(Qt::ISODate);
}

// A small picture, as if a member shared a photo of their desk.
QByteArray desk() {
  QImage image(640, 420, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, 0, 420);
  sky.setColorAt(0, QColor("#f6d7b0"));
  sky.setColorAt(1, QColor("#c8a2c8"));
  painter.fillRect(image.rect(), sky);
  painter.setBrush(QColor("#6b4f3a"));
  painter.setPen(Qt::NoPen);
  painter.drawRect(0, 300, 640, 120);
  painter.setBrush(QColor("#fdfaf3"));
  painter.drawRoundedRect(200, 170, 240, 150, 10, 10);
  painter.setBrush(QColor("#e7766b"));
  painter.drawEllipse(470, 230, 70, 70);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 82);
  return bytes;
}

Json mention(qint64 id) { return Json::array({Json{{"id", id}}}); }

}  // namespace

DemoChat serveDemoChat(FakeServer& site, FakeServer& service, FakeFollowService& follows) {
  chooseMembers();
  const QString avatars = site.origin() + QStringLiteral("/uploads/avatars/%1.png");
  follows.addPerson(me, QStringLiteral("星野"), avatars.arg(me));
  for (const Member& member : members)
    follows.addPerson(member.id, QString::fromStdString(member.nickname), avatars.arg(member.id));
  const qint64 a = members[0].id, b = members[1].id, c = members[2].id, d = members[3].id, e = members[4].id;

  auto who = [&follows](const QByteArray& authorization) { return follows.userOf(authorization); };
  // Both live as long as the demo server.
  static FakeChatImages images(service, who);
  static FakeChatService chat(service, who, [&follows](qint64 id) { return follows.person(id); });

  const QString photo = images.add(desk());
  chat.store("1", a, QStringLiteral("早上好～今天有人在追《星海旅人》的新章吗？"), at(3 * 3600));
  chat.store("1", b, QStringLiteral("追了！第七话的伏笔终于收回来了，作者太会了"), at(3 * 3600 - 240));
  chat.store("1", c, QStringLiteral("别剧透别剧透，我还在第五话 😭"), at(3 * 3600 - 200));
  chat.store("1", d, QStringLiteral("昨晚通宵把汉化补丁打完了，终于能玩了"), at(2 * 3600 + 1800));
  chat.store("1", a, QStringLiteral(""), at(2 * 3600 + 1500), Json{{"image", {{"id", photo.toStdString()}}}});
  chat.store("1", a, QStringLiteral("新桌面，顺便晒一下今天的早饭"), at(2 * 3600 + 1490));
  const Json question =
      chat.store("1", e, QStringLiteral("@星野(UID:1024) 你上次推荐的那本画集在哪里能买到呀？"), at(2 * 3600),
                 Json{{"mentions", mention(me)}});
  const Json answer = chat.store(
      "1", me, QStringLiteral("官网商城有，记得用投稿积分抵一点"), at(2 * 3600 - 120),
      Json{{"reply_to",
            {{"sender", senderOf(members[4])}, {"text", question["text"]}, {"has_image", false}}}});
  chat.store("1", e, QStringLiteral("好耶，谢谢！"), at(2 * 3600 - 60),
             Json{{"reply_to",
                   {{"sender", {{"id", me}, {"nickname", "星野"}}},
                    {"text", answer["text"]},
                    {"has_image", false}}}});
  chat.store("1", b, QStringLiteral("有没有人周末一起打联机？缺一个辅助"), at(5400));
  chat.store("1", d, QStringLiteral("我可以！晚上八点以后都在"), at(5300));
  chat.store("1", c, QStringLiteral("辅助我来，刚练了新角色"), at(5200));
  chat.store("1", a, QStringLiteral("你们组好了记得在频道里喊一声"), at(3000),
             Json{{"reply_to",
                   {{"sender", senderOf(members[1])},
                    {"text", "有没有人周末一起打联机？缺一个辅助"},
                    {"has_image", false}}}});
  chat.store("1", e, QStringLiteral("今天的投稿区好热闹，首页推荐换了一批"), at(1200));

  chat.store("2", b, QStringLiteral("频道二是安静写作角 ✍️ 一起码字吧"), at(4 * 3600));
  chat.store("2", d, QStringLiteral("今天目标三千字，现在写了八百……"), at(3 * 3600 + 600));
  chat.store("2", c, QStringLiteral("我在改第二章的结构，卡住了"), at(2 * 3600 + 900));
  chat.store("2", b, QStringLiteral("卡住的时候先写对白，场景后面再补"), at(2 * 3600 + 600),
             Json{{"reply_to",
                   {{"sender", senderOf(members[2])},
                    {"text", "我在改第二章的结构，卡住了"},
                    {"has_image", false}}}});
  chat.store("2", me, QStringLiteral("同意，先把想说的话写下来"), at(3600));
  chat.store("2", d, QStringLiteral("@星野(UID:1024) 你的新投稿什么时候发？等着看"), at(900),
             Json{{"mentions", mention(me)}});

  // The rooms keep going while the demo runs.
  static const QStringList chatter{
      QStringLiteral("刚看到一篇超棒的同人，已经收藏了"),
      QStringLiteral("有人知道最新的汉化进度吗？"),
      QStringLiteral("晚饭吃什么好……"),
      QStringLiteral("今天的签到奖励是双倍积分！"),
      QStringLiteral("这周的排行榜变化好大"),
      QStringLiteral("新人报到，请多关照～"),
      QStringLiteral("刚投稿完，等审核中 🙏"),
      QStringLiteral("外面下雨了，适合窝着看番"),
  };
  static int turn = 0;
  static QTimer ticker;
  ticker.setInterval(25000);
  QObject::connect(&ticker, &QTimer::timeout, [] {
    const Member& member = members[size_t(turn) % members.size()];
    const QString room = turn % 3 == 2 ? QStringLiteral("2") : QStringLiteral("1");
    chat.post(room, member.id, chatter[turn % chatter.size()]);
    ++turn;
  });
  ticker.start();

  // A member answers the demo user: the one mentioned or replied to, else now and then someone.
  static int answered = 0;
  chat.onMessage = [](const QString& room, const Json& message) {
    if (message["sender"]["id"] != Json(me)) return;
    qint64 answerer = 0;
    for (const Json& entry : message["mentions"])
      if (entry.value("id", Json(0)).is_number_integer()) answerer = entry["id"].get<qint64>();
    if (answerer == 0 && message.contains("reply_to") && message["reply_to"].is_object())
      answerer = message["reply_to"]["sender"].value("id", Json(0)).get<qint64>();
    if (answerer == 0 && ++answered % 2 == 1) answerer = members[size_t(answered) % members.size()].id;
    if (answerer == 0 || answerer == me) return;
    const Json quoted{{"sender", message["sender"]},
                      {"text", message["text"]},
                      {"has_image", message["image"].is_object()}};
    const QString text =
        message["text"].get<std::string>().empty()
            ? QStringLiteral("好看！在哪里拍的？")
            : QStringLiteral("收到～") +
                  (room == QLatin1String("2") ? QStringLiteral("一起加油写！") : QStringLiteral("说得对 👍"));
    QTimer::singleShot(2500, [room, answerer, quoted, text] {
      chat.post(room, answerer, text, Json{{"reply_to", quoted}, {"mentions", Json::array()}});
    });
  };
  return DemoChat{&chat, &images};
}
