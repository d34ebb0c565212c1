// The AI edit of a task's introduction on the templates page, against the page's real store, the
// fake service's built-in task endpoint and a user's own chat-completion endpoint on loopback: an
// edit applied with the secrets kept on the machine, malformed and misplaced replies refused with
// the task untouched, the size limit before any question, the consent, a 401 expiring the
// identity, and an account switch while the model answers.
#include <QtTest>

#include "base/failure.h"
#include "core/ai/ai_transport.h"
#include "core/state/app_state.h"
#include "core/submission/source_services.h"
#include "core/submission/workbench_exchange.h"
#include "core/templates/template_store.h"
#include "fake_ai_service.h"
#include "pages/templates/dynamic_templates_page_state.h"
#include "pages/templates/template_edit.h"
#include "templates_site_helper.h"
#include "test_await.h"

namespace {

Json edits(std::initializer_list<std::pair<const char*, const char*>> changes,
           const char* note = "已按要求修改。") {
  Json list = Json::array();
  for (const auto& [id, text] : changes) list.push_back(Json{{"id", id}, {"text", text}});
  return Json{{"edits", list}, {"metadata", Json::array()}, {"notes", Json::array({note})}};
}

}  // namespace

class TemplateEditTest : public QObject {
  Q_OBJECT
  std::unique_ptr<TemplatesSite> fake;
  FakeServer* service = nullptr;
  AppState* state = nullptr;
  QStringList asked;
  bool consent = true;

  std::unique_ptr<DynamicTemplatesPageState> open() {
    auto page = std::make_unique<DynamicTemplatesPageState>();
    TemplatePrompts prompts;
    prompts.choose = [](QString, QVariantList) -> QCoro::Task<int> { co_return 0; };
    prompts.confirm = [this](QString title, QString, QString) -> QCoro::Task<bool> {
      asked.append(title);
      co_return consent;
    };
    prompts.message = [](QString) {};
    page->setPrompts(prompts);
    page->setAppState(state);
    test::await(page->initialize());
    // A task with a typed introduction that repeats its extraction code.
    const DynamicTemplate game = page->store()->templates().first();
    page->createTask(game);
    page->editField(QStringLiteral("title"), QStringLiteral("灯港"));
    page->editField(QStringLiteral("code"), QStringLiteral("k3y9"));
    page->editField(QStringLiteral("description"),
                    QStringLiteral("第一段介绍, 提取码 k3y9!\n\n第二段介绍。"));
    return page;
  }

  Json stored(DynamicTemplatesPageState& page) { return *page.store()->task(page.taskId()); }
  QString body(DynamicTemplatesPageState& page) { return api::text(stored(page)["fields"]["body_html"]); }
  QString lastChat(DynamicTemplatesPageState& page) {
    const Json rows = page.store()->messages(page.taskId());
    return api::text(rows.back()["content"]);
  }
  void edit(DynamicTemplatesPageState& page, const QString& instruction) {
    (*page.task())["last_instruction"] = instruction.toStdString();
    test::await(templates_page::aiEdit(&page));
  }
  void useEndpoint(const QString& model = QStringLiteral("m1"), const Json& custom = true) {
    fake->host->vault.insert(QStringLiteral("ai.1024"), QString::fromStdString(Json{
                                                            {"custom", custom},
                                                            {"address", service->origin().toStdString()},
                                                            {"model", model.toStdString()},
                                                            {"key", "sk-test"}}.dump()));
  }

 private slots:
  void initTestCase() { source_services::install(); }
  void init() {
    fake = std::make_unique<TemplatesSite>();
    fake->signIn();
    service = fake->service.get();
    state = fake->state.get();
    asked.clear();
    consent = true;
  }
  void cleanup() { fake.reset(); }

