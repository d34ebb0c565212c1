// The workbench's AI tools against loopback fakes: the built-in task endpoint of the service and a
// user's OpenAI-style chat-completion endpoint. Good replies, replies the strict reading refuses,
// service refusals, a time-out, closing the workbench mid-request, and the duplicate search with
// an account switch while it waits.
#include <QtTest>

#include "ai_fixture.h"
#include "ai_helper.h"
#include "core/state/app_state.h"
#include "core/submission/workbench_exchange.h"
#include "fake_ai_service.h"
#include "test_await.h"
#include "ui/workbench/submission_workbench_state.h"

namespace {

// Runs SubmissionWorkbenchState against fake services and checks what the user would see and what
// went over the wire. A test usually opens a workbench through open(), sets a fake reply, awaits
// runAi() or findDuplicates(), then reads error(), result(), notes() and the recorded requests.
// The fake public service lives for the whole run, so its routes and requests are cleared before
// each test, while the account state, vault, site and user endpoint are reached through a fixture
// rebuilt each time. Tests that close or log out mid-request hold the reply behind a gate, so the
// order of events is fixed.
constexpr qint64 me = 1024;

// Serves both directions: as the edits of a reply and as the expected segments of a request, which
// have the same shape. Ids are strings, and id stands before text because the segments are
// compared as dumped text.
Json edits(std::initializer_list<std::pair<const char*, std::string>> pairs) {
  Json out = Json::array();
  for (const auto& [id, text] : pairs) out.push_back(Json{{"id", id}, {"text", text}});
  return out;
}

// Writes all three fields even when they are empty, because a result with only "edits" is refused
// as incomplete. Facts come last in the parameter list, so a reply with facts alone is
// reply(Json::array(), Json::array(), facts).
Json reply(const Json& edits, const Json& notes = Json::array(), const Json& metadata = Json::array()) {
  return Json{{"edits", edits}, {"metadata", metadata}, {"notes", notes}};
}

// Two paragraphs become two segments, "0" and "1"; the expected ids in the tests below rest on
// this.
const QString body = QStringLiteral("<p>第一段</p><p>第二段</p>");

}  // namespace

// The slots share the members below; init() puts them back to a known state, so no test depends on
// another having run first.
class WorkbenchExchangeTest : public QObject {
  Q_OBJECT
  std::unique_ptr<aitest::PublicWeb> net;
  // Built on net->service, so it must go before net does. cleanup() drops it after each test, and
  // the member order gives the same sequence at destruction. Workbenches hold a plain pointer to
  // its state and therefore stay local to a test.
  std::unique_ptr<AiFixture> ai;
  int consentAsked = 0;
  bool consent = true;

  // Transport, confirmation and account state are set before open(), and loadConfig() is awaited,
  // so a returned workbench has already read its saved settings; habits() relies on that.
  // release() gives up ownership of the transport to the workbench. The title carries a bracketed
  // group, a name and a number, from which duplicates() expects its default query.
  std::unique_ptr<SubmissionWorkbenchState> open(const QString& tool, const QString& text = body) {
    auto bench = std::make_unique<SubmissionWorkbenchState>();
    bench->setTransport(net->transport().release());
    bench->setConfirm([this](QString, QString, QString) -> QCoro::Task<bool> {
      ++consentAsked;
      co_return consent;
    });
    bench->setAppState(ai->state.get());
    bench->setTitle(QStringLiteral("[社团] 作品 [RJ01000001]"));
    bench->setBody(text);
    bench->open(tool);
    test::await(bench->loadConfig());
    return bench;
  }

  // The blanks around the model and key are deliberate: userEndpoint() expects "m1" and "sk-test"
  // without them, both in the vault and in the request.
  void useEndpoint(SubmissionWorkbenchState& bench) {
    bench.setCustom(true);
    bench.setAiAddress(ai->endpoint->url("/v1").toString());
    bench.setAiModel(QStringLiteral(" m1 "));
    bench.setAiKey(QStringLiteral(" sk-test "));
  }

