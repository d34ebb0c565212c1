// The private messages pages in the shell against the fake site and the private-message service:
// writing to a peer, leaving, finding the draft on return and sending it; the conversations, the
// recipient search and the block list; without a QML warning, photographed light and dark, wide
// and narrow.
#include <QInputMethodEvent>
#include <QQuickItem>
#include <QtTest>
#include <functional>

#include "app/app_root.h"
#include "app/desktop_shell_state.h"
#include "core/messages/private_records.h"
#include "core/state/app_state.h"
#include "look/theme.h"
#include "ui_shell_helper.h"
#include "ui_smoke_helper.h"
// The fixture of the chat and private-message tests: a signed-in state and the fake services.
#include "unit/chat/chat_helper.cpp"

using test::await;
using ui_shell::search;
using ui_shell::shoot;

namespace {

// Looks below the loaded root first, then below the window's content item, because Qt Quick
// Controls puts an open popup in the window's overlay, which need not lie under the root. Gives
// null when neither holds the name, so callers poll it until the page has built the item.
QQuickItem* find(UiSmoke& smoke, const QString& name) {
  QQuickItem* hit = search<QQuickItem>(smoke.root(), name, true);
  if (!hit && smoke.window()) hit = search<QQuickItem>(smoke.window()->contentItem(), name, true);
  return hit;
}

// Sends the text as an input method commit, since Chinese text has no key of its own to click. A
// commit goes in at the cursor and replaces only a selection, so text already in the field stays.
// A failed QVERIFY here marks the test failed but returns only from this helper.
void type(UiSmoke& smoke, const QString& name, const QString& text) {
  QQuickItem* field = find(smoke, name);
  QVERIFY(field);
  field->forceActiveFocus();
  QInputMethodEvent commit;
  commit.setCommitString(text);
  // The event goes to whatever object really holds the focus, which may be an inner text item and
  // not the named one.
  QVERIFY(smoke.window()->focusObject());
  QCoreApplication::sendEvent(smoke.window()->focusObject(), &commit);
}

}  // namespace

