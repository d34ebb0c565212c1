// The assistant's dialog state against loopback fakes: the settings in the vault and the connection
// test, extraction with the per-account source cache, the three generation routes with their
// guards (consent, budget, identity expiry, cancel, account switch), and the import.
#include <QtTest>

#include "ai_fixture.h"
#include "ai_helper.h"
#include "base/failure.h"
#include "core/ai/ai_services.h"
#include "core/ai/ai_transport.h"
#include "core/state/app_state.h"
#include "core/state/browse_cache.h"
#include "core/submission/source_document.h"
#include "core/translation/translation.h"
#include "fake_service_ai.h"
#include "pages/assistant/ai_assistant_dialog_state.h"
#include "pages/assistant/ai_assistant_hub_state.h"
#include "test_await.h"

namespace {

constexpr qint64 me = 1024;

Json blocksOf(std::initializer_list<const char*> texts) {
  Json blocks = Json::array();
  for (const char* text : texts) blocks.push_back(Json{{"kind", "p"}, {"text", text}});
  return blocks;
}

QString statusOf(const AiAssistantDialogState& dialog) { return dialog.status(); }

}  // namespace

class AiAssistantTest : public QObject {
  Q_OBJECT
  std::unique_ptr<aitest::PublicWeb> net;
  std::unique_ptr<AiFixture> ai;
  std::unique_ptr<FakeAiService> builtin;
  int consentAsked = 0;
  bool consent = true;
  int importAsked = 0;

  // A dialog as the hub makes it, with the test's transport and answers.
  std::unique_ptr<AiAssistantDialogState> open() {
    auto dialog = std::make_unique<AiAssistantDialogState>();
    dialog->setTransportFactory([this](QObject* parent) {
      AiTransport* t = net->transport().release();
      t->setParent(parent);
      return t;
    });
    dialog->setConfirm([this](QString title, QString, QString) -> QCoro::Task<bool> {
      if (title == QStringLiteral("认证墨舍账号")) {
        ++consentAsked;
        co_return consent;
      }
      ++importAsked;
      co_return true;
    });
    dialog->setAppState(ai->state.get());
    test::await(dialog->load());
    return dialog;
  }

  void useEndpoint(AiAssistantDialogState& dialog) {
    test::await(dialog.chooseService(true));
    dialog.setAddress(ai->endpoint->url("/v1").toString());
    dialog.setModel(QStringLiteral("m1"));
    dialog.setApiKey(QStringLiteral(" sk-test "));
  }

  // Manual sources whose "公开介绍" holds the given paragraphs.
  void manualSource(AiAssistantDialogState& dialog, const QString& text) {
    dialog.setLinks(QStringLiteral("https://works.example.com/w/1"));
    test::await(dialog.extract(true));
    dialog.setSourceTitle(0, QStringLiteral("Original Title"));
    dialog.setSourceText(0, text);
  }

 private slots:
  void initTestCase() {
    net = std::make_unique<aitest::PublicWeb>();
    ai::Services services;
    services.parseSourceDocument = [](const QString& html, const QString& address) {
      Json material = Json::object();
      material["url"] = address.toStdString();
      material["title"] = "Work Title";
      material["text"] = html.toStdString();
      material["cover"] = "";
      material["blocks"] = source_document::sourceTextBlocks(html);
      material["blocks"].push_back(
          Json{{"kind", "image"}, {"url", "https://img.example.com/1.jpg"}, {"alt", ""}});
      return material;
    };
    ai::setServices(services);  // the translation plan stays the real one
  }

  void init() {
    net->service.clearRoutes();
    net->service.clearRequests();
    net->web.clearRoutes();
    net->web.clearRequests();
    ai = std::make_unique<AiFixture>(&net->service);
    builtin = std::make_unique<FakeAiService>(net->service);
    ai->endpoint->on("POST", "/v1/chat/completions",
                     [this](const RecordedRequest& r) { return builtin->chatCompletion(r); });
    consentAsked = importAsked = 0;
    consent = true;
  }

  void cleanup() { ai.reset(); }