  // The chat's edit request reaches the built-in service with the segments only, the secrets
  // masked; the reply's edit lands in the body with the secret back in its place.
  void editOverTheBuiltInService() {
    auto page = open();
    service->on("POST", "/ai/v3/task", [](const RecordedRequest& request) {
      const Json sent = request.json();
      const bool masked = api::text(sent["segments"][0]["text"]).contains(QStringLiteral("[已保存在本机]"));
      return fake_ai::serviceTask(
          edits({{"0", masked ? "第一段介绍，提取码 [已保存在本机]！" : "泄露"}}, "已规范标点。"));
    });

    // Declined consent: nothing sent, the identity as it was, the step reported as cancelled.
    consent = false;
    edit(*page, QStringLiteral("规范标点，提取码 k3y9"));
    QCOMPARE(asked, QStringList{QStringLiteral("认证并使用内置 AI？")});
    QCOMPARE(page->banner(), QStringLiteral("已取消"));
    QCOMPARE(lastChat(*page), QStringLiteral("本步未完成：已取消。已保留现有资料，可重试。"));
    QVERIFY(!state->verified());
    QVERIFY(service->requestsTo("/ai/v3/task").isEmpty());

    consent = true;
    page->setMessageInput(QStringLiteral("把介绍的标点整理一下"));
    test::await(page->send());
    QCOMPARE(page->banner(), QString());
    QVERIFY(state->verified());
    const Json sent = service->requestsTo("/ai/v3/task").last().json();
    QCOMPARE(api::text(sent["task"]), QStringLiteral("command"));
    QCOMPARE(api::text(sent["title"]), QStringLiteral("灯港"));
    QCOMPARE(api::text(sent["request_id"]).size(), 24);
    QCOMPARE(sent["sources"], Json::array());
    QCOMPARE(sent["segments"].size(), 2u);
    QVERIFY(
        !QString::fromUtf8(service->requestsTo("/ai/v3/task").last().body).contains(QStringLiteral("k3y9")));
    QVERIFY2(body(*page).contains(QStringLiteral("第一段介绍，提取码 k3y9！")), qPrintable(body(*page)));
    QVERIFY(body(*page).contains(QStringLiteral("第二段介绍。")));
    QCOMPARE(api::text(stored(*page)["status"]), QStringLiteral("collecting"));
    const QStringList chat = [&] {
      QStringList lines;
      for (const Json& row : page->store()->messages(page->taskId())) lines.append(api::text(row["content"]));
      return lines;
    }();
    QVERIFY(chat.contains(QStringLiteral("已按要求修改作品介绍；原始来源和下载模块保留。\n已规范标点。")));

    // No edits: the notes, the body as it was; the code said in the instruction is masked too.
    const QString before = body(*page);
    service->on("POST", "/ai/v3/task", fake_ai::serviceTask(edits({}, "无需修改。")));
    edit(*page, QStringLiteral("润色，别动提取码 k3y9"));
    QCOMPARE(lastChat(*page), QStringLiteral("AI 未修改正文。\n无需修改。"));
    QCOMPARE(body(*page), before);
    const Json again = service->requestsTo("/ai/v3/task").last().json();
    QCOMPARE(api::text(again["instruction"]), QStringLiteral("润色，别动提取码 [已保存在本机]"));
    // The next edit starts from the edited body.
    QVERIFY(api::text(again["segments"][0]["text"]).contains(QStringLiteral("，提取码 [已保存在本机]！")));
  }

  // Replies that cannot be used, and the checks before anything is sent.
  void refusals_data() {
    QTest::addColumn<QString>("instruction");
    QTest::addColumn<Json>("reply");
    QTest::addColumn<QString>("banner");
    QTest::newRow("not json") << "缩短" << Json("好的，已经缩短") << "AI 未返回有效修改结果，原稿已保留";
    QTest::newRow("fields missing") << "缩短" << Json{{"edits", Json::array()}}
                                    << "AI 结果字段不完整，原稿已保留";
    QTest::newRow("unknown segment") << "缩短" << edits({{"7", "多出来的段落"}})
                                     << "AI 修改位置不匹配，原稿已保留";
    QTest::newRow("no instruction") << "  " << edits({{"0", "x"}}) << "请先发送修改要求";
  }
  void refusals() {
    QFETCH(QString, instruction);
    QFETCH(Json, reply);
    QFETCH(QString, banner);
    test::await(state->enableIdentity());
    auto page = open();
    service->on("POST", "/ai/v3/task", fake_ai::serviceTask(reply));
    const Json before = stored(*page);
    edit(*page, instruction);
    QCOMPARE(page->banner(), banner);
    QCOMPARE(lastChat(*page),
             QStringLiteral("本步未完成：") + banner + QStringLiteral("。已保留现有资料，可重试。"));
    QCOMPARE(stored(*page)["fields"], before["fields"]);
    QVERIFY(!page->busy());
  }

  // A body of images and download cards alone has nothing to edit; a submitted task must load the
  // site's version first.
  void nothingToEdit() {
    auto page = open();
    page->editField(QStringLiteral("description"), QString());
    Json& task = *page->task();
    task["fields"]["body_html"] = "<p><img src=\"https://img.example.com/a.jpg\"></p>";
    edit(*page, QStringLiteral("缩短"));
    QCOMPARE(page->banner(), QStringLiteral("请先提取作品来源或填写作品介绍"));
    task["needs_latest"] = true;
    task["post_id"] = 5100;
    edit(*page, QStringLiteral("缩短"));
    QCOMPARE(page->banner(), QStringLiteral("请先在“资料”载入官网最新内容，再修改已提交的作品"));
    QVERIFY(service->requestsTo("/ai/v3/task").isEmpty());
  }

