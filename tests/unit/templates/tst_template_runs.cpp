// The templates page's learning and refinement runs, its AI settings and its memories, headless
// against a real store, a signed-in state, the service's built-in AI and a user's own endpoint
// on loopback: consent, a 401 expiring the identity, an account switch while the AI answers, and
// every refusal that must leave the template as it was.
#include <QtTest>

#include "ai_fixture.h"
#include "core/state/app_state.h"
#include "core/templates/dynamic_task.h"
#include "core/templates/template_learning.h"
#include "fake_ai_service.h"
#include "pages/templates/memory_tab_state.h"
#include "pages/templates/template_ai_settings.h"
#include "pages/templates/template_editor_state.h"
#include "pages/templates/template_runs.h"
#include "templates_helper.h"
#include "templates_page_double.h"
#include "test_await.h"

using namespace dynamic_templates;
using tpl::j;

namespace {

// The store, the page and the vault key "ai.1024" in settingsDialog share this account number, so
// a change here needs the same change there.
constexpr qint64 me = 1024;

// A valid proposal for the game starter.
Json proposal() {
  // The proposal carries no id and no version. Both have to come from the template being refined,
  // which is why the tests below look for the new name under starter.game at version 2.
  return j(
      "{'name':'游戏分享 · 完善','kind':'game','required':['title','source','download'],"
      "'sections':['description','download'],'proof_when_purchased':false,"
      "'title_format':'{title}','notes':'按范例整理。'}");
}

// The result points into the list it was given, or is null when no template has the id. The two
// helpers in the class use it within one expression, so a temporary list is still alive when
// version() is read or the template is copied.
const DynamicTemplate* findIn(const QList<DynamicTemplate>& list, const QString& id) {
  for (const DynamicTemplate& t : list)
    if (t.id() == id) return &t;
  return nullptr;
}

}  // namespace

class TemplateRunsTest : public QObject {
  Q_OBJECT
  std::unique_ptr<AiFixture> ai;
  // Declared after the fixture because it holds the fixture's state: members are destroyed in
  // reverse order, so the page goes first, as in cleanup().
  std::unique_ptr<TemplatesPageDouble> page;
  // The editor: what it was opened on, and whether it saves.
  QStringList editorHeadings;
  QList<Json> editorMaps;
  // Set to false, this makes the editor end as if the user had cancelled it.
  bool editorSaves = true;
  bool busyInEditor = false;

  int gameVersion() { return findIn(page->store()->templates(), "starter.game")->version(); }
  DynamicTemplate game() { return *findIn(page->store()->templates(), "starter.game"); }

 private slots:
  // Qt Test runs init() and cleanup() around each test function, so every test starts with a new
  // store whose starter.game is at version 1.
  void init() {
    ai = std::make_unique<AiFixture>();

    page = std::make_unique<TemplatesPageDouble>(test::await(DynamicTemplateStore::open(me, ai->dir->path())),
                                                 ai->state.get(), me);
    editorHeadings.clear();
    editorMaps.clear();
    editorSaves = true;
    // Stands in for showing a dialog. The form arrives as a QObject in the "form" property, and
    // any dialog other than the template editor gets false, the same answer as a cancel.
    page->onDialog = [this](QString file, QVariantMap properties) -> QCoro::Task<bool> {
      auto* form = qobject_cast<TemplateEditorState*>(properties.value("form").value<QObject*>());
      if (file != QStringLiteral("TemplateEditorDialog.qml") || !form) co_return false;
      // The busy flag is sampled here, while the editor counts as open; after the step has ended
      // it would be too late to see it.
      busyInEditor = page->busy();
      editorHeadings.append(form->heading());
      // The order of the chain matters: with editorSaves off the form is never accepted, and the
      // result is recorded only after accept() has succeeded. The comma expression turns the
      // append into true.
      co_return editorSaves && form->accept() && (editorMaps.append(form->result()->json()), true);
    };
  }

  // The page is dropped before the fixture whose state it points to.
  void cleanup() {
    page.reset();
    ai.reset();
  }