  void settingsLiveInTheVaultOnly() {
    auto dialog = open();
    QVERIFY(dialog->settingsReady());
    QVERIFY(dialog->settingsRead());
    QVERIFY(!dialog->custom());
    QVERIFY(!ai->host->vault.contains("ai.1024"));

    // The choice is saved at once, without validation.
    test::await(dialog->chooseService(true));
    QCOMPARE(ai->host->vault.value("ai.1024"),
             QStringLiteral(R"({"custom":true,"address":"","key":"","model":""})"));

    const QString stored = ai->host->vault.value("ai.1024");
    dialog->setAddress(QStringLiteral("https://api.example.com/v1?x=1"));
    dialog->setModel(QStringLiteral("m"));
    test::await(dialog->saveSettings());
    QCOMPARE(statusOf(*dialog), QStringLiteral("API地址须为不含账号、查询参数的HTTPS地址"));
    dialog->setAddress(QStringLiteral("https://api.example.com/v1"));
    dialog->setModel(QStringLiteral("  "));
    test::await(dialog->saveSettings());
    QCOMPARE(statusOf(*dialog), QStringLiteral("请填写模型名"));
    QCOMPARE(ai->host->vault.value("ai.1024"), stored);  // nothing written

    // The connection test: no key, no authorisation header; any JSON answer passes.
    dialog->setAddress(ai->endpoint->url("/v1/").toString());
    dialog->setModel(QStringLiteral(" m1 "));
    test::await(dialog->testConnection());
    QCOMPARE(statusOf(*dialog), QStringLiteral("连接成功；测试可能消耗服务商额度"));
    const RecordedRequest test = ai->endpoint->lastRequest();
    QVERIFY(!test.hasHeader("authorization"));
    QCOMPARE(
        test.body,
        QByteArray(
            R"({"model":"m1","messages":[{"role":"user","content":"Reply OK"}],"stream":false,"max_tokens":8})"));
    QVERIFY(ai->host->vault.value("ai.1024").contains("\"model\":\"m1\""));

    // A refusal of the user's endpoint is only its message; the service identity stays.
    test::await(ai->state->enableIdentity());
    ai->endpoint->on("POST", "/v1/chat/completions", FakeReply::json(Json{{"error", "bad key"}}, 401));
    test::await(dialog->testConnection());
    QCOMPARE(statusOf(*dialog),
             QStringLiteral("服务返回 401，请检查地址、权限、额度及模型（不自动跟随跳转）"));
    QVERIFY(ai->state->verified());

    // Unreadable settings are reported and never taken for empty ones.
    ai->host->vault.insert("ai.1024", "{not json");
    auto second = open();
    QVERIFY(second->settingsReady());
    QVERIFY(!second->settingsRead());
    QCOMPARE(statusOf(*second), QStringLiteral("无法读取加密配置，请重新填写"));
  }

  void extractionAndItsCache() {
    auto dialog = open();
    const std::pair<const char*, const char*> refused[] = {
        {"", "请输入1至3个HTTPS作品链接，每行一个"},
        {"https://a.example.com/1\nhttps://a.example.com/2 https://a.example.com/3\thttps://a.example.com/4",
         "请输入1至3个HTTPS作品链接，每行一个"},
        {"http://a.example.com/2 https://a.example.com/1", "请使用公开HTTPS作品链接"},
        {"https://a.example.test/1", "请使用公开HTTPS作品链接"},
    };
    for (const auto& [links, message] : refused) {
      dialog->setLinks(QString::fromUtf8(links));
      test::await(dialog->extract(false));
      QCOMPARE(statusOf(*dialog), QString::fromUtf8(message));
      QVERIFY(dialog->sourceMaterials().empty());
    }

    // Manual: the links as sources, nothing fetched, text to be pasted.
    dialog->setLinks(QStringLiteral("https://works.example.com/a https://works.example.com/b"));
    test::await(dialog->extract(true));
    QCOMPARE(statusOf(*dialog), QStringLiteral("已采用链接及手动素材，粘贴作品介绍后生成"));
    QCOMPARE(dialog->sourceMaterials().dump(),
             Json::array({Json{{"url", "https://works.example.com/a"}, {"text", ""}, {"cover", ""}},
                          Json{{"url", "https://works.example.com/b"}, {"text", ""}, {"cover", ""}}})
                 .dump());
    QCOMPARE(dialog->sourceRows().value(1).toMap().value("bodyKey").toString(),
             QStringLiteral("ai.source.1.body.https://works.example.com/b.1"));
    QVERIFY(net->web.requests().isEmpty());

    // A fetched page is cached for this account: the second extraction does not fetch.
    net->serve(QStringLiteral("works.example.com"));
    net->web.on("GET", "/w/1",
                FakeReply::text("First paragraph.\n\nSecond one.", 200, "text/html; charset=utf-8"));
    dialog->setLinks(QStringLiteral("https://works.example.com/w/1"));
    test::await(dialog->extract(false));
    QCOMPARE(statusOf(*dialog), QStringLiteral("已提取完整介绍：29字 / 1张图片 / 0个视频，原文不会精简"));
    QCOMPARE(dialog->sourceVersion(), 2);
    QCOMPARE(net->web.requestsTo("/w/1").size(), 1);
    test::await(dialog->extract(false));
    QCOMPARE(net->web.requestsTo("/w/1").size(), 1);
    QVERIFY(ai->cache->json(QStringLiteral("source:v2:1024:https://works.example.com/w/1")));
    test::await(ai->cache->clear());
    test::await(dialog->extract(false));
    QCOMPARE(net->web.requestsTo("/w/1").size(), 2);

    // While pages are read the progress counts them.
    auto gate = ReplyGate::make();
    FakeReply held = FakeReply::text("Third.", 200, "text/html");
    held.gate = gate;
    net->web.on("GET", "/w/3", held);
    dialog->setLinks(QStringLiteral("https://works.example.com/w/1 https://works.example.com/w/3"));
    auto reading = dialog->extract(false);
    QVERIFY(net->web.waitForRequestsTo("/w/3", 1));
    QCOMPARE(dialog->progressText(), QStringLiteral("已读取 1 / 2 个来源"));
    gate->open();
    test::await(std::move(reading));
    QCOMPARE(dialog->sourceMaterials().size(), 2u);
    QCOMPARE(dialog->progressText(), QString());

    // A failing page keeps what was there.
    net->web.on("GET", "/w/2", FakeReply::text("gone", 404, "text/html"));
    dialog->setLinks(QStringLiteral("https://works.example.com/w/2"));
    test::await(dialog->extract(false));
    QVERIFY(!statusOf(*dialog).isEmpty());
    QCOMPARE(api::text(dialog->sourceMaterials()[0]["url"]), QStringLiteral("https://works.example.com/w/1"));
  }