  // Takes an object or, through the implicit conversion to Json, a plain string, so a test can
  // send a result as structured data or as model text. A later call takes the place of the earlier
  // answer.
  void answerBuiltin(const Json& result) {
    net->service.on("POST", "/ai/v3/task", fake_ai::serviceTask(result));
  }

 private slots:
  void initTestCase() { net = std::make_unique<aitest::PublicWeb>(); }

  // Requests must be cleared because tests assert that none were sent, or read the last one. The
  // routes go before the fixture is built, so anything it registers on the service is kept.
  void init() {
    net->service.clearRoutes();
    net->service.clearRequests();
    ai = std::make_unique<AiFixture>(&net->service);
    consentAsked = 0;
    consent = true;
  }

  void cleanup() { ai.reset(); }

  // The built-in route: consent once, the task request as sent, the edits written back.
  void builtinGoodReply() {
    auto bench = open(QStringLiteral("command"));
    bench->setInstruction(QStringLiteral("  把第二段改成数字  "));
    // The result is a string here: JSON inside a Markdown code fence with trailing blanks. The
    // fence has to be stripped before the strict reading. Only id "1" is edited, so the first
    // paragraph must come back unchanged.
    answerBuiltin("```json\n" + reply(edits({{"1", "第 2 段"}}), Json::array({"已改第二段"})).dump() +
                  "\n```  ");

    // Declining is not an error: the run ends with an empty error line, and nothing reaches the
    // task endpoint.
    consent = false;
    test::await(bench->runAi());
    QCOMPARE(consentAsked, 1);
    QCOMPARE(bench->error(), QString());
    QVERIFY(net->service.requestsTo("/ai/v3/task").isEmpty());

    consent = true;
    test::await(bench->runAi());
    QCOMPARE(bench->error(), QString());
    QVERIFY(ai->state->verified());
    QCOMPARE(bench->result(), QStringLiteral("<p>第一段</p><p>第 2 段</p>"));
    QCOMPARE(bench->notes(), QStringList{QStringLiteral("已改第二段")});
    const RecordedRequest sent = net->service.requestsTo("/ai/v3/task").last();
    QCOMPARE(sent.header("authorization"), "Bearer " + ai->state->token().toUtf8());
    const Json request = sent.json();
    // Json keeps insertion order, so this checks the order of the keys as well as their names.
    QStringList keys;
    for (const auto& item : request.items()) keys << QString::fromStdString(item.key());
    QCOMPARE(keys, (QStringList{"request_id", "task", "title", "instruction", "segments", "sources"}));
    // Only the length of the id is checked, not its value.
    QCOMPARE(request["request_id"].get<std::string>().size(), 24u);
    QCOMPARE(request["task"], "command");
    QCOMPARE(request["instruction"], "把第二段改成数字");
    QCOMPARE(request["segments"].dump(), edits({{"0", "第一段"}, {"1", "第二段"}}).dump());
    QCOMPARE(request["sources"], Json::array());
    QVERIFY(bench->canApply());

    // No edits, no facts, no notes: the one note, and no result.
    answerBuiltin(reply(Json::array()));
    test::await(bench->runAi());
    QCOMPARE(bench->result(), QString());
    QCOMPARE(bench->notes(), QStringList{QStringLiteral("未提出修改，原稿保持原样。")});
  }