  void learningFromPastedTextOrALink() {
    // Both fields blank: the dialog stays open.
    LearnTemplateForm blank;
    // Blanks and a line break count as empty, so a form holding nothing else is not accepted.
    blank.set(QStringLiteral("  "), QStringLiteral("\n"));
    QVERIFY(!blank.accept());

    // Pasted text wins: the link is not fetched, it becomes the reference address.
    int fetched = 0;
    // The replacement fetch only counts its calls. Zero calls after the run proves that the link
    // was not read.
    page->fetch = [&](QString) -> QCoro::Task<Json> {
      ++fetched;
      co_return Json::object();
    };
    // The handler from init() is kept so that the one below can answer the learning form itself
    // and pass the editor on.
    const auto learnDialog = page->onDialog;
    page->onDialog = [&](QString file, QVariantMap properties) -> QCoro::Task<bool> {
      if (auto* form = qobject_cast<LearnTemplateForm*>(properties.value("form").value<QObject*>())) {
        form->set(QStringLiteral(" https://example.com/rules "),
                  QStringLiteral("音声作品投稿\n\n下载链接必须有效\n提取码必须填写"));
        co_return true;
      }
      auto other = learnDialog(file, properties);
      co_return co_await std::move(other);
    };
    const int before = int(page->store()->templates().size());
    test::await(templates_page::learn(page.get()));
    QCOMPARE(fetched, 0);
    QCOMPARE(editorHeadings, QStringList{QStringLiteral("创建动态模板")});
    QVERIFY(busyInEditor);  // the step holds the busy flag while the editor is open
    QVERIFY(!page->busy());
    QCOMPARE(int(page->store()->templates().size()), before + 1);
    // The list is newest first, so the template just learned is at its head.
    const DynamicTemplate learned = page->store()->templates().first();
    // The pasted text names no template, so a standard name is used. It speaks of 音声 and 提取码, and
    // the result must be of kind asmr and require "code".
    QCOMPARE(learned.name(), QStringLiteral("粘贴资料 · 模板"));
    QCOMPARE(learned.kind(), QStringLiteral("asmr"));
    QVERIFY(learned.required().contains(QStringLiteral("code")));
    QCOMPARE(api::text(learned.json()["source_url"]), QStringLiteral("https://example.com/rules"));
    QCOMPARE(api::text(learned.json()["origin"]), QStringLiteral("learned"));

    // Each line becomes a block, blank ones included: "a", "" and "b" give three, the middle one
    // with empty text.
    const Json source = templates_page::pastedSource("", "a\n\nb");
    QCOMPARE(source["blocks"].size(), size_t(3));
    QCOMPARE(api::text(source["blocks"][1]["text"]), QString());

    // A link that cannot be read fails the step with the fetch's message; no editor opens.
    page->fetch = {};
    page->onDialog = [&](QString file, QVariantMap properties) -> QCoro::Task<bool> {
      if (auto* form = qobject_cast<LearnTemplateForm*>(properties.value("form").value<QObject*>())) {
        form->set(QStringLiteral("https://example.com/gone"), QString());
        co_return true;
      }
      auto other = learnDialog(file, properties);
      co_return co_await std::move(other);
    };
    // With a task selected the failure has a chat to go to, so both the banner and the last chat
    // line can be checked.
    Json task = tpl::gameTask();
    page->store()->saveTask(task);
    page->selectTask(task);
    test::await(templates_page::learn(page.get()));
    QCOMPARE(page->banner, QStringLiteral("网页无法读取"));
    QCOMPARE(page->chat().last(), QStringLiteral("本步未完成：网页无法读取。已保留现有资料，可重试。"));
    // The one heading is from the first run; the failed run added none.
    QCOMPARE(editorHeadings.size(), 1);
  }

  void refinementOverTheUsersEndpoint() {
    ai->useEndpoint();
    // The answer is wrapped in a Markdown code fence, as chat models often do. The run has to find
    // the JSON object inside it.
    ai->endpoint->on(
        "POST", "/v1/chat/completions",
        fake_ai::chatCompletion("```json\n" + QString::fromStdString(proposal().dump()) + "\n```"));
    test::await(templates_page::refineTemplate(page.get(), game()));
    QCOMPARE(page->banner, QString());
    QCOMPARE(editorHeadings, QStringList{QStringLiteral("编辑模板 · 保存为新版本")});
    QCOMPARE(gameVersion(), 2);
    QCOMPARE(game().name(), QStringLiteral("游戏分享 · 完善"));
    QCOMPARE(game().sections(), (QStringList{"description", "download"}));
    // The user's key goes to the user's endpoint, and the built-in service receives no task at
    // all.
    QCOMPARE(ai->endpoint->lastRequest().header("authorization"), QByteArray("Bearer sk-test"));
    QVERIFY(ai->service->requestsTo("/ai/v3/task").isEmpty());

    // Cancelled in the editor: no new version.
    editorSaves = false;
    test::await(templates_page::refineTemplate(page.get(), game()));
    QCOMPARE(gameVersion(), 2);

    // An answer that is not a template object: the banner, the template unchanged.
    editorSaves = true;
    // Prose followed by an empty object holds valid JSON but no template, so it must be refused
    // before the editor opens.
    ai->endpoint->on("POST", "/v1/chat/completions", fake_ai::chatCompletion("好的，这是模板：{}"));
    test::await(templates_page::refineTemplate(page.get(), game()));
    QCOMPARE(page->banner, QStringLiteral("AI 没有返回有效的模板对象，原模板已保留"));
    QCOMPARE(gameVersion(), 2);

    // "custom" on without a model: refused before anything is sent.
    ai->useEndpoint("");
    // Cleared so that the empty list below speaks for this run alone and not for the three before
    // it.
    ai->endpoint->clearRequests();
    test::await(templates_page::refineTemplate(page.get(), game()));
    QCOMPARE(page->banner, QStringLiteral("请先配置自定义 AI"));
    QVERIFY(ai->endpoint->requests().isEmpty());
  }