  void plainCopyCallsNothing() {
    auto dialog = open();
    manualSource(*dialog, QStringLiteral("第一段\n\n第二段"));
    dialog->setMaterial(QStringLiteral("补充说明"));
    dialog->setNoTranslation(true);
    const int before = net->service.requests().size();
    test::await(dialog->generate(false));
    QCOMPARE(statusOf(*dialog), QStringLiteral("已按原文带入，没有调用AI，也没有消耗内置次数"));
    QVERIFY(dialog->hasDraft());
    QCOMPARE(dialog->currentDraft()->draft()["blocks"].dump(),
             blocksOf({"第一段", "第二段", "补充说明"}).dump());
    QCOMPARE(dialog->draftTitle(), QStringLiteral("Original Title"));
    QCOMPARE(net->service.requests().size(), before);
    QCOMPARE(consentAsked, 0);
    QVERIFY(!dialog->canRecover());

    dialog->setDraftTitle(QStringLiteral("  "));
    QVERIFY(!test::await(dialog->importDraft()));
    QCOMPARE(statusOf(*dialog), QStringLiteral("请补充投稿标题"));
    QCOMPARE(importAsked, 0);
  }

  void builtinRoute() {
    auto dialog = open();
    manualSource(*dialog, QStringLiteral("One.\n\nTwo."));

    // No identity yet: the consent is asked; declining ends the step and asks again next time.
    consent = false;
    test::await(dialog->generate(false));
    QCOMPARE(statusOf(*dialog), QStringLiteral("已取消认证"));
    QCOMPARE(consentAsked, 1);
    QVERIFY(builtin->requests.isEmpty());

    consent = true;
    test::await(dialog->generate(false));
    QCOMPARE(consentAsked, 2);
    QVERIFY(ai->state->verified());
    QCOMPARE(statusOf(*dialog), QStringLiteral("今日个人剩余 2 次 · 共享翻译预算剩余 16 段，UTC零点重置"));
    QCOMPARE(builtin->requests.size(), 1);
    QCOMPARE(builtin->requests[0]["sources"][0]["title"], "");  // titles never reach the service
    QCOMPARE(dialog->currentDraft()->draft()["title"], "Original Title");
    QCOMPARE(dialog->currentDraft()->draft()["blocks"].dump(), blocksOf({"译：One.", "译：Two."}).dump());

    // Recovery sends the very same request again.
    QVERIFY(dialog->canRecover());
    test::await(dialog->generate(true));
    QCOMPARE(builtin->requests.size(), 2);
    QCOMPARE(builtin->requests[1]["request_id"], builtin->requests[0]["request_id"]);

    // The service's refusal shows its own words; a 401 ends the identity and its vault entry.
    builtin->nextReply = FakeReply::json(Json{{"error", "今日次数已用完"}}, 429);
    test::await(dialog->generate(false));
    QCOMPARE(statusOf(*dialog), QStringLiteral("今日次数已用完"));
    QVERIFY(!dialog->hasDraft());
    QVERIFY(dialog->lastRequest());  // kept for recovery
    QVERIFY(ai->host->vault.contains("chat.1024"));
    builtin->nextReply = FakeReply::json(Json{{"message", "expired"}}, 401);
    test::await(dialog->generate(false));
    QCOMPARE(statusOf(*dialog), QStringLiteral("内置AI暂时不可用"));
    QVERIFY(!ai->state->verified());
    QTRY_VERIFY(!ai->host->vault.contains("chat.1024"));

    // A draft whose blocks do not line up with the request is refused; the sources stay.
    test::await(ai->state->enableIdentity());
    builtin->nextReply =
        FakeReply::json(Json{{"draft", {{"title", ""}, {"blocks", blocksOf({"only one"})}}}});
    test::await(dialog->generate(false));
    QCOMPARE(statusOf(*dialog), QStringLiteral("草稿段落对应失败，已保留原素材，请重试或恢复结果"));
    QCOMPARE(dialog->sourceMaterials().size(), 1u);
  }

