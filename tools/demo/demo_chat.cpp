/*
 * Fills two chat rooms with a fixed history and then keeps them moving. The members are chosen
 * first, because the history and everything that speaks later index the same list. The services
 * are statics, so the timers and the message hook can still use them after the setup call returns,
 * and mentionInChat posts through the pointer that setup leaves behind. The hook is installed
 * after the history is stored, so no stored line can set off an answer. Setup is written for one
 * call: a second would append members and store the history again.
 */
#include "demo_chat.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QUrlQuery>

#include "demo_accounts.h"
#include "demo_catalogue.h"
#include "fake_server.h"
#include "fake_service_chat.h"
#include "fake_service_follows.h"

namespace {

using Json = nlohmann::ordered_json;
constexpr qint64 me = 1024;   // the first demo account
constexpr qint64 mio = 1025;  // the second
FakeChatService* rooms = nullptr;

struct Member {
  qint64 id = 0;
  std::string nickname;
};
// Five of the catalogue's authors talk in the rooms (their author pages exist).
std::vector<Member> members;
// A short author list ends the loop early and placeholders fill the rest, so serveDemoChat can
// read members[0] to members[4] unchecked. With three authors only indices 0 and 2 exist, and the
// padding adds ids 2103, 2104 and 2105.
void chooseMembers() {
  const auto& authors = demo::authors();
  for (int index : {0, 2, 3, 5, 6}) {
    if (index >= authors.size()) break;
    members.push_back(
        {authors[index].value("id", qint64(0)), authors[index].value("nickname", std::string())});
  }
  while (members.size() < 5) members.push_back({qint64(2101 + members.size()), "墨舍读者"});
}

// The offset is fixed at +08:00 whatever zone the machine runs in; at(7200) is two hours before
// the call.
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
  // The painter has to let go of the image before it is saved below.
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 82);
  return bytes;
}

Json mention(qint64 id) { return Json::array({Json{{"id", id}}}); }

// "@星野(UID:1024) ", as the client writes a mention into the text.
QString mentionText(qint64 id) {
  const Json user = DemoAccounts::shortUser(id);
  return QStringLiteral("@%1(UID:%2) ")
      .arg(QString::fromStdString(user["nickname"].get<std::string>()))
      .arg(id);
}

// Keeps only what a reply shows of the message it answers, with the picture reduced to a flag. The
// message must have sender, text and image keys, since reading a missing key through a const Json
// is undefined.
Json quote(const Json& message) {
  return Json{{"sender", {{"id", message["sender"]["id"]}, {"nickname", message["sender"]["nickname"]}}},
              {"text", message["text"]},
              {"has_image", message["image"].is_object()}};
}

}  // namespace

