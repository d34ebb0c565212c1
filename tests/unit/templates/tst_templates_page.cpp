// The templates page's state against its real store file and loopback fakes of the site, the
// service and a store's public interface: a task from the first message to the hand-off, recovery
// after a restart, a failed source, linking and loading a site post, an account switch while a step
// waits, and the expiry of the identity on a 401 of the built-in AI.
#include <QtTest>

#include "base/failure.h"
#include "core/ai/ai_transport.h"
#include "core/config/deployment.h"
#include "core/state/app_state.h"
#include "core/submission/source_services.h"
#include "core/templates/pending_submits.h"
#include "core/templates/sqlite_db.h"
#include "core/templates/template_store.h"
#include "pages/templates/dynamic_templates_page_state.h"
#include "pages/templates/memory_tab_state.h"
#include "pages/templates/template_ai_settings.h"
#include "pages/templates/template_list_state.h"
#include "templates_site_helper.h"
#include "test_await.h"

namespace {

constexpr qint64 me = TemplatesSite::me;
constexpr qint64 other = TemplatesSite::other;

struct HandOff {
  QString taskId;
  Json draft;
  qint64 postId = -1;
  int calls = 0;
};

QString lastMessage(DynamicTemplateStore& store, const QString& taskId) {
  const Json rows = store.messages(taskId);
  return rows.empty() ? QString() : api::text(api::member(rows.back(), "content"));
}

QStringList contents(DynamicTemplateStore& store, const QString& taskId) {
  QStringList list;
  for (const Json& row : store.messages(taskId)) list.append(api::text(api::member(row, "content")));
  return list;
}

// "code message" of the ApiFailure the task fails with; empty when it succeeds.
template <typename T>
QString failureOf(QCoro::Task<T> task) {
  try {
    test::await(std::move(task));
  } catch (const ApiFailure& failure) {
    return QString::number(failure.code()) + u' ' + failure.message();
  }
  return {};
}

const char* steamLink = TemplatesSite::storeLink;

}  // namespace

class TemplatesPageTest : public QObject {
  Q_OBJECT
  std::unique_ptr<TemplatesSite> fake;
  FakeServer* site = nullptr;
  FakeServer* service = nullptr;
  FakeSitePosts* posts = nullptr;
  test::FakeHost* host = nullptr;
  AppState* state = nullptr;
  QTemporaryDir* dir = nullptr;
  std::unique_ptr<EditorHandOff> handOffEntry;
  HandOff handed;
  int chooseAnswer = 0;
  QStringList choiceHeadings;
  QList<QVariantList> choiceEntries;
  QStringList messages;
  std::optional<QString> typed;
  bool confirmAnswer = true;

  std::unique_ptr<DynamicTemplatesPageState> open() {
    auto page = std::make_unique<DynamicTemplatesPageState>();
    TemplatePrompts prompts;
    prompts.choose = [this](QString heading, QVariantList entries) -> QCoro::Task<int> {
      choiceHeadings.append(heading);
      choiceEntries.append(entries);
      co_return chooseAnswer;
    };
    prompts.input = [this](QString) -> QCoro::Task<std::optional<QString>> { co_return typed; };
    prompts.confirm = [this](QString, QString, QString) -> QCoro::Task<bool> { co_return confirmAnswer; };
    prompts.message = [this](QString text) { messages.append(text); };
    page->setPrompts(prompts);
    page->setTransportFactory([](QObject* parent) {
      auto* transport = new AiTransport(parent);
      // Names of the public web resolve to nothing here: a public page other than the store's
      // interface cannot be read.
      transport->setLookup([](QString) -> QCoro::Task<QList<QHostAddress>> { co_return {}; });
      return transport;
    });
    page->setHandOff(handOffEntry.get());
    page->setAppState(state);
    test::await(page->initialize());
    return page;
  }

  void say(DynamicTemplatesPageState& page, const QString& text) {
    page.setMessageInput(text);
    test::await(page.send());
  }

  QString taskStatus(DynamicTemplatesPageState& page) {
    const std::optional<Json> stored = page.templateStore()->task(page.taskId());
    return stored ? api::text(api::member(*stored, "status")) : QString();
  }

 private slots:
  void initTestCase() { source_services::install(); }