  // Nine batches are too many for the built-in budget but go to the user's endpoint one by one.
  void budgetAndTheUserEndpoint() {
    auto dialog = open();
    QStringList paragraphs;
    for (int k = 0; k < 9; ++k) paragraphs << QString(700, QChar(u'a' + k));
    manualSource(*dialog, paragraphs.join(QStringLiteral("\n\n")));
    test::await(ai->state->enableIdentity());
    test::await(dialog->generate(false));
    QCOMPARE(statusOf(*dialog),
             QStringLiteral("详细介绍较长，内置免费预算无法完整翻译。请选择自定义AI，原文不会被截断"));
    QVERIFY(builtin->requests.isEmpty());

    useEndpoint(*dialog);
    QList<QPair<int, int>> progress;
    connect(dialog->transport(), &AiTransport::batchProgress, this, [&](int done, int total) {
      progress.append({done, total});
    });
    test::await(dialog->generate(false));
    QCOMPARE(statusOf(*dialog), QStringLiteral("已逐段翻译，介绍图片保留原顺序；请核对原文后导入"));
    QCOMPARE(ai->endpoint->requestsTo("/v1/chat/completions").size(), 9);
    QCOMPARE(ai->endpoint->lastRequest().header("authorization"), QByteArray("Bearer sk-test"));
    QCOMPARE(progress.size(), 10);
    QCOMPARE(progress.last(), (QPair<int, int>{9, 9}));
    const Json blocks = dialog->currentDraft()->draft()["blocks"];
    QCOMPARE(blocks.size(), 9u);
    QCOMPARE(api::text(blocks[8]["text"]), QStringLiteral("译：") + paragraphs[8]);

    // A reply that is no JSON fails the step; sources and fields stay.
    ai->endpoint->on("POST", "/v1/chat/completions", [](const RecordedRequest&) {
      return FakeReply::json(
          Json{{"choices", Json::array({Json{{"message", {{"content", "抱歉，我无法完成"}}}}})}});
    });
    test::await(dialog->generate(false));
    QCOMPARE(statusOf(*dialog), QStringLiteral("模型没有返回有效翻译JSON，原文已保留"));
    QVERIFY(!dialog->hasDraft());
    QCOMPARE(dialog->sourceMaterials().size(), 1u);
  }

