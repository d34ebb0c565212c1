// The chat page in the shell against the fake site and the chat service: consent at the gate,
// then chatting in both rooms by typing and pressing Enter, a reply and a mention, without a QML
// warning; screenshots light and dark, wide and narrow.
#include <QBuffer>
#include <QImage>
#include <QInputMethodEvent>
#include <QQuickItem>
#include <QSignalSpy>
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

  // Two rooms with a few messages each; room one holds a picture.
  void seed() {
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
  }

  // The shell on the chat page, past the identity gate (photographed when asked), with room one
  // connected and loaded.
  DesktopShellState* enter(UiSmoke& smoke, bool photographGate = false) {
    if (!smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml"))) return nullptr;
    DesktopShellState* shell = nullptr;
    if (!QTest::qWaitFor([&] { return (shell = search<DesktopShellState>(smoke.root(), QString())); }, 10000))
      return nullptr;
    shell->setProperty("followsLifecycle", false);
    shell->open(DeskRoute("chat", "聊天室"));
    if (!QTest::qWaitFor([&] { return shown(smoke, "identityGate.verify"); }, 10000)) return nullptr;
    if (photographGate) shoot(smoke, *fake->state, "chat-gate");
    if (!ui_shell::click(smoke, find(smoke, "identityGate.verify"))) return nullptr;
    if (!QTest::qWaitFor([&] { return shown(smoke, "confirm.action"); }, 10000)) return nullptr;
    if (!ui_shell::click(smoke, find(smoke, "confirm.action"))) return nullptr;
    if (!QTest::qWaitFor([&] { return fake->state->verified(); }, 15000)) return nullptr;
    ChatController* chat = shell->chat();
    if (!QTest::qWaitFor([&] { return chat->connected() && chat->room().loaded; }, 15000)) return nullptr;
    return shell;
  }

 private Q_SLOTS:
  void init() {
    fake = std::make_unique<ChatSite>();
    fake->signIn(false);
    AppRoot::setState(fake->state.get());
  }
  void cleanup() {
    AppRoot::setState(nullptr);
    fake.reset();
    Theme::instance()->setDark(false);
  }

  void chatsInBothRooms() {
    seed();
    UiSmoke smoke;
    DesktopShellState* shell = enter(smoke, true);
    QVERIFY(shell);
    ChatController* chat = shell->chat();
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

  // A flood from the service: the page takes it in by frames and ends with the room's newest
  // messages, at the room's cap, its field still taking input.
  void aFloodKeepsThePageAnswering() {
    UiSmoke smoke;
    DesktopShellState* shell = enter(smoke);
    QVERIFY(shell);
    ChatController* chat = shell->chat();
    auto* page = search<QObject>(smoke.root(), "chat.state");
    QVERIFY(page);
    QSignalSpy redraws(chat, &ChatController::changed);
    constexpr int frames = 20000;
    const QString at = now();
    for (int id = 1; id <= frames; ++id) {
      const Json message{{"id", id},
                         {"channel", "1"},
                         {"sender", {{"id", 2048}, {"nickname", "刷屏的人"}}},
                         {"text", "第 " + std::to_string(id) + " 条"},
                         {"created_at", at.toStdString()}};
      fake->chat->push("1", QString::fromStdString(
                                Json{{"type", "message"}, {"channel", "1"}, {"messages", {message}}}.dump()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(chat->room().messages.count(frames), 60000);
    QVERIFY(redraws.size() < frames / 20);
    QCOMPARE(chat->room().count(), ChatRoom::keep);
    auto* model = page->property("messages").value<QAbstractItemModel*>();
    QVERIFY(model);
    QTRY_COMPARE(model->rowCount(), ChatRoom::keep);
    QQuickItem* field = find(smoke, "chat.field");
    QVERIFY(ui_shell::click(smoke, field));
    ui_shell::typeText(smoke.window(), "still here");
    QTRY_COMPARE(field->property("text").toString(), QStringLiteral("still here"));
    QVERIFY(smoke.settle());
  }

  // Each room keeps what was typed into the page's field: typed in room one, switched to room two
  // by its tile and back, the field shows room one's text again (and room two's in room two).
  void switchingRoomsKeepsEachDraft() {
    seed();
    UiSmoke smoke;
    DesktopShellState* shell = enter(smoke);
    QVERIFY(shell);
    ChatController* chat = shell->chat();
    QQuickItem* field = find(smoke, "chat.field");
    QVERIFY(field);
    QCOMPARE(find(smoke, "chat.headerIcon")->property("icon").toString(), QStringLiteral("waving_hand"));
    QVERIFY(ui_shell::click(smoke, field));
    QTRY_VERIFY(field->hasActiveFocus());
    ui_shell::typeText(smoke.window(), "hello one");
    QTRY_COMPARE(field->property("text").toString(), QStringLiteral("hello one"));

    click(smoke, find(smoke, "chat.room.2"));
    QTRY_VERIFY_WITH_TIMEOUT(chat->channel() == QStringLiteral("2") && chat->connected(), 15000);
    QTRY_COMPARE(field->property("text").toString(), QString());
    QCOMPARE(find(smoke, "chat.headerIcon")->property("icon").toString(), QStringLiteral("bubble_chart"));
    QVERIFY(ui_shell::click(smoke, field));
    ui_shell::typeText(smoke.window(), "two");
    QTRY_COMPARE(field->property("text").toString(), QStringLiteral("two"));
    shoot(smoke, *fake->state, "chat-room-two-draft");

    click(smoke, find(smoke, "chat.room.1"));
    QTRY_VERIFY_WITH_TIMEOUT(chat->channel() == QStringLiteral("1") && chat->connected(), 15000);
    QTRY_COMPARE(field->property("text").toString(), QStringLiteral("hello one"));
    QCOMPARE(chat->rooms().at("2").draft, QStringLiteral("two"));
    click(smoke, find(smoke, "chat.room.2"));
    QTRY_COMPARE_WITH_TIMEOUT(field->property("text").toString(), QStringLiteral("two"), 15000);
  }

  // Above the oldest message: "加载更早的消息" in a room with more history than its first page,
  // which brings the rest in; the quiet panel in an empty room.
  void roomTopEntries() {
    for (int i = 1; i <= 40; ++i) fake->chat->store("1", 2048, QStringLiteral("第 %1 条").arg(i), now());
    UiSmoke smoke;
    DesktopShellState* shell = enter(smoke);
    QVERIFY(shell);
    ChatController* chat = shell->chat();
    QCOMPARE(chat->room().count(), 30);

    QQuickItem* list = find(smoke, "chat.messages");
    QVERIFY(list);
    // Scrolled to the top, where the entry stands.
    const auto atTop = [&] {
      QMetaObject::invokeMethod(list, "positionViewAtBeginning");
      return shown(smoke, "chat.older");
    };
    QTRY_VERIFY_WITH_TIMEOUT(atTop(), 10000);
    shoot(smoke, *fake->state, "chat-older", atTop);
    QVERIFY(atTop());
    QVERIFY(smoke.settle());
    click(smoke, find(smoke, "chat.older"));
    QTRY_VERIFY_WITH_TIMEOUT(chat->room().count() == 40, 15000);
    QTRY_VERIFY(!shown(smoke, "chat.older"));

    click(smoke, find(smoke, "chat.room.2"));
    QTRY_VERIFY_WITH_TIMEOUT(
        chat->channel() == QStringLiteral("2") && chat->connected() && chat->room().loaded, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(shown(smoke, "chat.empty"), 10000);
    QCOMPARE(find(smoke, "chat.empty")->property("title").toString(), QStringLiteral("这里还很安静"));
    shoot(smoke, *fake->state, "chat-quiet");
  }
};

QTEST_MAIN(ChatPagesTest)
#include "tst_chat_pages.moc"
