// The assistant's dialog state against loopback fakes: the settings in the vault and the connection
// test, extraction with the per-account source cache, the three generation routes with their
// guards (consent, budget, identity expiry, cancel, account switch), and the import.
#include <QtTest>

#include "ai_fixture.h"
#include "ai_helper.h"
#include "base/failure.h"
#include "core/ai/ai_services.h"
#include "core/ai/ai_transport.h"
#include "core/config/deployment.h"
#include "core/state/app_state.h"
#include "core/state/browse_cache.h"
#include "core/submission/category_suggestion.h"
#include "core/submission/source_document.h"
#include "core/submission/submission_guidance.h"
#include "core/submission/workbench_exchange.h"
#include "core/translation/translation.h"
#include "fake_service_ai.h"
#include "fake_service_workbench.h"
#include "pages/assistant/ai_assistant_dialog_state.h"
#include "pages/assistant/ai_assistant_hub_state.h"
#include "pages/authoring/editor_assistant_entry.h"
#include "test_await.h"

namespace {

constexpr qint64 me = 1024;

// Each text becomes one block of kind "p". The tests compare dump() strings, and the key order
// checked in classificationFailures shows that Json keeps insertion order, so "kind" must stay
// before "text" for the expected strings to match.
Json blocksOf(std::initializer_list<const char*> texts) {
  Json blocks = Json::array();
  for (const char* text : texts) blocks.push_back(Json{{"kind", "p"}, {"text", text}});
  return blocks;
}

QString statusOf(const AiAssistantDialogState& dialog) { return dialog.status(); }

// The site's catalog: a game with its version subcategories, pictures, and a catch-all.
Json categoryTree() {
  // A node without children still gets an empty "children" array, so every entry of the tree has
  // the same shape. The ids are built so that a child can be read back to its parent: 11, 12 and
  // 13 sit under 1, 31 and 32 under 3.
  const auto node = [](qint64 id, const char* name, Json children = Json::array()) {
    return Json{{"id", id}, {"name", name}, {"children", std::move(children)}};
  };
  return Json::array(
      {node(1, "游戏", Json::array({node(11, "汉化"), node(12, "生肉"), node(13, "角色扮演")})),
       node(3, "图片", Json::array({node(31, "图包"), node(32, "CG集")})), node(9, "其他")});
}

// A chat-completion answer whose content is the given workbench reply.
FakeReply completion(const Json& content) {
  // The content travels as a string that itself holds JSON, the way a chat model returns it. The
  // dialog therefore has to parse twice: the answer first, then message.content.
  return FakeReply::json(Json{{"choices", Json::array({Json{{"message", {{"content", content.dump()}}}}})}});
}

// A workbench reply that only names categories.
Json categoryNote(const Json& ids) {
  // The note is encoded once more than the reply around it, since "notes" is a list of strings.
  // For ids [13] the list holds one string that starts with {"category_ids":[13], and completion()
  // then turns the whole reply into a string again.
  const Json note{{"category_ids", ids}, {"reason", "依据来源"}};
  return Json{{"edits", Json::array()}, {"metadata", Json::array()}, {"notes", Json::array({note.dump()})}};
}

// A set, so the comparisons with proposedCategories() do not depend on the order in which
// ancestors and subcategories were added.
QSet<qint64> idsOf(std::initializer_list<qint64> ids) { return QSet<qint64>(ids.begin(), ids.end()); }

}  // namespace

// The loopback servers in net live for the whole run, while the fixture and the two fake services
// are made anew for each test by init(). net is declared first and so destroyed last, after the
// fakes that were given its service. Each test keeps its dialog or hub in a local variable, which
// is gone before cleanup() takes away the app state it works on.
class AiAssistantTest : public QObject {
  Q_OBJECT
  std::unique_ptr<aitest::PublicWeb> net;
  // Owns what a test reads behind the dialog's back: the app state, the vault in host, the source
  // cache, the site's server and the endpoint that plays the user's own AI service.
  std::unique_ptr<AiFixture> ai;
  // Plays the built-in draft service and records its requests. A test sets nextReply for a special
  // answer or gate to hold one back. Its chatCompletion() also answers for the user's endpoint, so
  // both routes translate alike, with "译：" put before each paragraph.
  std::unique_ptr<FakeAiService> builtin;
  // Records the classification requests of the built-in route. An empty list is how the tests
  // prove that a refusal came before anything was sent.
  std::unique_ptr<FakeWorkbenchService> tasks;
  // Counts the identity questions, whichever way they were answered. Together with importAsked it
  // lets a test tell "asked and declined" from "not asked".
  int consentAsked = 0;
  // The answer to the next identity question. builtinRoute turns it to false for one step, and
  // init() puts it back.
  bool consent = true;
  int importAsked = 0;

  // A dialog as the hub makes it, with the test's transport and answers.
  std::unique_ptr<AiAssistantDialogState> open() {
    auto dialog = std::make_unique<AiAssistantDialogState>();
    // The factory hands out a raw pointer: release() gives up the smart pointer's ownership and
    // setParent() passes it to the dialog's object. Without the parent nobody would delete the
    // transport.
    dialog->setTransportFactory([this](QObject* parent) {
      AiTransport* t = net->transport().release();
      t->setParent(parent);
      return t;
    });
    // One hook serves all the questions, so the title decides which counter goes up. A question
    // with a title other than the identity one counts as an import question and is answered with
    // yes, so a reworded identity title would show up as a wrong importAsked.
    dialog->setConfirm([this](QString title, QString, QString) -> QCoro::Task<bool> {
      if (title == QStringLiteral("认证墨舍账号")) {
        ++consentAsked;
        co_return consent;
      }
      ++importAsked;
      co_return true;
    });
    dialog->setAppState(ai->state.get());
    // The settings are read here, before the caller gets the dialog, so a test can look at
    // settingsReady() and settingsRead() at once.
    test::await(dialog->load());
    return dialog;
  }