  // Cancel in the middle of a job: the transport is closed, a new step runs at once, and the old
  // answer, arriving later, is not shown.
  void cancelMidBatch() {
    auto dialog = open();
    manualSource(*dialog, QString(700, 'a') + "\n\n" + QString(700, 'b'));
    useEndpoint(*dialog);
    auto gate = ReplyGate::make();
    ai->endpoint->on("POST", "/v1/chat/completions", [this, gate](const RecordedRequest& r) {
      FakeReply reply = builtin->chatCompletion(r);
      reply.gate = gate;
      return reply;
    });
    auto first = dialog->generate(false);
    QVERIFY(ai->endpoint->waitForRequestsTo("/v1/chat/completions", 1));
    QVERIFY(dialog->running());
    AiTransport* old = dialog->transport();
    dialog->cancel();
    QVERIFY(old->closed());
    QVERIFY(!dialog->running());
    test::await(std::move(first));
    QCOMPARE(
        statusOf(*dialog),
        QStringLiteral("已取消。本次内置生成若已开始，仍计入额度；可用“恢复上次结果”读取，不重复扣次。"));
    QVERIFY(!dialog->hasDraft());

    ai->endpoint->on("POST", "/v1/chat/completions",
                     [this](const RecordedRequest& r) { return builtin->chatCompletion(r); });
    gate->open();
    test::await(dialog->generate(false));
    QVERIFY(dialog->hasDraft());
    QCOMPARE(ai->endpoint->requestsTo("/v1/chat/completions").size(), 3);  // the cancelled one and two more
  }

  void accountSwitchDropsTheAnswer() {
    auto dialog = open();
    manualSource(*dialog, QStringLiteral("One."));
    test::await(ai->state->enableIdentity());
    builtin->gate = ReplyGate::make();
    auto step = dialog->generate(false);
    QVERIFY(net->service.waitForRequestsTo("/ai/v2/draft", 1));
    test::await(ai->state->logout());
    builtin->gate->open();
    test::await(std::move(step));
    QVERIFY(!dialog->current());
    QVERIFY(!dialog->hasDraft());
    QCOMPARE(statusOf(*dialog), QStringLiteral("正在处理，请稍候。原标题将保持不变。"));
    QVERIFY_THROWS_EXCEPTION(ApiFailure, test::await(dialog->save(false)));
  }

  void importRecord() {
    auto dialog = open();
    dialog->setLinks(QStringLiteral("https://www.dlsite.com/maniax/work/=/product_id/RJ01234567.html"));
    test::await(dialog->extract(true));
    dialog->setSourceTitle(0, QStringLiteral("作品名"));
    dialog->setSourceText(0, QStringLiteral("介绍"));
    dialog->setNoTranslation(true);
    test::await(dialog->generate(false));
    QCOMPARE(dialog->draftTitle(), QStringLiteral("作品名 [RJ01234567]"));

    // Title replaced: the id is not added twice; the choice is confirmed first.
    auto record = test::await(dialog->importDraft());
    QVERIFY(record);
    QCOMPARE(importAsked, 1);
    QCOMPARE(record->title.value_or(QString()), QStringLiteral("作品名 [RJ01234567]"));
    QVERIFY(record->replaceTitle && record->importBody && record->appendBody && !record->replaceCover);
    QVERIFY(!record->wholeBody && !record->categories && !record->proofUrl);
    QCOMPARE(record->draft.draft()["source_materials"].size(), 1u);
    QVERIFY(record->draft.body().startsWith(QStringLiteral("<p>介绍</p>\n")));

    // Only appending: no question.
    dialog->setReplaceTitle(false);
    record = test::await(dialog->importDraft());
    QVERIFY(record);
    QCOMPARE(importAsked, 1);

    // The ids alone make no title.
    dialog->setReplaceTitle(true);
    dialog->setDraftTitle(QStringLiteral(" "));
    QVERIFY(!test::await(dialog->importDraft()));
    QCOMPARE(statusOf(*dialog), QStringLiteral("请补充投稿标题"));
  }

  // On its own the hub keeps the import as a new local draft of the owner.
  void handOffAsLocalDraft() {
    AiAssistantHubState hub;
    hub.setStandalone(true);
    hub.setAppState(ai->state.get());
    AiAssistantDialogState& dialog = *hub.dialog();
    dialog.setConfirm([](QString, QString, QString) -> QCoro::Task<bool> { co_return true; });
    test::await(dialog.load());
    manualSource(dialog, QStringLiteral("正文"));
    dialog.setNoTranslation(true);
    test::await(dialog.generate(false));
    auto record = test::await(dialog.importDraft());
    QVERIFY(record);
    test::await(hub.handOff(*record));
    QVERIFY(hub.lastDraftKey().startsWith(QStringLiteral("ai-")));
    const Json saved = ai->state->drafts()[hub.lastDraftKey().toStdString()];
    QCOMPARE(saved["title"], "Original Title");
    QCOMPARE(saved["owner"], me);
    QVERIFY(api::text(saved["content"]).startsWith(QStringLiteral("<p>正文</p>")));
    QCOMPARE(saved["content_format"], "html");
  }
};

QTEST_MAIN(AiAssistantTest)
#include "tst_ai_assistant.moc"