  void init() {
    fake = std::make_unique<TemplatesSite>();
    fake->signIn();
    site = fake->site.get();
    service = fake->service.get();
    posts = fake->posts.get();
    host = fake->host.get();
    state = fake->state.get();
    dir = fake->dir.get();
    handed = HandOff();
    handOffEntry =
        std::make_unique<EditorHandOff>([this](QString taskId, Json draft, qint64 postId) -> QCoro::Task<> {
          handed.taskId = taskId;
          handed.draft = draft;
          handed.postId = postId;
          ++handed.calls;
          co_return;
        });
    chooseAnswer = 0;
    choiceHeadings.clear();
    choiceEntries.clear();
    messages.clear();
    typed.reset();
    confirmAnswer = true;
  }

  void cleanup() {
    handOffEntry.reset();
    fake.reset();
  }

  // A first message picks the template, brings a source and a download; the chat says what it
  // recorded and what is missing; the materials complete it; the preview checks and searches;
  // the confirm hands the draft to the editor.
  void firstMessageToHandOff() {
    auto page = open();
    QVERIFY(page->ready());
    QVERIFY(!page->hasTask());

    // Nothing matches: a floating message, no task, the input kept.
    say(*page, QStringLiteral("随便说点什么"));
    QCOMPARE(messages, QStringList{QStringLiteral("先选择一个模板，或创建自己的模板")});
    QVERIFY(!page->hasTask());
    QCOMPARE(page->messageInput(), QStringLiteral("随便说点什么"));

    // A dismissed template choice creates nothing either.
    chooseAnswer = -1;
    say(*page, QStringLiteral("按游戏分享模板整理 ") + steamLink);
    QCOMPARE(choiceHeadings.value(0), QStringLiteral("使用哪个模板？"));
    QVERIFY(!page->hasTask());

    chooseAnswer = 0;
    say(*page, QStringLiteral("按游戏分享模板整理 ") + steamLink);
    QVERIFY(page->hasTask());
    QCOMPARE(page->messageInput(), QString());
    QVERIFY(!page->busy());
    QCOMPARE(page->banner(), QString());
    const QString id = page->taskId();
    const QStringList chat = contents(*page->templateStore(), id);
    QVERIFY2(chat.first().startsWith(QStringLiteral("已使用「")), qPrintable(chat.first()));
    QVERIFY(chat.contains(QStringLiteral("已提取来源：Lantern Harbor\n") + steamLink));
    const QString answer = chat.last();
    QVERIFY2(answer.contains(QStringLiteral("\n还需补充：")), qPrintable(answer));
    QVERIFY(page->messageRows()->count() == int(chat.size()));

    // The missing chips name fields by their labels.
    const QVariantList chips = page->missingChips();
    QVERIFY(!chips.isEmpty());
    QVERIFY(chips.first().toString().startsWith(QStringLiteral("补充")));

    // A preview with missing material only says so and switches to the materials.
    test::await(page->previewDraft());
    QVERIFY(page->banner().startsWith(QStringLiteral("还需补充：")));
    QCOMPARE(page->tab(), int(DynamicTemplatesPageState::Materials));
    QVERIFY(!page->preview().value("canConfirm").toBool());

    // The rest of the material: typed fields, a download, a category.
    page->editField(QStringLiteral("cover"), QStringLiteral("https://cdn.example.com/cover.jpg"));
    page->editField(QStringLiteral("title"), QStringLiteral("Lantern Harbor"));
    say(*page, QStringLiteral("下载链接：https://pan.baidu.com/s/1abc 提取码 abcd"));
    page->setCategories({3});
    for (const QString& key : page->missingKeys()) page->editField(key, QStringLiteral("补充内容"));
    QVERIFY2(page->missingKeys().isEmpty(), qPrintable(page->missingKeys().join(',')));

    // The preview searches once per query set, and not again while title and links stay.
    site->clearRequests();
    test::await(page->previewDraft());
    QCOMPARE(page->banner(), QString());
    QCOMPARE(page->tab(), int(DynamicTemplatesPageState::Preview));
    QCOMPARE(taskStatus(*page), QStringLiteral("ready"));
    QCOMPARE(site->requestsTo("/api/v1/post/search").size(), 1);
    QCOMPARE(page->preview().value("duplicateNote").toString(),
             QStringLiteral("当前搜索结果未找到疑似重复，仍需人工核对。"));
    QCOMPARE(page->preview().value("confirmLabel").toString(), QStringLiteral("确认并继续投稿"));
    QVERIFY(page->preview().value("canConfirm").toBool());
    test::await(page->previewDraft());
    QCOMPARE(site->requestsTo("/api/v1/post/search").size(), 1);

    test::await(page->openEditor());
    QCOMPARE(page->banner(), QString());
    QCOMPARE(handed.calls, 1);
    QCOMPARE(handed.taskId, id);
    QCOMPARE(handed.postId, 0);
    QCOMPARE(api::text(api::member(handed.draft, "dynamic_task_id")), id);
    QCOMPARE(api::number(api::member(handed.draft, "owner")), me);
    QVERIFY(api::text(api::member(handed.draft, "content")).contains(QStringLiteral("pan.baidu.com")));
  }