  // Switches to the user's own service and fills its three fields. The key has blanks around it on
  // purpose: budgetAndTheUserEndpoint expects the header "Bearer sk-test", so the dialog has to
  // trim it.
  void useEndpoint(AiAssistantDialogState& dialog) {
    test::await(dialog.chooseService(true));
    dialog.setAddress(ai->endpoint->url("/v1").toString());
    dialog.setModel(QStringLiteral("m1"));
    dialog.setApiKey(QStringLiteral(" sk-test "));
  }

  // Manual sources whose "公开介绍" holds the given paragraphs.
  void manualSource(AiAssistantDialogState& dialog, const QString& text) {
    // The order matters: extract(true) makes the source rows from the links, and only then is
    // there a row 0 to take the title and the text. A later extraction makes new rows, so the text
    // has to be set again after it.
    dialog.setLinks(QStringLiteral("https://works.example.com/w/1"));
    test::await(dialog.extract(true));
    dialog.setSourceTitle(0, QStringLiteral("Original Title"));
    dialog.setSourceText(0, text);
  }

 private slots:
  // Runs once before all tests. The servers and the replaced service function are shared, so what
  // a test changes in them has to be undone by init().
  void initTestCase() {
    net = std::make_unique<aitest::PublicWeb>();
    ai::Services services;
    // Stands in for the page parser: the answer's body is taken as the text as it is, and its
    // paragraphs come from the real sourceTextBlocks(). The title and the empty cover are fixed.
    services.parseSourceDocument = [](const QString& html, const QString& address) {
      Json material = Json::object();
      material["url"] = address.toStdString();
      material["title"] = "Work Title";
      material["text"] = html.toStdString();
      material["cover"] = "";
      material["blocks"] = source_document::sourceTextBlocks(html);
      // One picture is added to each parsed page, which is where the "1张图片" in the extraction
      // status comes from.
      material["blocks"].push_back(
          Json{{"kind", "image"}, {"url", "https://img.example.com/1.jpg"}, {"alt", ""}});
      return material;
    };
    ai::setServices(services);  // the translation plan stays the real one
  }

  // The routes and recorded requests of the test before are cleared first, and only then are the
  // fixture and the fakes built on the same service. The other way round, the clearing would also
  // take away what they have just set up there.
  void init() {
    net->service.clearRoutes();
    net->service.clearRequests();
    net->web.clearRoutes();
    net->web.clearRequests();
    ai = std::make_unique<AiFixture>(&net->service, categoryTree());
    builtin = std::make_unique<FakeAiService>(net->service);
    tasks = std::make_unique<FakeWorkbenchService>(net->service);
    // Classification and the category labels work on this list, so it is loaded before a test
    // opens its dialog.
    test::await(ai->state->loadCategories());
    // The handler catches this and not the fake itself, so it uses the builtin of the moment a
    // request comes in. Tests that need another answer from the endpoint register the same route
    // again, which replaces this one.
    ai->endpoint->on("POST", "/v1/chat/completions",
                     [this](const RecordedRequest& r) { return builtin->chatCompletion(r); });
    consentAsked = importAsked = 0;
    consent = true;
  }

  // Drops the app state with its vault and cache, so neither saved settings nor an identity can
  // leak into the next test.
  void cleanup() { ai.reset(); }