// QtTest runs init before and cleanup after each test slot, so each test gets its own ChatSite and
// leaves no messages, blocks or people to the next.
class PrivatePagesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ChatSite> fake;

 private Q_SLOTS:
  // Seeds two messages with 2048 and two from 3072 before signing in. Tests count on these: the
  // thread with 2048 starts at two.
  void init() {
    private_messages::clearPrivateDrafts();
    fake = std::make_unique<ChatSite>();
    fake->privates->add(2048, ChatSite::me, "你好！看到你收藏了我的新作");
    fake->privates->add(ChatSite::me, 2048, "写得太好了");
    fake->privates->add(3072, ChatSite::me, "请问封面是自己画的吗？");
    // The picture is stored first because the message below refers to it by the id this returns.
    const QString picture = fake->images->add(gradientPng(480, 320, QColor("#f4a261"), QColor("#2a9d8f")));
    fake->privates->add(3072, ChatSite::me, "这是草图", {}, Json{{"id", picture.toStdString()}});
    fake->signIn(true);
    AppRoot::setState(fake->state.get());
  }
  // The application root is given a bare pointer to a state that the fake owns, so it must let go
  // before the fake is destroyed.
  void cleanup() {
    AppRoot::setState(nullptr);
    fake.reset();
    private_messages::clearPrivateDrafts();
    Theme::instance()->setDark(false);
  }

  // One session walks through the pages in turn, and later steps rely on earlier ones: 3072 is
  // unblocked before its thread is opened for the picture.
  void writeLeaveReturnAndSend() {
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    DesktopShellState* shell = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((shell = search<DesktopShellState>(smoke.root(), QString())), 10000);
    shell->setProperty("followsLifecycle", false);

    shell->open(DeskRoute("inbox", "私信"));
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "private.row.2048"), 15000);
    shoot(smoke, *fake->state, "private-inbox");
    QVERIFY(ui_shell::click(smoke, find(smoke, "private.row.2048")));
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "private.field"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(find(smoke, "private.peerName")->property("text").toString(),
                              QStringLiteral("云栖"), 15000);
    type(smoke, "private.field", QStringLiteral("番外什么时候更新？"));
    shoot(smoke, *fake->state, "private-thread");

    // Away and back: the draft waits in the field.
    shell->back();
    // Items are looked up by name again after each change of page; a pointer kept from the earlier
    // visit could be to a destroyed item.
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "private.row.2048"), 15000);
    QVERIFY(ui_shell::click(smoke, find(smoke, "private.row.2048")));
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "private.field"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(find(smoke, "private.field")->property("text").toString(),
                              QStringLiteral("番外什么时候更新？"), 15000);
    find(smoke, "private.field")->forceActiveFocus();
    QTest::keyClick(smoke.window(), Qt::Key_Return);
    // Three is the two messages from init plus the one just sent.
    QTRY_COMPARE_WITH_TIMEOUT(fake->privates->between(ChatSite::me, 2048).size(), 3, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(find(smoke, "private.field")->property("text").toString(), QString(), 15000);

    shell->open(DeskRoute("dmPeople", "选择收信人"));
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "private.search"), 15000);
    shoot(smoke, *fake->state, "private-people");
    // The block list: unblocking asks first, then the row goes.
    fake->privates->block(ChatSite::me, 3072);
    // The block is already in the service when the page opens, so its first load has the row.
    shell->open(DeskRoute("dmBlocks", "拒收名单"));
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "private.unblock.3072"), 15000);
    shoot(smoke, *fake->state, "private-blocks");
    QVERIFY(ui_shell::click(smoke, find(smoke, "private.unblock.3072")));
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "confirm.action"), 10000);
    QVERIFY(ui_shell::click(smoke, find(smoke, "confirm.action")));
    // The service is checked before the page, to show that the confirmed click reached it. 3072
    // was the only one blocked, so the list then turns empty.
    QTRY_VERIFY_WITH_TIMEOUT(!fake->privates->blocks(ChatSite::me, 3072), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "private.listEmpty"), 15000);

    // Someone without private messages.
    fake->follows->addPerson(7777, QStringLiteral("路人"));
    // 7777 is added as a person but not enabled for private messages, unlike 4096 further down.
    shell->open(DeskRoute("dm", "私信", {}, {}, 7777));
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "private.unavailable"), 15000);
    shoot(smoke, *fake->state, "private-unavailable");

    // A picture in the thread.
    shell->open(DeskRoute("dm", "私信", {}, {}, 3072));
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "private.field"), 15000);
    shoot(smoke, *fake->state, "private-picture");

    // A first letter.
    fake->follows->addPerson(4096, QStringLiteral("阿檬"));
    fake->privates->enable(4096);
    shell->open(DeskRoute("dm", "私信", {}, {}, 4096));
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "private.field"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "private.empty"), 15000);
    shoot(smoke, *fake->state, "private-first");
  }

  // A long thread opens at its newest message, and a message sent with Enter shows at once at
  // the end of the thread.
  void threadStaysAtItsEnd() {
    // Odd numbers come from 2048 and even ones go back, so letter 28, the newest, is the signed-in
    // user's own. With the two from init the thread holds 30.
    for (int i = 1; i <= 28; ++i)
      fake->privates->add(i % 2 ? 2048 : ChatSite::me, i % 2 ? ChatSite::me : 2048,
                          QStringLiteral("第 %1 封：今天港口的风很大，船晚了半小时才靠岸。").arg(i));
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    DesktopShellState* shell = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((shell = search<DesktopShellState>(smoke.root(), QString())), 10000);
    shell->setProperty("followsLifecycle", false);
    shell->open(DeskRoute("dm", "私信", {}, {}, 2048));
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "private.field"), 15000);
    QQuickItem* list = find(smoke, "private.messages");
    QVERIFY(list);
    // The newest message stands whole inside the list, right above the composer.
    const auto shownWhole = [&](const QString& text) {
      QQuickItem* bubble = nullptr;
      // A lambda cannot call itself by name, hence the std::function. With equal texts the last
      // one visited wins.
      std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
        if (at->objectName() == QLatin1String("bubble.text") && at->isVisible() &&
            at->property("text").toString() == text)
          bubble = at;
        for (QQuickItem* child : at->childItems()) walk(child);
      };
      walk(list);
      if (!bubble) return false;
      // Measured against the list's own frame, so scrolling counts. The half pixel allows for
      // fractional layout: in a list 600 high, a bottom at 600.3 passes and one at 601 fails.
      const QRectF box = bubble->mapRectToItem(list, QRectF(0, 0, bubble->width(), bubble->height()));
      return box.top() >= 0 && box.bottom() <= list->height() + 0.5;
    };
    const QString newest = QStringLiteral("第 28 封：今天港口的风很大，船晚了半小时才靠岸。");
    // Asked again after settling, because the message may be in place for a moment and then be
    // moved by late layout.
    QTRY_VERIFY_WITH_TIMEOUT(shownWhole(newest) && smoke.settle() && shownWhole(newest), 15000);
    shoot(smoke, *fake->state, "private-thread-end", [&] { return shownWhole(newest); });

    type(smoke, "private.field", QStringLiteral("收到，明天见"));
    QTest::keyClick(smoke.window(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(shownWhole(QStringLiteral("收到，明天见")), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(find(smoke, "private.field")->property("text").toString(), QString(), 15000);
    QVERIFY(smoke.settle());
    QVERIFY(shownWhole(QStringLiteral("收到，明天见")));
  }

  // A search for an id that names no user shows the pane's failure, and the search field stays
  // above it for the next search.
  void failedSearchKeepsTheField() {
    // Only id 4096 exists here, so one page can show a failed search and then a successful one.
    fake->site->on("GET", "/api/v1/user/info", [](const RecordedRequest& request) {
      if (request.queryItem("id") != QLatin1String("4096"))
        return FakeReply::json(Json{{"code", 404}, {"message", "用户不存在"}}, 404);
      return FakeReply::json(
          Json{{"code", 0}, {"data", {{"id", 4096}, {"nickname", "阿檬"}, {"avatar", ""}}}});
    });
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    DesktopShellState* shell = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((shell = search<DesktopShellState>(smoke.root(), QString())), 10000);
    shell->setProperty("followsLifecycle", false);
    shell->open(DeskRoute("dmPeople", "选择收信人"));
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "private.search"), 15000);
    type(smoke, "private.search", QStringLiteral("999999"));
    QTest::keyClick(smoke.window(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "asyncPane.retry"), 15000);
    QVERIFY(find(smoke, "private.search"));
    shoot(smoke, *fake->state, "private-people-failed");

    find(smoke, "private.search")->forceActiveFocus();
    // Without selecting all, the new id would join the old one, as in 9999994096, and fail again.
    QTest::keyClick(smoke.window(), Qt::Key_A, Qt::ControlModifier);
    type(smoke, "private.search", QStringLiteral("4096"));
    QVERIFY(ui_shell::click(smoke, find(smoke, "private.searchGo")));
    QTRY_VERIFY_WITH_TIMEOUT(find(smoke, "private.row.4096"), 15000);
  }
};

// The class is declared in a source file, so its moc output has to be included below; QtTest finds
// the test slots through it.
QTEST_MAIN(PrivatePagesTest)
#include "tst_private_pages.moc"