  // The store keeps tasks and chats: a new page (a restart) finds the task again from a chat
  // phrase, even for a submitted task, and lists it by its summary row.
  void recoveryAfterRestart() {
    QString id;
    {
      auto page = open();
      chooseAnswer = 0;
      say(*page, QStringLiteral("按游戏分享模板整理 ") + steamLink);
      id = page->taskId();
      page->close();
    }
    // The editor recorded a submit meanwhile.
    test::await(dynamic_templates::recordSubmit(me, state->supportDirectory(), id, 5100,
                                                Json{{"title", "Lantern Harbor"}, {"content", "<p>正文</p>"}},
                                                QStringLiteral("pending")));

    auto page = open();
    QVERIFY(!page->hasTask());
    TemplateListState list;
    list.setPage(page.get());
    QCOMPARE(list.tasks()->count(), 1);
    QCOMPARE(list.tasks()->records()[0]["line"], "游戏分享 · 待审核");

    choiceEntries.clear();
    chooseAnswer = 0;
    say(*page, QStringLiteral("继续上次的投稿"));
    QCOMPARE(choiceHeadings.last(), QStringLiteral("继续哪项投稿？"));
    QCOMPARE(choiceEntries.last().size(), 1);
    QCOMPARE(choiceEntries.last()[0].toMap().value("subtitle").toString(),
             QStringLiteral("游戏分享 · 待审核"));
    QVERIFY(page->hasTask());
    QCOMPARE(page->taskId(), id);
    QCOMPARE(page->messageInput(), QString());
    const QStringList chat = contents(*page->templateStore(), id);
    QVERIFY(
        chat.contains(QStringLiteral("已提取来源：Lantern Harbor\n") + steamLink));  // the old chat is back
    QCOMPARE(chat.value(chat.size() - 2), QStringLiteral("继续上次的投稿"));
    QCOMPARE(
        chat.last(),
        QStringLiteral(
            "已恢复这项投稿的资料、模板版本和对话。这篇已提交的作品需要先载入官网最新内容，再继续修改。"));

    // A submitted task must load the site version before it changes: a message is refused.
    say(*page, QStringLiteral("把介绍缩短一点"));
    QCOMPARE(page->banner(),
             QStringLiteral("这篇投稿已提交到官网，请先在“资料”载入官网最新内容，再继续修改。"));
    QCOMPARE(page->tab(), int(DynamicTemplatesPageState::Materials));
    QCOMPARE(page->messageInput(), QStringLiteral("把介绍缩短一点"));

    // Without a match, recovery says so.
    say(*page, QStringLiteral("找回 RJ01234567"));
    QCOMPARE(page->banner(),
             QStringLiteral("没有找到对应历史任务，可以到“记忆”换一个作品名或 RJ 编号搜索。"));
  }