DemoChat serveDemoChat(FakeServer& service, FakeFollowService& follows) {
  chooseMembers();
  const qint64 a = members[0].id, b = members[1].id, c = members[2].id, d = members[3].id, e = members[4].id;

  auto who = [&follows](const QByteArray& authorization) { return follows.userOf(authorization); };
  // Both live as long as the demo server.
  static FakeChatImages images(service, who);
  static FakeChatService chat(service, who, [&follows](qint64 id) { return follows.person(id); });
  rooms = &chat;

  // A morning in room 1, oldest first.
  const QString photo = images.add(desk());
  // The ages must fall from line to line so that stored order is also time order: 10800 seconds,
  // then 10560, down to 1200.
  chat.store("1", a, QStringLiteral("早上好～今天有人在追《星轨列车》吗？"), at(3 * 3600));
  chat.store("1", b, QStringLiteral("追了！第二集的夜景截了十几张图"), at(10560));
  chat.store("1", c, QStringLiteral("别剧透别剧透，我还没看 😭"), at(10440));
  chat.store("1", d, QStringLiteral("昨晚把《纸鹤信使》的汉化补丁打上了，错字真的都修了"), at(9000));
  chat.store("1", a, QString(), at(8700), Json{{"image", {{"id", photo.toStdString()}}}});
  chat.store("1", a, QStringLiteral("新桌面，顺便晒一下今天的早饭"), at(8690));
  const Json question =
      chat.store("1", e, mentionText(me) + QStringLiteral("你上次推荐的那本画集在哪里能买到呀？"), at(7200),
                 Json{{"mentions", mention(me)}});
  const Json answer = chat.store("1", me, QStringLiteral("官网商城有，记得用签到积分抵一点"), at(7080),
                                 Json{{"reply_to", quote(question)}});
  chat.store("1", e, QStringLiteral("好耶，谢谢！"), at(7020), Json{{"reply_to", quote(answer)}});
  const Json team =
      chat.store("1", b, QStringLiteral("有没有人周末一起打《群岛议会》联机？缺一个人"), at(5400));
  chat.store("1", d, QStringLiteral("我可以！晚上八点以后都在"), at(5300));
  chat.store("1", c, QStringLiteral("算我一个，刚看完 Orbit 的开局攻略"), at(5200));
  chat.store("1", a, QStringLiteral("你们组好了记得在频道里喊一声"), at(3000),
             Json{{"reply_to", quote(team)}});
  chat.store("1", e, QStringLiteral("今天首页推荐换了一批，那篇灯塔的短篇好好哭"), at(1200));

  // Room 2, the quiet writing corner.
  chat.store("2", b, QStringLiteral("频道二是安静写作角 ✍️ 一起码字吧"), at(4 * 3600));
  chat.store("2", d, QStringLiteral("今天目标三千字，现在写了八百……"), at(11400));
  const Json stuck = chat.store("2", c, QStringLiteral("我在改第二章的结构，卡住了"), at(8100));
  chat.store("2", b, QStringLiteral("卡住的时候先写对白，场景后面再补"), at(7800),
             Json{{"reply_to", quote(stuck)}});
  chat.store("2", mio, QStringLiteral("同意，先把想说的话写下来"), at(3600));
  chat.store("2", d, mentionText(mio) + QStringLiteral("《雾中的钟楼》你追到第几章了？"), at(1500),
             Json{{"mentions", mention(mio)}});
  chat.store("2", d, mentionText(me) + QStringLiteral("你的新投稿什么时候发？等着看"), at(900),
             Json{{"mentions", mention(me)}});

  // The rooms go on while the demo runs, now and then.
  static const QStringList chatter{
      QStringLiteral("刚看到一篇超棒的攻略，已经收藏了"),
      QStringLiteral("有人知道《回声花园》什么时候出正式版吗？"),
      QStringLiteral("晚饭吃什么好……"),
      QStringLiteral("今天的签到奖励是双倍积分！"),
      QStringLiteral("这周的排行榜变化好大"),
      QStringLiteral("刚投稿完，等审核中 🙏"),
      QStringLiteral("外面下雨了，适合窝着看番"),
  };
  static int turn = 0;
  static QTimer ticker;
  // Forty posts, 150 seconds apart, last 6000 seconds, or 100 minutes.
  ticker.setInterval(150 * 1000);
  QObject::connect(&ticker, &QTimer::timeout, [] {
    const Member& member = members[size_t(turn) % members.size()];
    const QString room = turn % 3 == 2 ? QStringLiteral("2") : QStringLiteral("1");
    chat.post(room, member.id, chatter[turn % chatter.size()]);
    // A few hours of it is enough for anyone watching.
    if (++turn >= 40) ticker.stop();
  });
  ticker.start();

  // A member answers an account: the one mentioned or replied to, else now and then someone.
  static int answered = 0;
  // Only accounts get answers, and an account is never chosen to give one. Together the two checks
  // keep an answer from setting off another.
  chat.onMessage = [](const QString& room, const Json& message) {
    const qint64 sender = message["sender"].value("id", Json(0)).get<qint64>();
    if (!DemoAccounts::isAccount(sender)) return;
    qint64 answerer = 0;
    // There is no break, so with several mentions the last one answers.
    for (const Json& entry : message["mentions"])
      if (entry.value("id", Json(0)).is_number_integer()) answerer = entry["id"].get<qint64>();
    if (answerer == 0 && message.contains("reply_to") && message["reply_to"].is_object())
      answerer = message["reply_to"]["sender"].value("id", Json(0)).get<qint64>();
    // The counter moves only for messages that address nobody, and every second one stays
    // unanswered: the first goes to members[1], the second to no one, the third to members[3].
    if (answerer == 0 && ++answered % 2 == 1) answerer = members[size_t(answered) % members.size()].id;
    if (answerer == 0 || DemoAccounts::isAccount(answerer)) return;
    const QString text =
        message["text"].get<std::string>().empty()
            ? QStringLiteral("好看！在哪里拍的？")
            : QStringLiteral("收到～") +
                  (room == QLatin1String("2") ? QStringLiteral("一起加油写！") : QStringLiteral("说得对 👍"));
    // The quote is built now and captured by value, because the message reference need not outlive
    // this call while the answer waits 2.5 seconds.
    const Json quoted = quote(message);
    QTimer::singleShot(2500, [room, answerer, quoted, text] {
      chat.post(room, answerer, text, Json{{"reply_to", quoted}, {"mentions", Json::array()}});
    });
  };
  return DemoChat{&chat, &images};
}

// Does nothing until serveDemoChat has run. Its own counter rotates members and questions
// separately: turn 4 is member 4 with question 1.
void mentionInChat(qint64 account) {
  if (!rooms || members.empty()) return;
  static int turn = 0;
  static const QStringList asks{QStringLiteral("周末的联机你来吗？"),
                                QStringLiteral("你收藏的那篇攻略能发我看看吗？"),
                                QStringLiteral("新番第三集看了没？")};
  const Member& member = members[size_t(turn) % members.size()];
  rooms->post(QStringLiteral("1"), member.id, mentionText(account) + asks[turn % asks.size()],
              Json{{"mentions", mention(account)}});
  ++turn;
}