  void refinementOverTheBuiltInService() {
    // The service is ready to answer before consent is asked, so the empty request list after the
    // refusal is due to the refusal and not to a missing reply.
    ai->service->on("POST", "/ai/v3/task", fake_ai::serviceTask(proposal()));
    // No identity yet: the consent comes first; refusing sends nothing.
    page->answer = [](QString) { return false; };
    test::await(templates_page::refineTemplate(page.get(), game()));
    QCOMPARE(page->asked, QStringList{QStringLiteral("认证并使用内置 AI？")});
    QCOMPARE(page->banner, QStringLiteral("已取消"));
    QVERIFY(!ai->state->verified());
    QVERIFY(ai->service->requestsTo("/ai/v3/task").isEmpty());

    page->answer = [](QString) { return true; };
    test::await(templates_page::refineTemplate(page.get(), game()));
    QCOMPARE(page->banner, QString());
    QVERIFY(ai->state->verified());
    QCOMPARE(gameVersion(), 2);
    const RecordedRequest sent = ai->service->requestsTo("/ai/v3/task").last();
    // The token is read from the state after the run, since the identity was obtained during it.
    QCOMPARE(sent.header("authorization"), QByteArray("Bearer ") + ai->state->token().toUtf8());
    QCOMPARE(api::text(sent.json()["task"]), QStringLiteral("template_refine"));

    // The service no longer knows the identity: it expires, and the next run asks again.
    ai->service->on("POST", "/ai/v3/task", FakeReply::json(j("{'error':'认证已过期'}"), 401));
    test::await(templates_page::refineTemplate(page.get(), game()));
    QVERIFY(!page->banner.isEmpty());
    QVERIFY(!ai->state->verified());
    QCOMPARE(gameVersion(), 2);
    // Emptied so that the comparison below sees just the question asked by the next run.
    page->asked.clear();
    ai->service->on("POST", "/ai/v3/task", fake_ai::serviceTask(proposal()));
    test::await(templates_page::refineTemplate(page.get(), game()));
    QCOMPARE(page->asked, QStringList{QStringLiteral("认证并使用内置 AI？")});
    QCOMPARE(gameVersion(), 3);
  }

  // Holds the AI's answer at a gate, signs out while the request is under way, then lets the
  // answer through. The late answer must not reach the editor or the store.
  void accountSwitchWhileTheAiAnswers() {
    ai->useEndpoint();
    FakeReply held = fake_ai::chatCompletion(QString::fromStdString(proposal().dump()));
    held.gate = ReplyGate::make();
    ai->endpoint->on("POST", "/v1/chat/completions", held);
    // This call hands its failure to the caller as an ApiFailure, where refineTemplate shows it in
    // the banner, so the code 409 can be checked too.
    auto running = templates_page::runTemplateRefine(page.get(), game());
    // Waits until the request has arrived. Signing out sooner could end the run before anything
    // was sent, and the switch during the answer would go untested.
    QTRY_COMPARE(ai->endpoint->requests().size(), 1);
    test::await(ai->state->logout());
    held.gate->open();
    QString failure;
    try {
      test::await(std::move(running));
    } catch (const ApiFailure& error) {
      failure = QString::number(error.code()) + u' ' + error.message();
    }
    QCOMPARE(failure, QStringLiteral("409 账号已切换"));
    QVERIFY(editorHeadings.isEmpty());
    QCOMPARE(gameVersion(), 1);
  }