  // A damaged database is set aside at the start: the page opens on a new one and its banner says
  // where the old file is.
  void damagedDatabaseAtStart() {
    const QString path = DynamicTemplateStore::databasePath(me, state->supportDirectory());
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8192, 'x'));
    file.close();
    auto page = open();
    QVERIFY(page->ready());
    QVERIFY2(page->banner().startsWith(QStringLiteral("模板库文件已损坏，已移到 ") + path +
                                       QStringLiteral(".damaged-")),
             qPrintable(page->banner()));
    QCOMPARE(page->templateStore()->templates().size(), 5);
  }

  // A submit the editor could not record in the database (its post exists) is recorded by the
  // page: at the hand-off of an open page, which then asks for the site version instead of handing
  // on a second post, and at the next start.
  void keptSubmitIsRecorded() {
    QString id;
    {
      auto page = open();
      chooseAnswer = 0;
      say(*page, QStringLiteral("按游戏分享模板整理 ") + steamLink);
      id = page->taskId();
      PendingSubmits pending(state->preferences());
      pending.keep(me, {id, 5200, Json{{"title", "Lantern Harbor"}, {"content", "<p>正文</p>"}},
                        QStringLiteral("pending")});
      test::await(page->openEditor());
      QCOMPARE(handed.calls, 0);
      QCOMPARE(page->banner(), QStringLiteral("请先载入官网最新内容，再继续编辑"));
      const Json stored = *page->templateStore()->task(id);
      QCOMPARE(stored["post_id"], 5200);
      QCOMPARE(stored["status"], "pending");
      QVERIFY(
          contents(*page->templateStore(), id).contains(QStringLiteral("已提交到官网，当前状态：待审核。")));
      QVERIFY(pending.of(me).isEmpty());

      pending.keep(me, {id, 5300, Json{{"title", "Lantern Harbor"}, {"content", "<p>新</p>"}},
                        QStringLiteral("publish")});
      page->close();
    }
    auto page = open();
    QCOMPARE(page->templateStore()->task(id).value()["post_id"], 5300);
    QVERIFY(PendingSubmits(state->preferences()).of(me).isEmpty());
    QCOMPARE(page->banner(), QString());
  }

  // While the database still refuses to record a kept submit (another program holds it locked
  // past the busy timeout), the hand-off of that task is refused with the post's number: nothing
  // is handed on that could create a second post, and the submit stays kept until it is recorded.
  void keptSubmitTheDatabaseStillRefuses() {
    auto page = open();
    chooseAnswer = 0;
    say(*page, QStringLiteral("按游戏分享模板整理 ") + steamLink);
    const QString id = page->taskId();
    PendingSubmits pending(state->preferences());
    pending.keep(me, {id, 5200, Json{{"title", "Lantern Harbor"}, {"content", "<p>正文</p>"}},
                      QStringLiteral("pending")});
    {
      sqlite::Connection other(DynamicTemplateStore::databasePath(me, state->supportDirectory()));
      other.exec("BEGIN IMMEDIATE");
      // The step's note in the chat cannot be written either: that failure reaches the caller
      // (the page's launch shows it as a message).
      QVERIFY_THROWS_EXCEPTION(sqlite::DatabaseError, test::await(page->openEditor()));
      other.exec("ROLLBACK");
    }
    QCOMPARE(handed.calls, 0);
    QCOMPARE(page->banner(), QStringLiteral("这项任务已提交为官网投稿 #5200，但还没能记入任务："
                                            "模板库正被另一个程序占用，请关闭占用它的程序后重试"));
    QVERIFY(pending.find(me, id));
    const Json unmarked = *page->templateStore()->task(id);
    QVERIFY(api::number(api::member(unmarked, "post_id")) < 1);

    test::await(page->openEditor());
    QCOMPARE(handed.calls, 0);
    QCOMPARE(page->banner(), QStringLiteral("请先载入官网最新内容，再继续编辑"));
    QCOMPARE(page->templateStore()->task(id).value()["post_id"], 5200);
    QVERIFY(!pending.find(me, id));
  }

  // A source that cannot be read fails the step: banner and chat say so, the message and its link
  // stay, and the next message does not fetch the link again; the button retries it.
  void failedSource() {
    auto page = open();
    chooseAnswer = 0;
    say(*page, QStringLiteral("按游戏分享模板整理 https://works.example.com/w/1"));
    QVERIFY(page->hasTask());
    QVERIFY(!page->banner().isEmpty());
    QVERIFY(!page->busy());
    const QString id = page->taskId();
    const QString failure = lastMessage(*page->templateStore(), id);
    QVERIFY2(failure.startsWith(QStringLiteral("本步未完成：") + page->banner()), qPrintable(failure));
    QVERIFY(failure.endsWith(QStringLiteral("。已保留现有资料，可重试。")));
    const Json stored = *page->templateStore()->task(id);
    QCOMPARE(stored["fields"]["source_urls"], Json::array({"https://works.example.com/w/1"}));
    QVERIFY(contents(*page->templateStore(), id)
                .contains(QStringLiteral("按游戏分享模板整理 https://works.example.com/w/1")));

    // The next message is answered, without the failure again.
    say(*page, QStringLiteral("标签：治愈"));
    QCOMPARE(page->banner(), QString());
    QVERIFY(!lastMessage(*page->templateStore(), id).startsWith(QStringLiteral("本步未完成")));

    // The extraction button tries again, and fails again.
    page->startExtract();
    QTRY_VERIFY(!page->busy());
    QVERIFY(lastMessage(*page->templateStore(), id).startsWith(QStringLiteral("本步未完成")));

    // A link that is not a public https address is refused before any request.
    QCOMPARE(failureOf(page->fetchSource(QStringLiteral("http://works.example.com/w/2"))),
             QStringLiteral("400 请使用公开HTTPS作品链接"));
  }

  // Linking a site post, loading its latest version and handing it over with the change check.
  void linkedSitePost() {
    Json& mine =
        posts->add(posts->user, QStringLiteral("站内旧标题"), QStringLiteral("<p>站内正文</p>"), "rejected");
    const qint64 postId = api::number(mine["id"]);
    Json& theirs =
        posts->add(Json{{"id", other}, {"nickname", "他"}}, QStringLiteral("别人的"), "<p>x</p>", "publish");
    auto page = open();
    chooseAnswer = 0;
    say(*page, QStringLiteral("按游戏分享模板整理 ") + steamLink);
    say(*page, QStringLiteral("下载链接：https://pan.baidu.com/s/1abc 提取码 abcd"));

    QCOMPARE(DynamicTemplatesPageState::postNumber(deployment::current().siteOrigin + "/archives/" +
                                                   QString::number(postId) + "?from=1"),
             postId);
    for (const char* refused : {"0", "free text", "http://example.com/archives/5"})
      QCOMPARE(DynamicTemplatesPageState::postNumber(QString::fromUtf8(refused)), 0);
    QCOMPARE(DynamicTemplatesPageState::postNumber(QStringLiteral(" 123 ")), 123);

    typed = QString::number(api::number(theirs["id"]));
    test::await(page->associatePost());
    QCOMPARE(page->banner(), QStringLiteral("只能关联自己的作品"));

    typed = QString::number(postId);
    test::await(page->associatePost());
    QCOMPARE(lastMessage(*page->templateStore(), page->taskId()),
             QStringLiteral("已关联官网作品 #") + QString::number(postId) +
                 QStringLiteral("，请载入官网最新内容后继续编辑。"));
    test::await(page->openEditor());
    QCOMPARE(page->banner(), QStringLiteral("请先载入官网最新内容，再继续编辑"));

    confirmAnswer = false;
    test::await(page->loadPublished());
    QVERIFY(page->materials().value("title").toString() != QStringLiteral("站内旧标题"));
    confirmAnswer = true;
    test::await(page->loadPublished());
    const QVariantMap form = page->materials();
    QCOMPARE(form.value("title").toString(), QStringLiteral("站内旧标题"));
    QCOMPARE(form.value("desiredStatus").toString(), QStringLiteral("pending"));  // "rejected" is resubmitted
    QVERIFY(form.value("fullBody").toBool());
    QVERIFY(page->lockedBodyField(QStringLiteral("description")));
    QCOMPARE(failureOf(page->updateField(QStringLiteral("code"), QStringLiteral("x"))),
             QStringLiteral("409 已保留官网完整正文，请通过对话修改介绍，或到原编辑器修改正文组件"));

    // Changed on the site after the load: the hand-off refuses.
    page->setCategories({3});
    page->editField(QStringLiteral("cover"), QStringLiteral("https://cdn.example.com/cover.jpg"));
    for (const QString& key : page->missingKeys()) page->editField(key, QStringLiteral("补充内容"));
    posts->touch(postId, QStringLiteral("别处改过"));
    test::await(page->openEditor());
    QCOMPARE(page->banner(), QStringLiteral("官网内容已更新，请先“载入官网最新内容”后再继续修改"));
    QCOMPARE(handed.calls, 0);

    test::await(page->loadPublished());
    page->setCategories({3});  // the site post has neither
    page->editField(QStringLiteral("cover"), QStringLiteral("https://cdn.example.com/cover.jpg"));
    test::await(page->openEditor());
    QCOMPARE(page->banner(), QString());
    QCOMPARE(handed.calls, 1);
    QCOMPARE(handed.postId, postId);
    QCOMPARE(page->preview().value("confirmLabel").toString(), QStringLiteral("确认并继续编辑官网投稿"));
  }

  // The account changes while the preview waits for the site: nothing of the step reaches the
  // page or the task afterwards.
  void accountSwitchMidStep() {
    auto page = open();
    chooseAnswer = 0;
    say(*page, QStringLiteral("按游戏分享模板整理 ") + steamLink);
    page->setCategories({3});
    page->editField(QStringLiteral("cover"), QStringLiteral("https://cdn.example.com/cover.jpg"));
    say(*page, QStringLiteral("下载链接：https://pan.baidu.com/s/1abc 提取码 abcd"));
    for (const QString& key : page->missingKeys()) page->editField(key, QStringLiteral("补充内容"));
    const QString id = page->taskId();
    const int chatBefore = int(page->templateStore()->messages(id).size());

    auto gate = ReplyGate::make();
    FakeReply held = FakeReply::json(Json{{"code", 0}, {"data", Json::array()}});
    held.gate = gate;
    site->onPrefix("GET", "/api/v1/post/search", held);
    site->clearRequests();
    page->startPreview();
    QVERIFY(site->waitForRequestsTo("/api/v1/post/search"));
    QVERIFY(page->busy());
    test::await(state->logout());
    fake->signIn(QStringLiteral("other"));
    QCOMPARE(state->uid(), other);
    gate->open();
    QTRY_COMPARE(site->requestsTo("/api/v1/post/search").size(), 1);
    QTest::qWait(0);
    QVERIFY(!page->current());
    const Json stored = *page->templateStore()->task(id);
    QVERIFY(api::text(stored["status"]) != QStringLiteral("ready"));
    QVERIFY(!stored.contains("preflight_notes"));
    QCOMPARE(int(page->templateStore()->messages(id).size()), chatBefore);
    QCOMPARE(page->banner(), QString());
  }

  // A 401 of the built-in AI expires the identity, so the next built-in step asks again.
  void builtinUnauthorisedExpiresIdentity() {
    test::await(state->enableIdentity());
    QVERIFY(state->verified());
    QVERIFY(host->vault.contains(QStringLiteral("chat.1024")));
    service->on("POST", "/ai/v3/task", FakeReply::json(Json{{"error", "身份已失效"}}, 401));
    auto page = open();
    QCOMPARE(failureOf(page->builtinTask(Json{{"task", "command"}})), QStringLiteral("401 身份已失效"));
    QVERIFY(!state->verified());
    QTRY_VERIFY(!host->vault.contains(QStringLiteral("chat.1024")));
  }

  // A picture goes to the site's image host; only an https address it answers with is taken.
  void coverUpload() {
    auto page = open();
    chooseAnswer = 0;
    say(*page, QStringLiteral("按游戏分享模板整理 ") + steamLink);
    const QString picture = dir->path() + "/cover.png";
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(picture));
    TemplatePrompts prompts;
    prompts.pickFile = [picture]() -> QCoro::Task<QString> { co_return picture; };
    prompts.confirm = [](QString, QString, QString) -> QCoro::Task<bool> { co_return true; };
    page->setPrompts(prompts);
    const QString before = page->materials().value("cover").toString();

    site->on("POST", "/api/v1/upload/image",
             FakeReply::json(Json{{"code", 0}, {"data", {{"url", "http://img.example.com/a.jpg"}}}}));
    test::await(page->perform([&] { return page->upload(QStringLiteral("cover")); }));
    QCOMPARE(page->banner(), QStringLiteral("官网图床没有返回有效图片地址"));
    QCOMPARE(page->materials().value("cover").toString(), before);

    site->on("POST", "/api/v1/upload/image",
             FakeReply::json(Json{{"code", 0}, {"data", {{"url", "https://img.example.com/a.jpg"}}}}));
    test::await(page->perform([&] { return page->upload(QStringLiteral("cover")); }));
    QCOMPARE(page->banner(), QString());
    QCOMPARE(page->materials().value("cover").toString(), QStringLiteral("https://img.example.com/a.jpg"));
    QCOMPARE(lastMessage(*page->templateStore(), page->taskId()),
             QStringLiteral("已上传封面图片到官网图床。"));
    const RecordedRequest sent = site->requestsTo("/api/v1/upload/image").last();
    QVERIFY(sent.body.contains("name=\"image\""));
  }

  // The list, the memories and the settings work on the page itself: a task exported and deleted
  // through the list (the open one too), a memory opening its task, a failed vault write shown.
  void joinedComponents() {
    auto page = open();
    chooseAnswer = 0;
    say(*page, QStringLiteral("按游戏分享模板整理 ") + steamLink);
    const QString id = page->taskId();
    TemplateListState list;
    list.setPage(page.get());
    QCOMPARE(list.tasks()->count(), 1);
    QCOMPARE(list.tasks()->records()[0]["open"], true);
    int chosen = 0;
    for (const Json& row : list.templates()->records())
      if (row["chosen"] == true) chosen += api::text(row["id"]) == page->openTemplateId() ? 1 : 100;
    QCOMPARE(chosen, 1);

    const QString target = dir->path() + "/export.json";
    list.exportChosen(id, QUrl::fromLocalFile(target));
    QCOMPARE(messages.last(), QStringLiteral("任务与对话已导出到 ") + target);
    QFile written(target);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(Json::parse(written.readAll().toStdString())["messages"].size() >= 3);

    // A memory of the task opens it again after it was put away.
    page->store()->putMemory(QStringLiteral("submission.") + id, QStringLiteral("灯港 已提交"),
                             QStringLiteral("submission"), QStringLiteral("灯港"), id);
    page->dropTask();
    MemoryTabState memory;
    memory.setPage(page.get());
    memory.setProperty("query", QStringLiteral("灯港"));
    page->setTab(DynamicTemplatesPageState::Memory);
    QCOMPARE(memory.results()->count(), 1);
    memory.open(QStringLiteral("submission.") + id);
    QCOMPARE(page->taskId(), id);
    QCOMPARE(page->tab(), int(DynamicTemplatesPageState::Chat));

    test::await(list.deleteTask(id));
    QVERIFY(!page->hasTask());
    QCOMPARE(page->messageRows()->count(), 0);
    QVERIFY(!page->templateStore()->task(id));
    QCOMPARE(list.tasks()->count(), 0);

    TemplatePrompts accepting;
    accepting.message = [this](QString text) { messages.append(text); };
    accepting.dialog = [](QString, QVariantMap) -> QCoro::Task<bool> { co_return true; };
    page->setPrompts(accepting);
    host->failWrites = true;
    test::await(templates_page::settings(page.get()));
    QVERIFY2(messages.last().startsWith(QStringLiteral("AI 设置未能保存：")), qPrintable(messages.last()));
  }

  // The task list reads the summaries the store keeps; an older database gets them filled in.
  void summariesOfOlderDatabase() {
    const QString path = DynamicTemplateStore::databasePath(77, dir->path());
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
      auto old = std::make_unique<sqlite::Connection>(path);
      old->exec("CREATE TABLE tasks (id TEXT PRIMARY KEY, body TEXT NOT NULL, updated TEXT NOT NULL)");
      old->exec(
          "INSERT INTO tasks(id,body,updated) VALUES('t1',?,'2026-01-01T00:00:00.000Z')",
          {QStringLiteral(
              R"({"id":"t1","status":"pending","fields":{"title":"旧任务"},"template":{"id":"x","name":"游戏分享"},"created_at":"2025-12-31T00:00:00.000Z"})")});
    }
    std::unique_ptr<DynamicTemplateStore> store = test::await(DynamicTemplateStore::open(77, dir->path()));
    const Json rows = store->taskSummaries();
    QCOMPARE(rows.size(), 1u);
    QCOMPARE(rows[0], (Json{{"id", "t1"},
                            {"title", "旧任务"},
                            {"status", "pending"},
                            {"template_id", "x"},
                            {"template_name", "游戏分享"},
                            {"created_at", "2025-12-31T00:00:00.000Z"},
                            {"updated_at", "2026-01-01T00:00:00.000Z"}}));
  }
};

QTEST_MAIN(TemplatesPageTest)
#include "tst_templates_page.moc"