  // Follows the one vault entry "ai.1024" through its life: absent, written by the choice of
  // service, untouched by refused saves, written by the connection test, and finally unreadable.
  void settingsLiveInTheVaultOnly() {
    auto dialog = open();
    // Without an entry the dialog is ready, counts the settings as read and uses the built-in
    // service. Opening alone must not create the entry.
    QVERIFY(dialog->settingsReady());
    QVERIFY(dialog->settingsRead());
    QVERIFY(!dialog->custom());
    QVERIFY(!ai->host->vault.contains("ai.1024"));

    // The choice is saved at once, without validation.
    test::await(dialog->chooseService(true));
    QCOMPARE(ai->host->vault.value("ai.1024"),
             QStringLiteral(R"({"custom":true,"address":"","key":"","model":""})"));

    // The stored text is kept to compare it after two refused saves. An address with a query part
    // and a model name of blanks only must both leave the entry exactly as it was.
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
    // The body is compared as a whole, so the order of its fields and the limit of 8 tokens are
    // part of the check.
    const RecordedRequest test = ai->endpoint->lastRequest();
    QVERIFY(!test.hasHeader("authorization"));
    QCOMPARE(
        test.body,
        QByteArray(
            R"({"model":"m1","messages":[{"role":"user","content":"Reply OK"}],"stream":false,"max_tokens":8})"));
    // No save has succeeded since the model was filled in, so the model name in the vault can only
    // come from testConnection(), which stores the settings as well.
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

  // The steps build on one another: refused links, manual sources, a fetched page, its cached
  // copy, a fetch held half way and a failing page, all in the same dialog.
  void extractionAndItsCache() {
    auto dialog = open();
    // The second row separates its four links by a line break, a blank and a tab, so each of these
    // splits the input and four is over the limit of three. In the third row one http link spoils
    // the whole input although the other link is fine. The last row is refused for its host name,
    // since its scheme is https.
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
    // The key holds the row, the address and a trailing number, so the body field of a row gets
    // another key when the address behind it changes.
    QCOMPARE(dialog->sourceRows().value(1).toMap().value("bodyKey").toString(),
             QStringLiteral("ai.source.1.body.https://works.example.com/b.1"));
    // The manual way must not touch the network, so the count is taken before any page has been
    // asked for.
    QVERIFY(net->web.requests().isEmpty());

    // A fetched page is cached for this account: the second extraction does not fetch.
    net->serve(QStringLiteral("works.example.com"));
    net->web.on("GET", "/w/1",
                FakeReply::text("First paragraph.\n\nSecond one.", 200, "text/html; charset=utf-8"));
    dialog->setLinks(QStringLiteral("https://works.example.com/w/1"));
    test::await(dialog->extract(false));
    // The 29 characters include the blank line between the paragraphs: 16 for "First paragraph.",
    // 2 line breaks and 11 for "Second one.".
    QCOMPARE(statusOf(*dialog), QStringLiteral("已提取完整介绍：29字 / 1张图片 / 0个视频，原文不会精简"));
    // Six extractions have run by now, four refused, one manual and one fetched, yet the version
    // is 2. Refused input does not raise it.
    QCOMPARE(dialog->sourceVersion(), 2);
    QCOMPARE(net->web.requestsTo("/w/1").size(), 1);
    test::await(dialog->extract(false));
    QCOMPARE(net->web.requestsTo("/w/1").size(), 1);
    // The account's id is part of the cache key, so another account on the same machine does not
    // get this entry.
    QVERIFY(ai->cache->json(QStringLiteral("source:v2:1024:https://works.example.com/w/1")));
    test::await(ai->cache->clear());
    test::await(dialog->extract(false));
    QCOMPARE(net->web.requestsTo("/w/1").size(), 2);

    // While pages are read the progress counts them.
    auto gate = ReplyGate::make();
    // The reply to /w/3 is held at the gate while /w/1 can be answered, which freezes the
    // extraction at one of two sources.
    FakeReply held = FakeReply::text("Third.", 200, "text/html");
    held.gate = gate;
    net->web.on("GET", "/w/3", held);
    dialog->setLinks(QStringLiteral("https://works.example.com/w/1 https://works.example.com/w/3"));
    // The step is started but not awaited. The wait for the request makes sure the dialog has come
    // as far as the second page; awaiting the step before gate->open() would never end.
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

  // With no translation wanted, the draft is put together locally: blank lines split the source
  // text into blocks, and the additional material follows as the last one.
  void plainCopyCallsNothing() {
    auto dialog = open();
    manualSource(*dialog, QStringLiteral("第一段\n\n第二段"));
    dialog->setMaterial(QStringLiteral("补充说明"));
    dialog->setNoTranslation(true);
    // The test compares with this number instead of zero, so requests made before the step cannot
    // disturb the result.
    const int before = net->service.requests().size();
    test::await(dialog->generate(false));
    QCOMPARE(statusOf(*dialog), QStringLiteral("已按原文带入，没有调用AI，也没有消耗内置次数"));
    QVERIFY(dialog->hasDraft());
    QCOMPARE(dialog->currentDraft()->draft()["blocks"].dump(),
             blocksOf({"第一段", "第二段", "补充说明"}).dump());
    QCOMPARE(dialog->draftTitle(), QStringLiteral("Original Title"));
    QCOMPARE(net->service.requests().size(), before);
    QCOMPARE(consentAsked, 0);
    // Recovery repeats a request that was sent before, and a local copy leaves none.
    QVERIFY(!dialog->canRecover());

    // A title of blanks counts as empty. It is refused before the confirmation, which importAsked
    // still being 0 proves.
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
    // The title is left out on the way to the service and put back from the source afterwards.
    // That is why the request shows an empty title and the draft below shows "Original Title".
    QCOMPARE(builtin->requests[0]["sources"][0]["title"], "");  // titles never reach the service
    QCOMPARE(dialog->currentDraft()->draft()["title"], "Original Title");
    QCOMPARE(dialog->currentDraft()->draft()["blocks"].dump(), blocksOf({"译：One.", "译：Two."}).dump());

    // Recovery sends the very same request again.
    QVERIFY(dialog->canRecover());
    // The argument true asks for recovery. The equal request_id is what lets the service see a
    // repetition instead of a new job.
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
    // This refusal has its text under "message" and not under "error", so the dialog falls back to
    // its general wording.
    builtin->nextReply = FakeReply::json(Json{{"message", "expired"}}, 401);
    test::await(dialog->generate(false));
    QCOMPARE(statusOf(*dialog), QStringLiteral("内置AI暂时不可用"));
    QVERIFY(!ai->state->verified());
    // The vault entry may go a little after the step has ended, so the check is repeated for a
    // while instead of made once.
    QTRY_VERIFY(!ai->host->vault.contains("chat.1024"));

    // A draft whose blocks do not line up with the request is refused; the sources stay.
    test::await(ai->state->enableIdentity());
    // The source has two paragraphs and the answer one block. With no sure way to match them, a
    // draft from it could put text in the wrong place.
    builtin->nextReply =
        FakeReply::json(Json{{"draft", {{"title", ""}, {"blocks", blocksOf({"only one"})}}}});
    test::await(dialog->generate(false));
    QCOMPARE(statusOf(*dialog), QStringLiteral("草稿段落对应失败，已保留原素材，请重试或恢复结果"));
    QCOMPARE(dialog->sourceMaterials().size(), 1u);
  }

  // Nine batches are too many for the built-in budget but go to the user's endpoint one by one.
  void budgetAndTheUserEndpoint() {
    auto dialog = open();
    // Nine paragraphs of 700 characters, each from its own letter, a to i. Two of them do not fit
    // into one batch, which gives nine batches, and a translation put in the wrong place would
    // differ from its original.
    QStringList paragraphs;
    for (int k = 0; k < 9; ++k) paragraphs << QString(700, QChar(u'a' + k));
    manualSource(*dialog, paragraphs.join(QStringLiteral("\n\n")));
    test::await(ai->state->enableIdentity());
    test::await(dialog->generate(false));
    QCOMPARE(statusOf(*dialog),
             QStringLiteral("详细介绍较长，内置免费预算无法完整翻译。请选择自定义AI，原文不会被截断"));
    // The budget is checked against the planned batches before anything goes out, so the built-in
    // service sees no request even though the identity is valid.
    QVERIFY(builtin->requests.isEmpty());

    useEndpoint(*dialog);
    QList<QPair<int, int>> progress;
    // The list is filled by reference from the running step. Its size is checked right after the
    // first generation, because the second one below would add to it.
    connect(dialog->transport(), &AiTransport::batchProgress, this, [&](int done, int total) {
      progress.append({done, total});
    });
    test::await(dialog->generate(false));
    QCOMPARE(statusOf(*dialog), QStringLiteral("已逐段翻译，介绍图片保留原顺序；请核对原文后导入"));
    QCOMPARE(ai->endpoint->requestsTo("/v1/chat/completions").size(), 9);
    QCOMPARE(ai->endpoint->lastRequest().header("authorization"), QByteArray("Bearer sk-test"));
    // Nine batches give ten reports, one more than the number of requests, and the last one says 9
    // of 9.
    QCOMPARE(progress.size(), 10);
    QCOMPARE(progress.last(), (QPair<int, int>{9, 9}));
    // Checking the last block against the last paragraph shows that the order survived and that no
    // text was cut.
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
    // Two paragraphs too long to share a batch make a job of two requests, so the cancel falls
    // between them.
    manualSource(*dialog, QString(700, 'a') + "\n\n" + QString(700, 'b'));
    useEndpoint(*dialog);
    auto gate = ReplyGate::make();
    // The answer is made when the request arrives and then held, so at the time of the cancel the
    // job is certain to be waiting for the network.
    ai->endpoint->on("POST", "/v1/chat/completions", [this, gate](const RecordedRequest& r) {
      FakeReply reply = builtin->chatCompletion(r);
      reply.gate = gate;
      return reply;
    });
    auto first = dialog->generate(false);
    QVERIFY(ai->endpoint->waitForRequestsTo("/v1/chat/completions", 1));
    QVERIFY(dialog->running());
    // The pointer is taken before the cancel so that the check is made on the transport that was
    // in use then. It is closed at once but still has to exist when closed() is called on it.
    AiTransport* old = dialog->transport();
    dialog->cancel();
    QVERIFY(old->closed());
    QVERIFY(!dialog->running());
    // The cancelled step has to end by itself while its answer is still held; if it waited for the
    // answer, this line would hang.
    test::await(std::move(first));
    QCOMPARE(
        statusOf(*dialog),
        QStringLiteral("已取消。本次内置生成若已开始，仍计入额度；可用“恢复上次结果”读取，不重复扣次。"));
    QVERIFY(!dialog->hasDraft());

    // The route is replaced before the gate opens, so the new step gets its answers without a
    // gate. The held answer is let go just before that step starts and so arrives in its company.
    ai->endpoint->on("POST", "/v1/chat/completions",
                     [this](const RecordedRequest& r) { return builtin->chatCompletion(r); });
    gate->open();
    test::await(dialog->generate(false));
    QVERIFY(dialog->hasDraft());
    // Three requests mean one from the cancelled job, whose second batch was never sent, and two
    // from the new one.
    QCOMPARE(ai->endpoint->requestsTo("/v1/chat/completions").size(), 3);  // the cancelled one and two more
  }

  // The logout happens while the service holds the answer. When it arrives, the dialog belongs to
  // an account that is no longer signed in.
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
    // The text of the running step is still there: the late answer is dropped without writing a
    // draft, an error or a new status.
    QCOMPARE(statusOf(*dialog), QStringLiteral("正在处理，请稍候。原标题将保持不变。"));
    // Saving for an account that is gone is reported as a failure and not passed over in silence.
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
    // The product id is taken from the link and added in brackets to the title typed by hand.
    QCOMPARE(dialog->draftTitle(), QStringLiteral("作品名 [RJ01234567]"));

    // Title replaced: the id is not added twice; the choice is confirmed first.
    auto record = test::await(dialog->importDraft());
    QVERIFY(record);
    QCOMPARE(importAsked, 1);
    QCOMPARE(record->title.value_or(QString()), QStringLiteral("作品名 [RJ01234567]"));
    // These are the choices of a fresh dialog: replace the title, append the body and leave the
    // cover alone. No categories were proposed and no proof was uploaded, so both stay unset.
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
    // The link still holds the product id, but the id must not fill a blank title, or the import
    // would go through with "[RJ01234567]" alone.
    dialog->setDraftTitle(QStringLiteral(" "));
    QVERIFY(!test::await(dialog->importDraft()));
    QCOMPARE(statusOf(*dialog), QStringLiteral("请补充投稿标题"));
  }

  // "AI 自动分类" on the built-in service: the choice, with ancestors; version subcategories only
  // with evidence in the traits; a hand choice of the kind drops the AI's choice.
  void builtinClassification() {
    // The tree has 11 and 12 as version subcategories and 13 as an ordinary one. The steps go from
    // the AI's choice to the hand choice in one dialog, and each starts from what the last one
    // left.
    auto dialog = open();
    QCOMPARE(ai->state->categories().size(), 3u);
    // Classification needs a source first. The request count of 1 after the next run shows that
    // this attempt sent nothing.
    test::await(dialog->autoClassify());
    QCOMPARE(statusOf(*dialog), QStringLiteral("请输入1至3个HTTPS作品链接，每行一个"));

    manualSource(*dialog, QStringLiteral("A cozy game."));
    dialog->chooseKind(QStringLiteral("game"));
    test::await(ai->state->enableIdentity());
    test::await(dialog->autoClassify());
    QCOMPARE(statusOf(*dialog), QStringLiteral("分类已选：游戏；导入草稿时会一并勾选"));
    // Without traits only the main category 1 is proposed, and the note gives the reason, so the
    // step counts as a success and not as a refusal.
    QCOMPARE(dialog->proposedCategories(), idsOf({1}));
    QCOMPARE(dialog->categoryNote(), QStringLiteral("资源版本尚未确认，只选择大类"));
    QVERIFY(dialog->useCategories());
    QCOMPARE(tasks->requests.size(), 1);
    QCOMPARE(tasks->requests[0]["task"], "preflight");

    // The word "汉化" in the traits is the evidence for category 11. Its parent 1 comes along, which
    // makes the picker count 2 items while the label shows one path.
    dialog->setTraits(QStringLiteral("汉化, PC"));
    test::await(dialog->autoClassify());
    QCOMPARE(dialog->proposedCategories(), idsOf({1, 11}));
    QCOMPARE(dialog->categoryLabel(), QStringLiteral("游戏 / 汉化"));
    QCOMPARE(dialog->pickerLabel(), QStringLiteral("已选 2 项 · 点击修改"));

    // Another kind by hand: the AI's choice goes and the free proposal for the kind comes.
    dialog->chooseKind(QStringLiteral("pictures"));
    QVERIFY(!dialog->chosen());
    QVERIFY(!dialog->proposedCategories().contains(11));

    // AI-made pictures: the kind is fixed and the picture-pack path proposed.
    dialog->setAiImages(true);
    QCOMPARE(dialog->kind(), QStringLiteral("pictures"));
    QCOMPARE(dialog->categoryLabel(), QStringLiteral("图片 / 图包"));
    QCOMPARE(dialog->proposedCategories(), idsOf({3, 31}));

    // The picker: a category and its subcategory show as the subcategory's path, both are kept.
    dialog->takePickedCategories(QVariantList{1, 13});
    QCOMPARE(dialog->categoryLabel(), QStringLiteral("游戏 / 角色扮演"));
    QCOMPARE(dialog->categoryNote(), QStringLiteral("已手动确认，导入时一并勾选"));
    QCOMPARE(dialog->proposedCategories(), idsOf({1, 13}));
  }

  // The classification's refusals on the user's endpoint; each keeps the previous choice.
  void classificationFailures() {
    auto dialog = open();
    manualSource(*dialog, QStringLiteral("A cozy game."));
    dialog->chooseKind(QStringLiteral("game"));
    // The hand choice is the yardstick for all rows: each failure has to leave exactly {1, 13} and
    // its label.
    dialog->takePickedCategories(QVariantList{1, 13});
    useEndpoint(*dialog);
    // The rows go from the outer shell to the meaning: no choices at all; category 31, which is in
    // the catalog but not under games; 12, a version subcategory with no traits to support it; an
    // empty list; an edit to the text, which a check must not make; a note that is not JSON; and
    // content that is not JSON at all. Each has its own message, so the user can tell what to do
    // next.
    const struct {
      FakeReply answer;
      const char* message;
    } rows[] = {
        {FakeReply::json(Json{{"choices", Json::array()}}), "模型没有返回分类结果"},
        {completion(categoryNote(Json::array({31}))), "AI返回了目录外分类，原选择已保留"},
        {completion(categoryNote(Json::array({12}))), "资源版本尚未确认，请先填写版本属性或手动选择子分类"},
        {completion(categoryNote(Json::array())), "资料不足以确定分类，请手动选择"},
        {completion(Json{{"edits", Json::array({Json{{"id", "0"}, {"text", "x"}}})},
                         {"metadata", Json::array()},
                         {"notes", Json::array()}}),
         "检查任务不允许直接改写正文"},
        {completion(
             Json{{"edits", Json::array()}, {"metadata", Json::array()}, {"notes", Json::array({"游戏"})}}),
         "AI未返回可确认的分类，请重试或手动选择"},
        {FakeReply::json(Json{{"choices", Json::array({Json{{"message", {{"content", "好的"}}}}})}}),
         "AI 未返回有效修改结果，原稿已保留"},
    };
    for (const auto& row : rows) {
      ai->endpoint->on("POST", "/v1/chat/completions", row.answer);
      test::await(dialog->autoClassify());
      QCOMPARE(statusOf(*dialog), QString::fromUtf8(row.message));
      QCOMPARE(dialog->proposedCategories(), idsOf({1, 13}));
      QCOMPARE(dialog->categoryLabel(), QStringLiteral("游戏 / 角色扮演"));
    }
    // The user's key travels as the bearer token with the editing instruction as system message.
    const Json sent = Json::parse(ai->endpoint->lastRequest().body.toStdString());
    QCOMPARE(ai->endpoint->lastRequest().header("authorization"), QByteArray("Bearer sk-test"));
    QCOMPARE(api::text(sent["messages"][0]["content"]), submission_workbench::workbenchInstruction());
    // The keys are collected in the order they were sent. The list also proves that no further
    // field goes along, such as the token limit of the connection test.
    QStringList keys;
    for (auto it = sent.begin(); it != sent.end(); ++it) keys.append(QString::fromStdString(it.key()));
    QCOMPARE(keys, (QStringList{"model", "stream", "messages"}));
    QCOMPARE(sent["stream"], false);

    // Classification insists on a key, whereas the connection test goes out without one. The
    // unchanged request count shows that the check comes before the network.
    dialog->setApiKey(QStringLiteral("  "));
    const int before = ai->endpoint->requestsTo("/v1/chat/completions").size();
    test::await(dialog->autoClassify());
    QCOMPARE(statusOf(*dialog), QStringLiteral("请填写自定义 API Key"));
    QCOMPARE(ai->endpoint->requestsTo("/v1/chat/completions").size(), before);
  }

  // The built-in route takes at most 12000 bytes of request, the user's endpoint more.
  void classificationSizeLimit() {
    // The test needs a request of exactly 12001 bytes, one over the limit, so that it fails if the
    // bound moves upwards by a single byte.
    auto dialog = open();
    dialog->chooseKind(QStringLiteral("game"));
    // Builds the request from the dialog's own rules, sources and kind, and measures its
    // serialized bytes. The empty last argument matches a dialog without traits; if the two
    // differed, the size computed here would not be the size sent.
    const auto bytesFor = [&](const QString& title) {
      return qsizetype(category_suggestion::categoryCheckRequest(*dialog->rules(), ai->state->categories(),
                                                                 "game", dialog->sourceMaterials(), title,
                                                                 QString())
                           .dump()
                           .size());
    };
    // The title is sent twice, the link once: the link's length sets the parity.
    for (const char* link : {"https://works.example.com/w/1", "https://works.example.com/w/12"}) {
      dialog->setLinks(QString::fromLatin1(link));
      test::await(dialog->extract(true));
      if ((12001 - bytesFor(QStringLiteral("x"))) % 2 == 0) break;
    }
    // Half of the gap is filled with the one-byte letter y. If the title "x" gave 401 bytes, the
    // gap would be 11600 and 5800 letters would close it.
    const QString title = QStringLiteral("x") + QString((12001 - bytesFor(QStringLiteral("x"))) / 2, u'y');
    QCOMPARE(bytesFor(title), 12001);
    dialog->setDraftTitle(title);
    test::await(ai->state->enableIdentity());
    test::await(dialog->autoClassify());
    QCOMPARE(statusOf(*dialog), QStringLiteral("本次分类资料过长，请使用自定义AI或手动选择分类"));
    QVERIFY(tasks->requests.isEmpty());

    // The same title and sources now pass, so the limit belongs to the route and not to the
    // content. The answer names only 13; its parent 1 is added, and no traits are needed because
    // 13 is not a version subcategory.
    useEndpoint(*dialog);
    ai->endpoint->on("POST", "/v1/chat/completions", completion(categoryNote(Json::array({13}))));
    test::await(dialog->autoClassify());
    QCOMPARE(dialog->proposedCategories(), idsOf({1, 13}));
  }

  // Facts from the metadata tool fill empty fields only; the first matching fact wins.
  void workFacts() {
    auto dialog = open();
    // Without a source there is nothing to hand to the metadata tool, so the opening values are
    // empty and the status gives the reason.
    QVERIFY(dialog->metadataOpening().isEmpty());
    QCOMPARE(statusOf(*dialog), QStringLiteral("请先提取作品来源"));
    manualSource(*dialog, QStringLiteral("社团：潮汐工作室"));
    QCOMPARE(dialog->metadataOpening().value("tool").toString(), QStringLiteral("metadata"));
    // The date is filled in before the facts arrive. It must win over the more exact date in the
    // third fact.
    dialog->setReleaseDate(QStringLiteral("2025"));
    // Both "社团" and "作者" can fill the author field, and the first in the list does. The status
    // still counts 3 facts, since they are kept for the import whether or not they filled a field.
    dialog->takeMetadata(QVariantList{QVariantMap{{"label", "社团"}, {"value", "潮汐工作室"}},
                                      QVariantMap{{"label", "作者"}, {"value", "另一位"}},
                                      QVariantMap{{"label", "发行日期"}, {"value", "2026-03-14"}}});
    QCOMPARE(dialog->author(), QStringLiteral("潮汐工作室"));
    QCOMPARE(dialog->releaseDate(), QStringLiteral("2025"));
    QCOMPARE(statusOf(*dialog), QStringLiteral("已确认 3 项作品资料；生成后可随正文导入"));
    QCOMPARE(dialog->factLines().first(), QStringLiteral("社团：潮汐工作室"));
  }

  // The proof goes to the site's image host only; its address is completed or refused.
  void purchaseProof() {
    // The proof depends on a draft, the tick and the body import, so the test changes these one at
    // a time and keeps the same dialog throughout.
    auto dialog = open();
    manualSource(*dialog, QStringLiteral("正文"));
    dialog->setNoTranslation(true);
    test::await(dialog->generate(false));
    QVERIFY(dialog->hasDraft());

    // A real PNG file is written because the upload reads and converts the picture; the check for
    // JPEG bytes below only means something if the input was another format.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString file = ai->dir->path() + "/proof.png";
    QVERIFY(picture.save(file));
    shared::Feedback& said = dialog->feedbackHooks();
    // The hook refers to this variable, so clearing it later is enough to play a user who closes
    // the file dialog.
    QString picked = file;
    said.pickImage = [&picked]() -> QCoro::Task<QString> { co_return QString(picked); };
    said.confirm = [](QString, QString, QString) -> QCoro::Task<bool> { co_return true; };
    // The handler reads this value when a request comes in. Each row only has to set it before the
    // upload.
    Json data;
    ai->site->on("POST", "/api/v1/upload/image", [&data](const RecordedRequest&) {
      return FakeReply::json(Json{{"code", 0}, {"data", data}});
    });

    // Not ticked: nothing happens.
    test::await(dialog->uploadProof());
    QVERIFY(ai->site->requestsTo("/api/v1/upload/image").isEmpty());

    dialog->setSelfPurchased(true);
    // Ticked but without a proof, the import is refused and not carried out silently without one.
    QVERIFY(!test::await(dialog->importDraft()));
    QCOMPARE(statusOf(*dialog), QStringLiteral("自购资源请先上传一张自购证明"));

    const QString origin = deployment::current().siteOrigin;
    // An address starting with // gets https, and one starting with / gets the site's origin; the
    // second row also shows that "link" is accepted in place of "url". Plain http and an answer
    // without an address are refused, and then the proof of the second row stays.
    const struct {
      Json answer;
      QString kept;
      const char* status;
    } rows[] = {
        {Json{{"url", "//img.example.com/p1.jpg"}}, "https://img.example.com/p1.jpg",
         "自购证明已上传官网图床，导入时会放在下载模块之前"},
        {Json{{"link", "/uploads/p2.jpg"}}, origin + "/uploads/p2.jpg",
         "自购证明已上传官网图床，导入时会放在下载模块之前"},
        {Json{{"url", "http://img.example.com/p3.jpg"}}, origin + "/uploads/p2.jpg",
         "官网没有返回有效的图片地址，请重新上传"},
        {Json::object(), origin + "/uploads/p2.jpg", "官网没有返回有效的图片地址，请重新上传"},
    };
    for (const auto& row : rows) {
      data = row.answer;
      test::await(dialog->uploadProof());
      QCOMPARE(statusOf(*dialog), QString::fromUtf8(row.status));
      QCOMPARE(dialog->proofUrl(), row.kept);
      QVERIFY(!dialog->uploading());
    }
    const RecordedRequest sent = ai->site->lastRequest();
    QVERIFY(sent.body.contains("name=\"image\""));
    QVERIFY(sent.body.contains("\xff\xd8"));  // a JPEG, whatever was picked

    // No file picked: nothing changes.
    picked.clear();
    test::await(dialog->uploadProof());
    QCOMPARE(dialog->proofUrl(), origin + "/uploads/p2.jpg");

    // The preview shows the proof; the import carries its address, not the block.
    QVERIFY(dialog->previewBody().contains(QStringLiteral("data-lyrano-purchase-proof")));
    // The proof is placed in the body, so leaving the body out would lose it. The import is
    // refused instead.
    dialog->setImportBody(false);
    QVERIFY(!test::await(dialog->importDraft()));
    QCOMPARE(statusOf(*dialog), QStringLiteral("自购证明需随正文导入，请勾选“导入正文”"));
    dialog->setImportBody(true);
    // Proof and body travel apart. The block is made only when the editor applies the record, as
    // editorApplication checks.
    auto record = test::await(dialog->importDraft());
    QVERIFY(record);
    QCOMPARE(record->proofUrl.value_or(QString()), origin + "/uploads/p2.jpg");
    QVERIFY(!record->draft.body().contains(QStringLiteral("data-lyrano-purchase-proof")));

    // Unticked: the address stays, but neither the preview nor the import has it.
    dialog->setSelfPurchased(false);
    QVERIFY(!dialog->previewBody().contains(QStringLiteral("data-lyrano-purchase-proof")));
    record = test::await(dialog->importDraft());
    QVERIFY(record && !record->proofUrl);
    QCOMPARE(dialog->proofUrl(), origin + "/uploads/p2.jpg");

    // A new extraction drops it.
    test::await(dialog->extract(true));
    // The proof belongs to the work it was uploaded for, so new sources must not inherit it, even
    // if the links are the same.
    QCOMPARE(dialog->proofUrl(), QString());
  }

  // The title format, the rule report and the categories of the import.
  void previewTools() {
    auto dialog = open();
    dialog->setLinks(QStringLiteral("https://www.dlsite.com/maniax/work/=/product_id/RJ01234567.html"));
    test::await(dialog->extract(true));
    dialog->setSourceTitle(0, QStringLiteral("作品名"));
    dialog->setSourceText(0, QStringLiteral("介绍"));
    dialog->setNoTranslation(true);
    QCOMPARE(dialog->guideReport(), QString());  // no draft yet
    test::await(dialog->generate(false));
    dialog->chooseKind(QStringLiteral("game"));
    dialog->setTraits(QStringLiteral("汉化"));
    dialog->setAuthor(QStringLiteral("潮汐工作室"));
    dialog->applyTitleFormat();
    // The expected title comes from the same rules with the values typed above. This checks that
    // the dialog passes on the right fields without fixing the site's format here; the next line
    // makes sure the traits really show.
    QCOMPARE(dialog->draftTitle(),
             dialog->rules()->title(QStringLiteral("game"), QStringLiteral("作品名 [RJ01234567]"), false,
                                    QStringLiteral("汉化"), QStringLiteral("潮汐工作室"), QString()));
    QVERIFY(dialog->draftTitle().contains(QStringLiteral("[汉化]")));
    QVERIFY(dialog->guideReport().startsWith(QStringLiteral("官网规范辅助检查 · 核对于 ")));

    // Ticking "使用已确认分类" with nothing proposed runs the classification instead.
    dialog->setUseCategories(false);
    // An empty pick clears the proposal, which is the only state in which the tick starts a
    // classification.
    dialog->takePickedCategories(QVariantList{});
    QVERIFY(dialog->proposedCategories().isEmpty());
    dialog->setUseCategories(true);
    QVERIFY(!dialog->useCategories());
    // The setter starts the step itself and returns nothing to await, so the test waits for the
    // dialog to come to rest before it picks categories by hand.
    QTRY_VERIFY(!dialog->running());
    dialog->takePickedCategories(QVariantList{1, 11});
    dialog->setUseCategories(true);
    auto record = test::await(dialog->importDraft());
    QVERIFY(record && record->categories);
    QCOMPARE(*record->categories, idsOf({1, 11}));
    QCOMPARE(record->guideKind, QStringLiteral("game"));
  }

  // The hub over the editor's body: the workbench opens with the editor's selection, a change goes
  // straight back as the whole body; an unchanged input keeps the same workbench.
  void hubOverTheEditorBody() {
    AiAssistantHubState hub;
    hub.setAppState(ai->state.get());
    test::await(hub.dialog()->load());
    AiAssistantHubState::EditorValues editor;
    editor.title = QStringLiteral("标题");
    editor.body = QStringLiteral("<p>正文,一段</p>");
    editor.kind = QStringLiteral("game");
    // Given out of order on purpose; the workbench has to receive them as 1, 13.
    editor.categories = {13, 1};
    // Counted in the body string, 3 to 5 covers "正文": the opening tag takes positions 0 to 2.
    editor.snapshot = EditorSnapshot{editor.body, 3, 5, true};
    hub.open(editor);

    test::await(hub.selectSection(1));
    QCOMPARE(hub.section(), 1);
    QCOMPARE(hub.workbenchCount(), 1);
    const QVariantMap opening = hub.workbenchOpening();
    QCOMPARE(opening.value("body").toString(), editor.body);
    QCOMPARE(opening.value("categories").toList(), (QVariantList{1, 13}));
    QCOMPARE(opening.value("snapshot").toMap().value("end").toInt(), 5);
    // Leaving and coming back with nothing changed must not build a second workbench, or what the
    // user had done in the first would be gone.
    test::await(hub.selectSection(0));
    test::await(hub.selectSection(1));
    QCOMPARE(hub.workbenchCount(), 1);

    // The spy has to be there before takeChange(), which emits finished during the call.
    QSignalSpy finished(&hub, &AiAssistantHubState::finished);
    hub.takeChange(QVariantMap{{"organizedHtml", "<p>正文，一段</p>"}});
    QCOMPARE(finished.size(), 1);
    QVERIFY(finished.first().first().toBool());
    auto record = hub.result();
    // A change from the workbench already contains the whole text. Appending it would double the
    // body, and the editor's title was not part of the work.
    QVERIFY(record && record->wholeBody && record->importBody && !record->replaceTitle &&
            !record->appendBody);
    QCOMPARE(record->draft.body(), QStringLiteral("<p>正文，一段</p>"));
    QCOMPARE(record->guideKind, QStringLiteral("game"));
    QVERIFY(!hub.dialog()->current());
  }

  // With a draft the workbench works on it and its change comes back to the preview; a switch
  // during a step is refused.
  void hubOverTheDraft() {
    AiAssistantHubState hub;
    hub.setAppState(ai->state.get());
    QStringList said;
    // The hub's refusals come as messages and not as the dialog's status, so they are collected
    // here.
    hub.feedbackHooks().message = [&said](QString text) { said.append(text); };
    AiAssistantDialogState& dialog = *hub.dialog();
    // The hub makes its own dialog, so open() cannot be used. The factory is set before load() and
    // before any step asks for a transport.
    dialog.setTransportFactory([this](QObject* parent) {
      AiTransport* t = net->transport().release();
      t->setParent(parent);
      return t;
    });
    test::await(dialog.load());
    hub.open(AiAssistantHubState::EditorValues{});
    manualSource(dialog, QString(700, 'a'));
    useEndpoint(dialog);
    auto gate = ReplyGate::make();
    ai->endpoint->on("POST", "/v1/chat/completions", [this, gate](const RecordedRequest& r) {
      FakeReply reply = builtin->chatCompletion(r);
      reply.gate = gate;
      return reply;
    });
    auto generating = dialog.generate(false);
    QVERIFY(ai->endpoint->waitForRequestsTo("/v1/chat/completions", 1));
    // The gate still holds the answer, so the step is certain to be running. The switch is refused
    // with a message, and section 0 stays.
    test::await(hub.selectSection(1));
    QCOMPARE(said, QStringList{QStringLiteral("请等待当前任务完成或取消后，再切换功能")});
    QCOMPARE(hub.section(), 0);
    gate->open();
    test::await(std::move(generating));
    QVERIFY(dialog.hasDraft());

    test::await(hub.selectSection(1));
    QCOMPARE(hub.section(), 1);
    QVERIFY(hub.workbenchOpening().value("fromDraft").toBool());
    // The editor's selection points into the editor's body and would mean nothing in the draft's.
    QVERIFY(!hub.workbenchOpening().contains("snapshot"));
    QCOMPARE(hub.workbenchOpening().value("body").toString(), dialog.organizedBody());
    // Unlike in the editor's case the hub does not finish: it goes back to section 0 with the
    // changed draft, and the import is still a step of its own.
    hub.takeChange(QVariantMap{{"organizedHtml", "<p>改过的正文</p>"}});
    QCOMPARE(hub.section(), 0);
    QCOMPARE(dialog.organizedBody(), QStringLiteral("<p>改过的正文</p>"));
    QCOMPARE(statusOf(dialog), QStringLiteral("修改已带回草稿预览，确认后再导入正文"));

    // A changed draft gives a new workbench; a result for the old body is refused.
    test::await(hub.selectSection(1));
    QCOMPARE(hub.workbenchCount(), 2);
    // The draft is changed behind the open workbench. Its result is based on the older body and
    // would overwrite the newer one, so the hub refuses it.
    dialog.takeOrganizedBody(QStringLiteral("<p>又变了</p>"), QString());
    hub.takeChange(QVariantMap{{"organizedHtml", "<p>旧的</p>"}});
    QCOMPARE(said.last(), QStringLiteral("草稿已变化，请重新打开编辑与检查"));
    QCOMPARE(dialog.organizedBody(), QStringLiteral("<p>又变了</p>"));
    dialog.setReplaceTitle(false);  // only appending: no question
    auto record = test::await(dialog.importDraft());
    QVERIFY(record);
    QCOMPARE(record->draft.body(), QStringLiteral("<p>又变了</p>"));
  }

  // What the editor makes of the records the assistant returns.
  void editorApplication() {
    // The record is filled by position, so a new or moved field in AiImport shifts the values
    // here. "whole" is used twice: a record for the whole body also gives up replacing the title.
    const auto made = [](Json map, bool whole, bool append, std::optional<QString> proof = std::nullopt) {
      AiImport record{AiDraft::local(std::move(map)),
                      !whole,
                      true,
                      false,
                      append,
                      std::nullopt,
                      "game",
                      false,
                      whole,
                      std::nullopt,
                      std::move(proof)};
      return record;
    };
    const Json draft{
        {"title", "草稿标题"}, {"organized_html", "<p>新</p>"}, {"source_materials", Json::array()}};

    auto applied = editor_assistant::apply(made(draft, true, false), QStringLiteral("<p>旧</p>"), Json());
    QCOMPARE(applied.body.value_or(QString()), QStringLiteral("<p>新</p>"));
    QVERIFY(!applied.title && !applied.guide);
    // The body in the editor already equals the new one. No body is returned, which spares the
    // editor a change that changes nothing.
    applied = editor_assistant::apply(made(draft, true, false), QStringLiteral("<p>新</p>"), Json());
    QVERIFY(!applied.body);

    // Appending keeps the old text in front, and the proof's address becomes its block at this
    // point. Title, guide and kind come along, unlike with the whole body.
    applied = editor_assistant::apply(made(draft, false, true, "https://img.example.com/p.jpg"),
                                      QStringLiteral("<p>旧</p>"), Json());
    QVERIFY(applied.body->startsWith(QStringLiteral("<p>旧</p>")));
    QVERIFY(applied.body->contains(QStringLiteral("data-lyrano-purchase-proof")));
    QCOMPARE(applied.title.value_or(QString()), QStringLiteral("草稿标题"));
    QVERIFY(applied.guide);
    QCOMPARE(applied.kind, QStringLiteral("game"));

    // The old text has 999999 characters and "<p>新</p>" adds at least 8, which is over the
    // capacity. The refusal covers everything: the title is not applied either, so the editor is
    // never left half changed.
    applied = editor_assistant::apply(made(draft, false, true), QString(999999, u'x'), Json());
    QCOMPARE(applied.refusal, QStringLiteral("导入后超出编辑器容量，现有内容未修改"));
    QVERIFY(!applied.body && !applied.title);
  }
};

// Qt Test runs the private slots in the order they are declared, with initTestCase() once at the
// start and init() and cleanup() around each test. The .moc file has to be included because the
// Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(AiAssistantTest)
#include "tst_ai_assistant.moc"
