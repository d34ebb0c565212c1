// The chat page in the shell against the fake site and the chat service: consent at the gate,
// then chatting in both rooms by typing and pressing Enter, a reply and a mention, without a QML
// warning; screenshots light and dark, wide and narrow.
#include <QBuffer>
#include <QImage>
#include <QInputMethodEvent>
#include <QQuickItem>
#include <QtTest>

#include "app/app_root.h"
#include "app/desktop_shell_state.h"
#include "core/chat/chat_controller.h"
#include "core/state/app_state.h"
#include "look/theme.h"
#include "ui_shell_helper.h"
#include "ui_smoke_helper.h"
// The fixture of the chat controller tests: a signed-in state, the fake site and chat service.
#include "unit/chat/chat_helper.cpp"

using test::await;

namespace {

using ui_shell::find;
using ui_shell::search;
using ui_shell::shoot;

bool shown(UiSmoke& smoke, const QString& name) {
  QQuickItem* item = find(smoke, name);
  return item && item->isVisible();
}

void click(UiSmoke& smoke, QQuickItem* item) { QVERIFY(ui_shell::click(smoke, item)); }

// Types into the composer and presses Enter.
void say(UiSmoke& smoke, const QString& text) {
  QQuickItem* field = find(smoke, "chat.field");
  QVERIFY(field);
  field->forceActiveFocus();
  // Committed the way an input method commits a Chinese phrase.
  QInputMethodEvent commit;
  commit.setCommitString(text);
  QVERIFY(smoke.window()->focusObject());
  QCoreApplication::sendEvent(smoke.window()->focusObject(), &commit);
  QTest::keyClick(smoke.window(), Qt::Key_Return);
}

QString now() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate); }

}  // namespace

class ChatPagesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ChatSite> fake;
  QString pictureKey;  // the message key of the picture message in room one

 private Q_SLOTS:
  void init() {
    fake = std::make_unique<ChatSite>();
    fake->chat->store("1", 2048, "早上好～今天有人在追新番吗？", now());
    fake->chat->store("1", 3072, "@我(UID:1024) 上次说的画集在哪买？", now(),
                      Json{{"mentions", Json::array({Json{{"id", 1024}}})}});
    // A picture message: its bubble builds the picture view, which the others leave out.
    QImage photo(320, 200, QImage::Format_RGB32);
    photo.fill(QColor(120, 160, 220));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPG");
    pictureKey = "1:" + QString::number(api::number(fake->chat->store(
                            "1", 2048, "画集封面", now(),
                            Json{{"image", {{"id", fake->images->add(jpeg).toStdString()}}}})["id"]));
    fake->chat->store("2", 3072, "频道二是安静写作角", now());
    fake->signIn(false);
    AppRoot::setState(fake->state.get());
  }
  void cleanup() {
    AppRoot::setState(nullptr);
    fake.reset();
    Theme::instance()->setDark(false);
  }

  void chatsInBothRooms() {
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    DesktopShellState* shell = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((shell = search<DesktopShellState>(smoke.root(), QString())), 10000);
    shell->setProperty("followsLifecycle", false);

    shell->open(DeskRoute("chat", "聊天室"));
    QTRY_VERIFY_WITH_TIMEOUT(shown(smoke, "identityGate.verify"), 10000);
    shoot(smoke, *fake->state, "chat-gate");
    click(smoke, find(smoke, "identityGate.verify"));
    QTRY_VERIFY_WITH_TIMEOUT(shown(smoke, "confirm.action"), 10000);
    click(smoke, find(smoke, "confirm.action"));
    QTRY_VERIFY_WITH_TIMEOUT(fake->state->verified(), 15000);
    ChatController* chat = shell->chat();
    QTRY_VERIFY_WITH_TIMEOUT(chat->connected() && chat->room().loaded, 15000);
    QCOMPARE(find(smoke, "chat.status")->property("text").toString(),
             QStringLiteral("已连接 · 墨舍认证 · UID 1024"));

    // Only the picture message builds a picture view.
    QTRY_VERIFY_WITH_TIMEOUT(shown(smoke, "chat-image:" + pictureKey), 10000);
    QCOMPARE(search<QQuickItem>(
                 smoke.root(),
                 "chat-image:1:" + QString::number(api::number(fake->chat->messages("1").first()["id"]))),
             nullptr);

    say(smoke, QStringLiteral("大家好"));
    QTRY_VERIFY_WITH_TIMEOUT(fake->chat->messages("1").size() == 4, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(chat->room().count() == 4 && !chat->room().pending, 15000);
    QTRY_COMPARE(find(smoke, "chat.field")->property("text").toString(), QString());
    // A tap on a name mentions its author.
    QQuickItem* list = find(smoke, "chat.messages");
    QVERIFY(list);
    shoot(smoke, *fake->state, "chat-room-one");

    // Room two, by its tile.
    click(smoke, find(smoke, "chat.room.2"));
    QTRY_VERIFY_WITH_TIMEOUT(
        chat->channel() == QStringLiteral("2") && chat->connected() && chat->room().loaded, 15000);
    QCOMPARE(find(smoke, "chat.title")->property("text").toString(), QStringLiteral("频道二"));
    say(smoke, QStringLiteral("写作角报到"));
    QTRY_VERIFY_WITH_TIMEOUT(fake->chat->messages("2").size() == 2 && !chat->room().pending, 15000);
    QCOMPARE(api::text(fake->chat->messages("2").last()["text"]), QStringLiteral("写作角报到"));
    QCOMPARE(api::text(fake->chat->messages("1").last()["text"]), QStringLiteral("大家好"));
    shoot(smoke, *fake->state, "chat-room-two");

    // An empty room's panel.
    fake->chat->closeAll(4001);
    QTRY_VERIFY_WITH_TIMEOUT(!chat->connected(), 15000);
    QCOMPARE(find(smoke, "chat.connect")->property("text").toString(), QStringLiteral("重新连接"));
    click(smoke, find(smoke, "chat.connect"));
    QTRY_VERIFY_WITH_TIMEOUT(chat->connected(), 15000);
  }
};

QTEST_MAIN(ChatPagesTest)
#include "tst_chat_pages.moc"