  void settingsDialog() {
    // The saved settings start out complete, so each refusal below comes from the one field just
    // edited.
    ai->host->vault.insert(
        "ai.1024",
        QString::fromStdString(
            j("{'custom':true,'address':'https://a.example.com/v1','model':'m','key':'k'}").dump()));
    // The edits are applied in turn to one form and accumulate; accept() is tried after each, and
    // its failure text is kept when it refuses. The last accept() decides whether the dialog
    // saves.
    QList<std::function<void(TemplateAiSettingsForm&)>> edits;
    QStringList failures;
    page->onDialog = [&](QString, QVariantMap properties) -> QCoro::Task<bool> {
      auto* form = qobject_cast<TemplateAiSettingsForm*>(properties.value("form").value<QObject*>());
      for (const auto& edit : edits) {
        edit(*form);
        if (!form->accept()) failures.append(form->failure());
      }
      co_return form->accept();
    };
    const auto set = [](const char* name, const QVariant& value) {
      return [=](TemplateAiSettingsForm& form) { form.setProperty(name, value); };
    };
    // The first three addresses fail for a query, plain HTTP and an account. The fourth passes,
    // the blank key fails, and " sk-new " passes. With "custom" off even an empty model is
    // accepted, so there are four failures in all.
    edits = {set("address", "https://a.example.com/v1?x=1"),
             set("address", "http://a.example.com/v1"),
             set("address", "https://u:p@a.example.com/v1"),
             set("address", " https://b.example.com/v1 "),
             set("key", " "),
             set("key", " sk-new "),
             set("custom", false),
             set("model", "")};
    test::await(templates_page::settings(page.get()));
    const QString refused = QStringLiteral("API地址须为不含账号、查询参数的HTTPS地址");
    QCOMPARE(failures, (QStringList{refused, refused, refused, QStringLiteral("请填写模型和 API Key")}));
    // Saved with the switch off: the fields entered are kept, trimmed, in their order.
    QCOMPARE(ai->host->vault.value("ai.1024").toStdString(),
             j("{'custom':false,'address':'https://b.example.com/v1','model':'','key':'sk-new'}").dump());

    // Refused or cancelled: nothing written.
    edits = {set("custom", true)};
    test::await(templates_page::settings(page.get()));
    QVERIFY(ai->host->vault.value("ai.1024").startsWith(QStringLiteral("{\"custom\":false,")));
  }

  void memories() {
    DynamicTemplateStore& store = *page->store();
    Json task = tpl::gameTask();
    task["fields"]["title"] = "灯港";
    store.saveTask(task);
    const QString taskId = api::text(task["id"]);
    store.putMemory(QStringLiteral("submission.") + taskId, QStringLiteral("灯港 游戏分享 已提交"),
                    QStringLiteral("submission"), QStringLiteral("灯港"), taskId);
    // This memory names a task that was never saved, so it can be found by search but has nothing
    // to open.
    store.putMemory(QStringLiteral("submission.gone"), QStringLiteral("灯港 旧作"),
                    QStringLiteral("submission"), QStringLiteral("灯港旧作"), QStringLiteral("gone"));
    MemoryTabState memory;
    memory.setPage(page.get());
    memory.submit(QStringLiteral("灯港"));
    QCOMPARE(memory.results()->count(), 2);

    // A memory of a task that no longer exists does nothing.
    memory.open(QStringLiteral("submission.gone"));
    QVERIFY(!page->task());
    // Put on the memory tab first, so that the move to the chat can only come from open().
    page->tab = TemplatesPage::Memory;
    memory.open(QStringLiteral("submission.") + taskId);
    QCOMPARE(page->openTaskId(), taskId);
    QCOMPARE(page->tab, TemplatesPage::Chat);

    // A template's memory starts a new task from it.
    memory.submit(QStringLiteral("音声分享"));
    QVERIFY(memory.results()->count() >= 1);
    const QString first = api::text(memory.results()->records()[0]["id"]);
    QCOMPARE(first, QStringLiteral("template.starter.asmr"));
    page->tab = TemplatesPage::Memory;
    memory.open(first);
    QCOMPARE(page->openTemplateId(), QStringLiteral("starter.asmr"));
    QCOMPARE(page->tab, TemplatesPage::Chat);

    // Deleting a memory keeps its task and refreshes with the query's text.
    memory.submit(QStringLiteral("灯港"));
    page->answer = [](QString) { return true; };
    test::await(memory.deleteMemory(QStringLiteral("submission.") + taskId));
    QCOMPARE(page->asked.last(), QStringLiteral("删除记忆？"));
    // Two memories matched before; the one left is submission.gone, found again by the same query.
    QCOMPARE(memory.results()->count(), 1);
    QVERIFY(store.task(taskId));
  }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TemplateRunsTest)
#include "tst_template_runs.moc"
