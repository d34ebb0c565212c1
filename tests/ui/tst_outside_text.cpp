// Text from outside is shown as text on every screen that shows it: a site and service whose
// nickname, post title, category name, comment author, notification, in-app notice, chat message
// and private message all hold markup show its characters literally, and the picture the markup
// names is never asked for; so does an AI answer that hands the markup back (a work fact of the
// submission workbench). Every text on each screen is also swept for a format left to Qt's
// guess and for lines not spaced by the one rule (UiSmoke::textFaults, run with each screenshot).
#include <QQuickItem>
#include <QtTest>

#include "app/app_root.h"
#include "app/desktop_shell_state.h"
#include "core/notices/in_app_notices.h"
#include "core/state/app_state.h"
#include "fake_service_workbench.h"
#include "fake_site_account.h"
#include "fake_site_comments.h"
#include "look/theme.h"
#include "pages/assistant/ai_assistant_dialog_state.h"
#include "pages/assistant/ai_assistant_hub_state.h"
#include "ui/workbench/submission_workbench_state.h"
#include "ui_shell_helper.h"
#include "ui_smoke_helper.h"
// The chat fixture: a signed-in state, the fake site and the chat and private-message services.
#include "unit/chat/chat_helper.cpp"

using namespace ui_shell;

namespace {

constexpr qint64 stranger = 4096;

// The texts below `at` (items and popups) that hold `needle`, with whether each is plain text.
QList<QPair<QString, bool>> shownWith(QObject* at, const QString& needle) {
  QList<QPair<QString, bool>> found;
  QSet<QObject*> seen;
  std::function<void(QObject*)> walk = [&](QObject* node) {
    if (!node || seen.contains(node)) return;
    seen.insert(node);
    if (node->inherits("QQuickText") || node->inherits("QQuickTextEdit")) {
      const QString text = node->property("text").toString();
      if (text.contains(needle)) found.append({text, node->property("textFormat").toInt() == 0});
    }
    for (QObject* child : node->children()) walk(child);
    if (auto* item = qobject_cast<QQuickItem*>(node))
      for (QQuickItem* child : item->childItems()) walk(child);
  };
  walk(at);
  return found;
}

}  // namespace

class OutsideTextTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ChatSite> fake;
  std::unique_ptr<FakeSiteAccount> account;
  std::unique_ptr<FakeSiteComments> comments;
  // Where the markup's picture lives: plain HTTP, so that any fetch at all is seen as a request.
  std::unique_ptr<FakeServer> pictures;
  QString markup;

 private Q_SLOTS:
  void init() {
    pictures = std::make_unique<FakeServer>(FakeServer::Mode::Plain);
    markup = QStringLiteral("<img src=\"http://127.0.0.1:%1/x.png\"><b>X</b>").arg(pictures->port());
    fake = std::make_unique<ChatSite>();
    account = std::make_unique<FakeSiteAccount>(*fake->site);
    account->profile = Json{{"id", ChatSite::me}, {"nickname", "我"}};
    comments = std::make_unique<FakeSiteComments>(*fake->site);
    const std::string text = markup.toStdString();
    const Json author{{"id", stranger}, {"nickname", text}, {"avatar", ""}};
    const Json post{{"id", 77},        {"title", text},
                    {"thumb", ""},     {"content", "<p>正文</p>"},
                    {"user", author},  {"categories", Json::array({Json{{"id", 5}, {"name", text}}})},
                    {"view_count", 3}, {"created_at", "2026-12-20 09:30:00"}};
    fake->addPost(post);
    fake->site->on(
        "GET", "/api/v1/post/list",
        FakeReply::json(Json{
            {"code", 0}, {"data", Json::array({post})}, {"meta", {{"pagination", {{"total_pages", 1}}}}}}));
    comments->add(77, 0, author, QStringLiteral("<p>好</p>"));
    account->notifications.append(Json{{"id", 600},
                                       {"action", "reply"},
                                       {"read_at", nullptr},
                                       {"subject_type", "post"},
                                       {"subject", {{"id", 77}, {"title", text}}},
                                       {"user", author},
                                       {"causer", {{"content", "好"}}},
                                       {"created_at", "2026-12-20 09:30:00"}});
    fake->follows->addPerson(stranger, markup);
    fake->privates->enable(stranger);
    fake->privates->add(stranger, ChatSite::me, markup);
    fake->chat->store("1", stranger, markup, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    fake->signIn();
    AppRoot::setState(fake->state.get());
  }
  void cleanup() {
    AppRoot::setState(nullptr);
    comments.reset();
    account.reset();
    fake.reset();
    pictures.reset();
    Theme::instance()->setDark(false);
  }

  void shownLiterally() {
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    auto* shell = search<DesktopShellState>(smoke.root(), QString());
    QVERIFY(shell);
    // A mention from the stranger, as the chat hands it to the notice engine.
    InAppNotices& notices = fake->state->notices();
    notices.start();  // in front, whatever the offscreen platform says
    notices.acceptChat(Json{{"id", 5},
                            {"sender", {{"id", stranger}, {"nickname", markup.toStdString()}}},
                            {"text", markup.toStdString()},
                            {"mentions", Json::array({Json{{"id", ChatSite::me}}})}},
                       "2");
    const QList<DeskRoute> screens = {
        DeskRoute("posts", "分类作品"),
        DeskRoute("article", "作品详情", {}, {}, 77),
        DeskRoute("history", "阅读足迹"),
        DeskRoute("notifications", "通知"),
        DeskRoute("noticeCenter", "消息提醒"),
        DeskRoute("chat", "聊天室", {}, "1"),
        DeskRoute("inbox", "私信"),
        DeskRoute("dm", "私信", {}, {}, stranger),
    };
    for (const DeskRoute& screen : screens) {
      shell->open(screen);
      QVERIFY(smoke.settle());
      // Lists and threads arrive from the fakes: wait until the screen shows the markup.
      QTRY_VERIFY2_WITH_TIMEOUT(
          !shownWith(smoke.window()->contentItem(), QStringLiteral("<b>X</b>")).isEmpty(),
          qPrintable(screen.kind() + " never shows the text"), 30000);
      QVERIFY(smoke.settle());
      for (const auto& [text, plain] : shownWith(smoke.window()->contentItem(), QStringLiteral("<b>X</b>")))
        QVERIFY2(plain, qPrintable(screen.kind() + " draws as rich text: " + text));
      shoot(smoke, *fake->state, "outside-text-" + screen.kind());
    }
    QTest::qWait(200);
    for (const RecordedRequest& request : pictures->requests())
      QVERIFY2(request.path != "/x.png", "the markup's picture was fetched");
    QVERIFY(pictures->requests().isEmpty());
  }

  // The built-in AI reads a fact from the source and answers it with the markup in its value.
  void aiAnswerShownLiterally() {
    FakeWorkbenchService ai(*fake->service);
    UiSmoke smoke;
    DesktopShellState* shell = loadShell(smoke);
    QVERIFY(shell);
    AiAssistantHubState* hub = openAssistant(smoke, *shell);
    QVERIFY(hub);
    AiAssistantDialogState* assistant = hub->dialog();
    assistant->setLinks(QStringLiteral("https://store.example.com/app/2048"));
    press(smoke, "ai.manual");
    QTRY_COMPARE(assistant->sourceMaterials().size(), 1u);
    assistant->setSourceTitle(0, QStringLiteral("Lantern Harbor"));
    assistant->setSourceText(0, QStringLiteral("作者：") + markup);
    QTRY_VERIFY(shown(smoke, "ai.guide.toggle"));
    press(smoke, "ai.guide.toggle");
    QTRY_VERIFY(shown(smoke, "ai.organizeMetadata"));
    QMetaObject::invokeMethod(find(smoke, "ai.organizeMetadata"), "clicked");
    QObject* dialog = search<QObject>(smoke.window()->contentItem(), QStringLiteral("ai.metadataBench"));
    QVERIFY(dialog);
    SubmissionWorkbenchState* bench = nullptr;
    QTRY_VERIFY((bench = dialog->property("bench").value<SubmissionWorkbenchState*>()));
    QTRY_VERIFY(bench->configLoaded());
    QTRY_VERIFY(shown(smoke, "workbench.runAi"));
    press(smoke, "workbench.runAi");
    // The consent, where the service asks for it first.
    if (QTest::qWaitFor([&] { return shown(smoke, "confirm.action") || bench->metadata().size() > 0; },
                        10000) &&
        shown(smoke, "confirm.action"))
      QVERIFY(click(smoke, findShown(smoke, "confirm.action")));
    QTRY_VERIFY_WITH_TIMEOUT(!bench->busy() && bench->metadata().size() == 1, 15000);
    reveal(smoke, "workbench.results");
    QVERIFY(smoke.settle());
    const auto texts = shownWith(smoke.window()->contentItem(), QStringLiteral("<b>X</b>"));
    bool fact = false;
    for (const auto& [text, plain] : texts) {
      QVERIFY2(plain, qPrintable("the AI answer draws as rich text: " + text));
      fact = fact || text.contains(QStringLiteral("x.png\"><b>X</b>"));
    }
    QVERIFY(fact);
    smoke.screenshot(QStringLiteral("outside-text-ai-answer"));
    QTest::qWait(200);
    QVERIFY(pictures->requests().isEmpty());
  }
};

QTEST_MAIN(OutsideTextTest)
#include "tst_outside_text.moc"