  // What the strict reading and the services refuse: the earlier result stays, the error line says why.
  void refusals_data() {
    QTest::addColumn<QString>("tool");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("error");
    // The outer response is valid JSON; it is the text inside "result" that cannot be parsed.
    QTest::newRow("not json") << QStringLiteral("command") << 200
                              << QByteArray::fromStdString(Json{{"result", "好的，已经修改"}}.dump())
                              << QStringLiteral("AI 未返回有效修改结果，原稿已保留");
    QTest::newRow("fields missing") << QStringLiteral("command") << 200
                                    << QByteArray(R"({"result":{"edits":[]}})")
                                    << QStringLiteral("AI 结果字段不完整，原稿已保留");
    // Id "0" exists in the body, so the length alone causes the refusal, although the message is
    // the one for a wrong position.
    QTest::newRow("over-long edit")
        << QStringLiteral("command") << 200
        << QByteArray::fromStdString(Json{{"result", reply(edits({{"0", std::string(12001, 'x')}}))}}.dump())
        << QStringLiteral("AI 修改位置不匹配，原稿已保留");
    // The body has only ids "0" and "1", so "7" points at no segment.
    QTest::newRow("unknown id") << QStringLiteral("command") << 200
                                << QByteArray::fromStdString(
                                       Json{{"result", reply(edits({{"7", "x"}}))}}.dump())
                                << QStringLiteral("AI 修改位置不匹配，原稿已保留");
    QTest::newRow("25 notes")
        << QStringLiteral("command") << 200
        << QByteArray::fromStdString(
               Json{{"result", reply(Json::array(), Json(std::vector<std::string>(25, "n")))}}.dump())
        << QStringLiteral("AI 检查结果格式无效");
    // The edit itself is well formed and its id exists; it is refused because of the tool.
    QTest::newRow("check task edits")
        << QStringLiteral("preflight") << 200
        << QByteArray::fromStdString(Json{{"result", reply(edits({{"0", "x"}}))}}.dump())
        << QStringLiteral("检查任务不允许直接改写正文");
    QTest::newRow("tag in text") << QStringLiteral("command") << 200
                                 << QByteArray::fromStdString(
                                        Json{{"result", reply(edits({{"0", "a<b>c</b>"}}))}}.dump())
                                 << QStringLiteral("AI 返回了非纯文本内容，原稿已保留");
    // The service's own "error" text is shown as it stands. In the next row the body has only
    // "message", and a general text is shown instead.
    QTest::newRow("service refusal") << QStringLiteral("command") << 429
                                     << QByteArray(R"({"error":"今日额度已用完"})")
                                     << QStringLiteral("今日额度已用完");
    QTest::newRow("401 ends the identity")
        << QStringLiteral("command") << 401 << QByteArray(R"({"message":"expired"})")
        << QStringLiteral("内置AI暂时不可用");
  }
  void refusals() {
    QFETCH(QString, tool);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, error);
    // The identity must be verified at the start, otherwise the last check could not tell a 401,
    // which ends it, from the other rows, which must leave it alone.
    test::await(ai->state->enableIdentity());
    auto bench = open(tool);
    bench->setInstruction(QStringLiteral("修正错别字"));
    answerBuiltin(reply(edits({{"0", "一"}})));
    // A command run first earns a real result, so the later comparison proves that a refusal keeps
    // it. The preflight tool may not return edits, so it skips this step and starts from whatever
    // result() holds.
    if (tool == u"command") {
      test::await(bench->runAi());
      QCOMPARE(bench->result(), QStringLiteral("<p>一</p><p>第二段</p>"));
    }
    const QString before = bench->result();
    net->service.on("POST", "/ai/v3/task", FakeReply::text(answer, status, "application/json"));
    test::await(bench->runAi());
    QCOMPARE(bench->error(), error);
    QCOMPARE(bench->result(), before);
    QVERIFY(!bench->busy());
    QCOMPARE(ai->state->verified(), status != 401);
  }

  // The user's endpoint: the settings written to the vault, the chat request, its refusals.
  void userEndpoint() {
    auto bench = open(QStringLiteral("layout"));
    useEndpoint(*bench);
    // A model of blanks counts as missing. The run stops before the settings are saved, so the
    // vault has no entry either.
    bench->setAiModel(QStringLiteral("  "));
    test::await(bench->runAi());
    QCOMPARE(bench->error(), QStringLiteral("请填写自定义模型与 API Key"));
    QVERIFY(ai->endpoint->requests().isEmpty());
    QVERIFY(!ai->host->vault.contains("ai.1024"));

    useEndpoint(*bench);
    // The text equals the original and only "kind" differs, so the first paragraph becomes a
    // heading with its words intact. The second segment is not mentioned and stays a paragraph.
    Json layout = Json::array({Json{{"id", "0"}, {"text", "第一段"}, {"kind", "h2"}}});
    ai->endpoint->on("POST", "/v1/chat/completions",
                     fake_ai::chatCompletion(QString::fromStdString(reply(layout).dump())));
    test::await(bench->runAi());
    QCOMPARE(bench->error(), QString());
    QCOMPARE(bench->result(), QStringLiteral("<h2>第一段</h2><p>第二段</p>"));
    // The vault holds the settings as one JSON string, so the key order matters in this
    // comparison.
    QCOMPARE(ai->host->vault.value("ai.1024"),
             QString::fromStdString(Json{
                 {"custom", true},
                 {"address", ai->endpoint->url("/v1").toString().toStdString()},
                 {"key", "sk-test"},
                 {"model", "m1"}}.dump()));
    QVERIFY(net->service.requestsTo("/ai/v3/task").isEmpty());
    const RecordedRequest sent = ai->endpoint->lastRequest();
    QCOMPARE(sent.header("authorization"), QByteArray("Bearer sk-test"));
    const Json chat = sent.json();
    QCOMPARE(chat["model"], "m1");
    QCOMPARE(chat["stream"], false);
    QCOMPARE(chat["max_tokens"], 8000);
    const QString system = QString::fromStdString(chat["messages"][0]["content"].get<std::string>());
    QCOMPARE(system, submission_workbench::workbenchInstruction());
    // The comparison above would pass after any change to the instruction, since both sides come
    // from the same function. The fixed length, opening and example below catch such a change.
    QCOMPARE(system.size(), 581);
    QVERIFY(system.startsWith(QStringLiteral("/no_think\n你是投稿编辑工具，")));
    const QString lead = QStringLiteral("只返回JSON：");
    const qsizetype example = system.indexOf(lead) + lead.size();
    const qsizetype end = system.lastIndexOf(QStringLiteral("。无须修改时数组为空，说明原因。"));
    // Cuts out the example between the lead phrase and the closing sentence; mid() takes a length,
    // hence end - example. Parsing it proves that the model is shown valid JSON.
    QCOMPARE(
        Json::parse(system.mid(example, end - example).toStdString()).dump(),
        R"({"edits":[{"id":"已有id","text":"新文字","kind":"p"}],"metadata":[{"label":"字段","value":"原文中的值","source_id":0,"evidence":"逐字证据"}],"notes":["检查结果或修改说明"]})");
    QCOMPARE(fake_ai::userMessage(sent)["task"], "layout");

    // A success status with no choices is still a failure. The 401 after it gives a general text
    // without the endpoint's "bad key", and neither run removes the earlier result.
    ai->endpoint->on("POST", "/v1/chat/completions", FakeReply::json(Json{{"choices", Json::array()}}));
    test::await(bench->runAi());
    QCOMPARE(bench->error(), QStringLiteral("模型没有返回处理结果"));
    ai->endpoint->on("POST", "/v1/chat/completions", FakeReply::json(Json{{"error", "bad key"}}, 401));
    test::await(bench->runAi());
    QCOMPARE(bench->error(), QStringLiteral("服务返回 401，请检查地址、权限、额度及模型（不自动跟随跳转）"));
    QCOMPARE(bench->result(), QStringLiteral("<h2>第一段</h2><p>第二段</p>"));

    bench->setAiAddress(QStringLiteral("https://user@api.example.com/v1"));
    test::await(bench->runAi());
    QCOMPARE(bench->error(), QStringLiteral("API地址须为不含账号、查询参数的HTTPS地址"));
  }

  // The byte limits of the two routes, on the JSON of the request, before anything is sent.
  void requestSizeLimits() {
    const Json small = submission_workbench::taskRequest("review", "t", "x", Json::array(), Json::array());
    // Pads the instruction to reach an exact size. The "x" it replaces is already counted, hence
    // the + 1: were the small request 100 bytes, sized(12000) would need 11901 letters, and 99 +
    // 11901 = 12000. The letter 'a' needs no escaping, so each adds one byte.
    const auto sized = [&small](size_t bytes) {
      Json request = small;
      request["instruction"] = std::string(bytes - small.dump().size() + 1, 'a');
      return request;
    };
    QCOMPARE(sized(12000).dump().size(), 12000u);
    // Both limits are inclusive. The flag selects the route: false is the built-in service with
    // 12000 bytes, true the user's endpoint with 200000.
    submission_workbench::checkRequestSize(sized(12000), false);
    QVERIFY_THROWS_EXCEPTION(ApiFailure, submission_workbench::checkRequestSize(sized(12001), false));
    submission_workbench::checkRequestSize(sized(200000), true);
    QVERIFY_THROWS_EXCEPTION(ApiFailure, submission_workbench::checkRequestSize(sized(200001), true));

    test::await(ai->state->enableIdentity());
    auto bench =
        open(QStringLiteral("review"), QStringLiteral("<p>") + QString(13000, u'a') + QStringLiteral("</p>"));
    bench->setInstruction(QStringLiteral("请修改"));
    test::await(bench->runAi());
    QCOMPARE(bench->error(),
             QStringLiteral("内置工具单次资料上限为 12 KB，请使用局部处理或减少原文资料；不会截断原稿"));
    QVERIFY(net->service.requestsTo("/ai/v3/task").isEmpty());
  }

  // Refusals before any request, and the local command that never calls an AI.
  void beforeAnyRequest() {
    test::await(ai->state->enableIdentity());
    auto bench = open(QStringLiteral("command"),
                      QStringLiteral("<p>介绍<img src=\"https://i.example/1.jpg\"></p><p>正文</p>"));
    test::await(bench->runAi());
    QCOMPARE(bench->error(), QStringLiteral("请填写修改要求或审核意见"));
    // This wording is recognised as a layout command and carried out locally: the image leaves its
    // paragraph and gets one of its own after the text named in the instruction.
    bench->setInstruction(QStringLiteral("把介绍图片放到正文后"));
    test::await(bench->runAi());
    QCOMPARE(bench->notes(), QStringList{QStringLiteral("已在本机生成排版修改，不调用 AI；确认后应用。")});
    QCOMPARE(bench->result(),
             QStringLiteral("<p>介绍</p><p>正文</p>\n<p><img src=\"https://i.example/1.jpg\"></p>\n"));
    QVERIFY(net->service.requestsTo("/ai/v3/task").isEmpty());

    bench->reset(QStringLiteral("metadata"));
    QCOMPARE(bench->notes(), QStringList{});
    QCOMPARE(bench->instruction(), QStringLiteral("把介绍图片放到正文后"));  // fields outlive a tool change
    test::await(bench->runAi());
    QCOMPARE(bench->error(), QStringLiteral("请先提取来源或粘贴作品资料"));
    bench->reset(QStringLiteral("proofread"));
    test::await(bench->runAi());
    QCOMPARE(bench->error(), QStringLiteral("请提供原文资料，才能进行翻译质量复核"));
    bench->reset(QStringLiteral("selection"));
    QCOMPARE(bench->selectionNotice(),
             QStringLiteral("尚未选择文字。请返回正文选中需要处理的内容，再打开 AI 投稿助手。"));
    test::await(bench->runAi());
    QCOMPARE(bench->error(), QStringLiteral("请先在正文中选中文字，再打开“局部处理”"));
    // Text inside a pre block is not offered for editing, so this body counts as having nothing to
    // process.
    auto empty = open(QStringLiteral("layout"), QStringLiteral("<pre>code</pre>"));
    test::await(empty->runAi());
    QCOMPARE(empty->error(), QStringLiteral("当前没有可以处理的正文文字"));
  }

  // Facts need verbatim evidence; a selection run replaces exactly the selected range.
  void metadataAndSelection() {
    test::await(ai->state->enableIdentity());
    auto bench = open(QStringLiteral("metadata"), QString());
    // The facts and text of a source are sent as one text joined by a line break. The extra source
    // is trimmed and follows with an empty url, which makes it source 1.
    bench->setSources(Json::array(
        {Json{{"url", "https://w.example/1"}, {"facts", "作者：Alice"}, {"text", "发行日期 2024"}}}));
    bench->setExtraSource(QStringLiteral(" 平台：Windows "));
    // Four facts go in and two remain. The second and third are the same fact, with source_id once
    // as a string and once as a number, and count once. The last quotes its source correctly, but
    // its value 2025 does not occur in the evidence.
    const Json facts = Json::array(
        {Json{{"label", "作者"}, {"value", "Alice"}, {"source_id", 0}, {"evidence", "作者：Alice"}},
         Json{{"label", "平台"}, {"value", "Windows"}, {"source_id", "1"}, {"evidence", "平台：Windows"}},
         Json{{"label", "平台"}, {"value", "Windows"}, {"source_id", 1}, {"evidence", "平台：Windows"}},
         Json{{"label", "日期"}, {"value", "2025"}, {"source_id", 0}, {"evidence", "发行日期 2024"}}});
    answerBuiltin(reply(Json::array(), Json::array(), facts));
    test::await(bench->runAi());
    QCOMPARE(bench->error(), QString());
    const Json sent = net->service.requestsTo("/ai/v3/task").last().json();
    QCOMPARE(sent["segments"], Json::array());  // a body without text still goes when there is a source
    QCOMPARE(sent["sources"].dump(),
             Json::array({Json{{"url", "https://w.example/1"}, {"text", "作者：Alice\n发行日期 2024"}},
                          Json{{"url", ""}, {"text", "平台：Windows"}}})
                 .dump());
    QCOMPARE(bench->metadata().size(), 2u);
    QCOMPARE(bench->selected(), (QList<int>{0, 1}));
    // Facts start out selected. Switching both off leaves nothing to apply; switching the second
    // back on means only the platform is written.
    bench->toggleFact(0);
    bench->toggleFact(1);
    QVERIFY(!bench->canApply());
    bench->toggleFact(1);
    bench->applyResult();
    QVERIFY(bench->lastChange());
    QCOMPARE(bench->lastChange()->organizedHtml,
             QStringLiteral("\n<h3>作品资料</h3><ul><li>平台：Windows</li></ul>"));

    const QString source = QStringLiteral("<p>0123456789ABCDEFGHIJ</p><p>tail</p>");
    auto part = open(QStringLiteral("selection"), source);
    // Offsets count source characters, tags included: "<p>" fills 0 to 2, the digits 3 to 12 and
    // the letters 13 to 22, so the range is 13 up to but not including 23.
    part->setSnapshot(EditorSnapshot{source, 23, 13, true});  // "ABCDEFGHIJ", given backwards
    QCOMPARE(part->selectionNotice(), QStringLiteral("已选 10 个源码字符，仅修改选区。"));
    part->setInstruction(QStringLiteral("改成小写"));
    answerBuiltin(reply(edits({{"0", "abcdefghij"}})));
    test::await(part->runAi());
    QCOMPARE(net->service.requestsTo("/ai/v3/task").last().json()["segments"].dump(),
             edits({{"0", "ABCDEFGHIJ"}}).dump());
    QCOMPARE(part->result(), QStringLiteral("<p>0123456789abcdefghij</p><p>tail</p>"));
  }

  // A reply that stops in the middle runs into the between-chunk time-out: the fallback text.
  void timeOut() {
    test::await(ai->state->enableIdentity());
    auto bench = open(QStringLiteral("layout"));
    // Copies the current limits and shortens only the wait between chunks, so the other limits
    // keep their values.
    AiTransport::Limits quick = bench->transport()->limits();
    quick.chunk = std::chrono::milliseconds(300);
    bench->transport()->setLimits(quick);
    auto gate = ReplyGate::make();
    FakeReply halted = fake_ai::serviceTask(reply(Json::array()));
    // Five bytes arrive and the rest would take a minute, far beyond the 300 ms allowed. The whole
    // reply would be valid, so the stall alone causes the error.
    halted.chunks = {halted.body.left(5), halted.body.mid(5)};
    halted.chunkDelayMs = 60000;
    net->service.on("POST", "/ai/v3/task", halted);
    test::await(bench->runAi());
    QCOMPARE(bench->error(), QStringLiteral("处理失败或网络超时，原稿已保留，请重试"));
    QVERIFY(!bench->busy());
  }

  // Closing the workbench ends the request in flight; nothing of it is shown afterwards.
  void closeCancels() {
    test::await(ai->state->enableIdentity());
    auto bench = open(QStringLiteral("layout"));
    auto gate = ReplyGate::make();
    FakeReply held = fake_ai::serviceTask(reply(edits({{"0", "第一段"}})));
    held.gate = gate;
    net->service.on("POST", "/ai/v3/task", held);
    // Started but not awaited, so the test can act while the request is open. Waiting for the fake
    // to record the request makes sure that close() meets one in flight.
    auto running = bench->runAi();
    QVERIFY(net->service.waitForRequestsTo("/ai/v3/task", 1));
    QVERIFY(bench->busy());
    bench->close();
    QVERIFY(bench->transport()->closed());
    // The run must finish while the gate is still shut, which shows that close() ended it and not
    // the reply. The gate opens only afterwards.
    test::await(std::move(running));
    gate->open();
    QCOMPARE(bench->error(), QString());
    QCOMPARE(bench->result(), QString());
    QVERIFY(!bench->busy());
    QVERIFY(!bench->canApply());
  }

  // The duplicate search reads "post/search" per query, leaves out the post being edited, and an
  // account switch while it waits ends it without a trace.
  void duplicates() {
    auto bench = open(QStringLiteral("duplicates"));
    bench->setPostId(7);
    QCOMPARE(bench->duplicateQuery(), QStringLiteral("RJ01000001\n作品"));
    // The two searches return five rows in all. Post 7 is the one being edited and is dropped both
    // times, 9 is found by both queries and 11 only by the second, which leaves two candidates.
    const auto answer = [](const RecordedRequest& request) {
      const QString query = request.queryItem("search");
      Json rows = Json::array(
          {Json{{"id", 7}, {"title", "自己"}}, Json{{"id", 9}, {"title", "旧作 " + query.toStdString()}}});
      if (query == u"作品") rows.push_back(Json{{"id", 11}, {"title", "另一个"}});
      return FakeReply::json(Json{{"code", 0}, {"data", rows}});
    };
    ai->site->on("GET", "/api/v1/post/search", answer);
    test::await(bench->findDuplicates());
    QCOMPARE(bench->error(), QString());
    const QList<RecordedRequest> searches = ai->site->requestsTo("/api/v1/post/search");
    QCOMPARE(searches.size(), 2);
    QCOMPARE(searches[0].queryItem("search"), QStringLiteral("RJ01000001"));
    QCOMPARE(searches[0].queryItem("per_page"), QStringLiteral("12"));
    QCOMPARE(bench->duplicates().size(), 2u);
    QCOMPARE(bench->duplicates()[0]["title"], "旧作 作品");  // found again: replaced in its place
    QCOMPARE(bench->duplicates()[0]["_query"], "作品");
    QCOMPARE(bench->notes(),
             (QStringList{QStringLiteral("检索：RJ01000001、作品"),
                          QStringLiteral("找到 2 条候选，请核对版本、编号与内容后决定是否投稿。")}));

    bench->setDuplicateQuery(QStringLiteral("a\nb\nc\nd\ne"));
    test::await(bench->findDuplicates());
    QCOMPARE(bench->error(), QStringLiteral("每次最多检索 4 个关键词，请每行填写一个"));
    // Three lines pass the limit on lines, but each splits into a number and a name, giving six
    // searches against a limit of four. The count of two below shows that neither refused query
    // reached the site.
    bench->setDuplicateQuery(QStringLiteral("RJ100001 甲\nRJ100002 乙\nRJ100003 丙"));
    test::await(bench->findDuplicates());
    QCOMPARE(bench->error(), QStringLiteral("作品编号与名称合计最多检索 4 项，请减少关键词"));
    QCOMPARE(ai->site->requestsTo("/api/v1/post/search").size(), 2);

    bench->reset(QStringLiteral("duplicates"));
    bench->setDuplicateQuery(QStringLiteral("新作"));
    auto gate = ReplyGate::make();
    ai->site->on("GET", "/api/v1/post/search", [gate](const RecordedRequest&) {
      FakeReply held =
          FakeReply::json(Json{{"code", 0}, {"data", Json::array({Json{{"id", 5}, {"title", "x"}}})}});
      held.gate = gate;
      return held;
    });
    auto waiting = bench->findDuplicates();
    // The count includes the two searches made earlier, so the third is the one being held.
    // Logging out before the gate opens makes the answer arrive for an account that is no longer
    // current.
    QVERIFY(ai->site->waitForRequestsTo("/api/v1/post/search", 3));
    test::await(ai->state->logout());
    gate->open();
    test::await(std::move(waiting));
    QCOMPARE(bench->duplicates().size(), 0u);
    QCOMPARE(bench->notes(), QStringList{});
    QCOMPARE(bench->error(), QString());
    QVERIFY(!bench->canApply());
  }

  // The habits: read when the workbench opens, saved with "enabled", restored to an empty map.
  void habits() {
    auto bench = open(QStringLiteral("habits"), QString());
    QCOMPARE(bench->font(), 17);
    QCOMPARE(bench->lineHeight(), 1.8);
    QVERIFY(!bench->compact());
    // With an empty body the preview has nothing to restyle, so the result stays empty and only
    // the note appears.
    bench->previewHabits();
    QCOMPARE(bench->result(), QString());
    QCOMPARE(bench->notes(), QStringList{QStringLiteral("仅调整段落字号、行高和间距。")});
    bench->setFont(20);
    // Line height is saved to one decimal place: 2.04 is stored as 2.0.
    bench->setLineHeight(2.04);
    bench->setCompact(true);
    test::await(bench->saveHabits());
    QCOMPARE(ai->state->submissionHabits().dump(),
             R"({"font":20,"lineHeight":2.0,"compact":true,"enabled":true})");
    QVERIFY(bench->notes().first().startsWith(QStringLiteral("已保存本机投稿习惯。")));
    // A new workbench on the same account state shows that the habits were really saved, not just
    // kept in the first one's controls.
    auto again = open(QStringLiteral("habits"), QString());
    QCOMPARE(again->font(), 20);
    test::await(again->restoreHabits());
    QCOMPARE(ai->state->submissionHabits(), Json::object());
    QCOMPARE(again->font(), 20);  // the controls stay where they were
    QCOMPARE(open(QStringLiteral("habits"), QString())->font(), 17);
  }
};

// Starts a QCoreApplication without a GUI. The include after it is needed because the Q_OBJECT
// class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(WorkbenchExchangeTest)
#include "tst_workbench_exchange.moc"
