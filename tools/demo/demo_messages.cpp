#include "demo_messages.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include "demo_accounts.h"
#include "demo_catalogue.h"
#include "fake_server.h"
#include "fake_service_chat.h"
#include "fake_service_follows.h"
#include "fake_service_messages.h"

namespace {

using Json = nlohmann::ordered_json;
constexpr qint64 me = 1024;  // the first demo account
constexpr qint64 mio = 1025;
constexpr qint64 kai = 1026;

QString at(qint64 secondsAgo) {
  return QDateTime::currentDateTime().addSecs(-secondsAgo).toOffsetFromUtc(8 * 3600).toString(Qt::ISODate);
}

// A booth at a fair, as a member's photo.
QByteArray booth() {
  QImage image(600, 400, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.fillRect(image.rect(), QColor("#dfe9f3"));
  painter.setPen(Qt::NoPen);
  const QColor colours[] = {QColor("#f4a261"), QColor("#2a9d8f"), QColor("#e76f51"), QColor("#8ab17d")};
  for (int i = 0; i < 4; ++i) {
    painter.setBrush(colours[i]);
    painter.drawRoundedRect(40 + i * 135, 120, 110, 200, 8, 8);
  }
  painter.setBrush(QColor("#264653"));
  painter.drawRect(0, 330, 600, 70);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 82);
  return bytes;
}

}  // namespace

void serveDemoMessages(FakeServer& service, FakeFollowService& follows, FakeChatImages& images,
                       DemoAccounts& accounts) {
  auto who = [&follows](const QByteArray& authorization) { return follows.userOf(authorization); };
  // Lives as long as the demo server.
  static FakePrivateService messages(service, who, [&follows](qint64 id) { return follows.person(id); });
  const auto& authors = demo::authors();
  auto idOf = [&](int index) {
    return index < authors.size() ? authors[index].value("id", qint64(0)) : qint64(0);
  };
  for (const auto& person : DemoAccounts::people()) messages.enable(person.id);
  for (int index = 0; index < 8; ++index) messages.enable(idOf(index));
  // The other authors have not enabled private messages: their threads say so.

  const qint64 a = idOf(0), b = idOf(2), c = idOf(3);
  // In the order they were written: ids grow with time, as the service's do.
  messages.add(c, me, QStringLiteral("这是我们社团这次展会的摊位图"), at(3 * 86400),
               Json{{"id", images.add(booth()).toStdString()}});
  messages.add(me, c, QStringLiteral("好热闹！祝顺利"), at(3 * 86400 - 120));

  messages.add(a, me, QStringLiteral("你好！看到你收藏了我的新作，谢谢支持～"), at(26 * 3600));
  messages.add(me, a, QStringLiteral("写得太好了，第三章的转折完全没想到"), at(25 * 3600));
  messages.add(a, me, QStringLiteral("哈哈那段改了好几遍。下周会更新番外，到时候告诉你"),
               at(25 * 3600 - 300));
  messages.add(me, a, QStringLiteral("好的，等你的消息！"), at(25 * 3600 - 420));

  messages.add(idOf(13), kai, QStringLiteral("看到你写的海战阵型攻略了，雁行阵那段讲得很清楚"), at(9 * 3600));
  messages.add(kai, idOf(13), QStringLiteral("谢谢！1.4 版本出来后我再更新一下"), at(9 * 3600 - 600));
  messages.add(me, mio, QStringLiteral("《雾中的钟楼》第四章看了吗！"), at(7 * 3600));
  messages.add(mio, me, QStringLiteral("看了！最后那张脸我叫出声了"), at(7 * 3600 - 300));

  messages.add(b, me, QStringLiteral("请问你投稿用的封面是自己画的吗？"), at(5 * 3600));
  messages.add(me, b, QStringLiteral("是的，用平板画的，大概两个晚上"), at(5 * 3600 - 600));

  messages.add(c, mio, QStringLiteral("你的同人图画得好棒，可以转载到社团主页吗？"), at(2 * 3600));
  messages.add(a, me, QStringLiteral("番外发出来啦，在我的主页第一篇 ✨"), at(1800));

  messages.markRead(mio, me, messages.between(mio, me).last().value("id", qint64(0)));
  messages.markRead(kai, idOf(13), messages.between(kai, idOf(13)).last().value("id", qint64(0)));
  // Someone the demo user refuses, for the block list.
  messages.block(me, idOf(11));
  // The demo user has read the older conversations; the newest message of the first is unread.
  messages.markRead(me, a, messages.between(me, a)[2].value("id", qint64(0)));
  messages.markRead(me, b, messages.between(me, b).last().value("id", qint64(0)));
  messages.markRead(me, c, messages.between(me, c).last().value("id", qint64(0)));

  static const QStringList answers{QStringLiteral("收到～"), QStringLiteral("哈哈好的"),
                                   QStringLiteral("稍等，我看一下"), QStringLiteral("谢谢！"),
                                   QStringLiteral("晚点回你 🙏")};
  static int turn = 0;
  messages.onMessage = [](const Json& message) {
    const qint64 sender = message.value("sender_id", Json(0)).get<qint64>();
    const qint64 peer = message.value("recipient_id", Json(0)).get<qint64>();
    // An account writing to an author gets an answer; accounts answer for themselves.
    if (!DemoAccounts::isAccount(sender) || DemoAccounts::isAccount(peer)) return;
    const QString text = answers[turn++ % answers.size()];
    QTimer::singleShot(3000, [peer, sender, text] { messages.add(peer, sender, text); });
  };

  // Now and then (three times in all) one of the three writes first to whoever is signed in, so
  // that the inbox and the notices move.
  static const QStringList openers{QStringLiteral("在吗？想问问你上次说的那本画集"),
                                   QStringLiteral("周末的线下会你去吗？"),
                                   QStringLiteral("新的一章写好了，帮我看看开头？")};
  static QTimer writer;
  static int next = 0;
  const QList<qint64> peers{a, b, c};
  writer.setInterval(6 * 60 * 1000);
  QObject::connect(&writer, &QTimer::timeout, [peers, &accounts] {
    const int n = next++;
    messages.add(peers[n % peers.size()], accounts.current(), openers[n % openers.size()]);
    if (next >= 3) writer.stop();
  });
  writer.start();
}