  // 12000 bytes go to the built-in service, one more is refused before the consent is asked.
  void sizeLimit() {
    auto page = open();
    test::await(state->enableIdentity());
    service->on("POST", "/ai/v3/task", fake_ai::serviceTask(edits({})));
    const auto sizeFor = [&](qsizetype length) -> qsizetype {
      service->clearRequests();
      page->editField(QStringLiteral("description"), QString(length, u'a'));
      edit(*page, QStringLiteral("缩短"));
      const auto requests = service->requestsTo("/ai/v3/task");
      return requests.isEmpty() ? -1 : requests.last().body.size();
    };
    const qsizetype probe = sizeFor(100);
    QCOMPARE(sizeFor(100 + 12000 - probe), qsizetype(12000));
    QCOMPARE(page->banner(), QString());
    state->expireIdentity();
    asked.clear();
    QCOMPARE(sizeFor(100 + 12000 - probe + 1), qsizetype(-1));
    QCOMPARE(page->banner(),
             QStringLiteral("资料过长，请先在“资料”填写较短的作品介绍，或使用自定义模型。原文已保留"));
    QVERIFY(asked.isEmpty());
  }

  // The user's own endpoint: the chat-completion body, the reply's content, no choices; "custom"
  // as text selects the built-in service.
  void editOverTheUsersEndpoint() {
    auto page = open();
    useEndpoint();
    service->on(
        "POST", "/v1/chat/completions",
        fake_ai::chatCompletion("```json\n" +
                                QString::fromStdString(edits({{"1", "第二段，已缩短。"}}).dump()) + "\n```"));
    edit(*page, QStringLiteral("缩短第二段"));
    QCOMPARE(page->banner(), QString());
    QVERIFY(body(*page).contains(QStringLiteral("第二段，已缩短。")));
    const RecordedRequest sent = service->requestsTo("/v1/chat/completions").last();
    QCOMPARE(sent.header("authorization"), QByteArray("Bearer sk-test"));
    const Json chat = sent.json();
    QCOMPARE(chat["model"], "m1");
    QCOMPARE(chat["stream"], false);
    QCOMPARE(chat["max_tokens"], 6000);
    QCOMPARE(api::text(chat["messages"][0]["content"]), submission_workbench::workbenchInstruction());
    QCOMPARE(api::text(Json::parse(api::text(chat["messages"][1]["content"]).toStdString())["task"]),
             QStringLiteral("command"));
    QVERIFY(service->requestsTo("/ai/v3/task").isEmpty());

    service->on("POST", "/v1/chat/completions", FakeReply::json(Json{{"choices", Json::array()}}));
    edit(*page, QStringLiteral("缩短"));
    QCOMPARE(page->banner(), QStringLiteral("AI 没有返回结果"));

    useEndpoint(QString());
    service->clearRequests();
    edit(*page, QStringLiteral("缩短"));
    QCOMPARE(page->banner(), QStringLiteral("请先配置自定义 AI"));
    QVERIFY(service->requests().isEmpty());

    useEndpoint(QStringLiteral("m1"), "true");
    service->on("POST", "/ai/v3/task", fake_ai::serviceTask(edits({})));
    edit(*page, QStringLiteral("缩短"));
    QCOMPARE(asked, QStringList{QStringLiteral("认证并使用内置 AI？")});
    QCOMPARE(service->requestsTo("/ai/v3/task").size(), 1);
  }

  // A 401 of the built-in service expires the identity: the next edit asks for consent again.
  void unauthorisedExpiresIdentity() {
    test::await(state->enableIdentity());
    auto page = open();
    service->on("POST", "/ai/v3/task", FakeReply::json(Json{{"error", "身份已失效"}}, 401));
    edit(*page, QStringLiteral("缩短"));
    QCOMPARE(page->banner(), QStringLiteral("身份已失效"));
    QVERIFY(!state->verified());
    QVERIFY(asked.isEmpty());
    consent = false;
    edit(*page, QStringLiteral("缩短"));
    QCOMPARE(asked, QStringList{QStringLiteral("认证并使用内置 AI？")});
    QCOMPARE(page->banner(), QStringLiteral("已取消"));
  }

  // Another account signs in while the model answers: nothing reaches the task or the chat.
  void accountSwitchMidEdit() {
    test::await(state->enableIdentity());
    auto page = open();
    const QString id = page->taskId();
    FakeReply held = fake_ai::serviceTask(edits({{"0", "不该写入"}}));
    held.gate = ReplyGate::make();
    service->on("POST", "/ai/v3/task", held);
    (*page->task())["last_instruction"] = "缩短";
    page->startAiEdit();
    QVERIFY(service->waitForRequestsTo("/ai/v3/task"));
    QVERIFY(page->busy());
    const int chatBefore = int(page->store()->messages(id).size());
    test::await(state->logout());
    fake->signIn(QStringLiteral("other"));
    held.gate->open();
    // The step fails as the account changed; the old account's task keeps its introduction.
    QTRY_COMPARE(int(page->store()->messages(id).size()), chatBefore + 1);
    QCOMPARE(lastChat(*page), QStringLiteral("本步未完成：账号已切换。已保留现有资料，可重试。"));
    const Json after = *page->store()->task(id);
    QVERIFY(!after["fields"].contains("body_html"));
    QCOMPARE(page->banner(), QString());
  }
};

QTEST_MAIN(TemplateEditTest)
#include "tst_template_edit.moc"
