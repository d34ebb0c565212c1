// The templates page's list and template editor over a real SQLite file: the rows as shown
// (highlight, titles, status labels), creating, copying and editing templates through the editor
// state, its validation keeping the dialog open, deleting templates and tasks, and the export.
#include <QtTest>

#include "core/net/api.h"
#include "core/templates/dynamic_task.h"
#include "core/templates/template_store.h"
#include "pages/templates/template_editor_state.h"
#include "pages/templates/template_list_state.h"
#include "templates_helper.h"
#include "templates_page_double.h"
#include "test_await.h"

using namespace dynamic_templates;

namespace {

// The dialog's properties carry the form as a QObject pointer. The cast gives null if the entry is
// absent or of another type.
TemplateEditorState* formOf(const QVariantMap& properties) {
  return qobject_cast<TemplateEditorState*>(properties.value("form").value<QObject*>());
}

// Name and version in one string, such as "音声分享 · 副本 v1", so that one lookup checks both.
QStringList names(const QList<DynamicTemplate>& templates) {
  QStringList list;
  for (const auto& t : templates) list.append(t.name() + QStringLiteral(" v") + QString::number(t.version()));
  return list;
}

}  // namespace

// Every test gets a fresh database file, a page double that owns the store, and a list state
// attached to that page. Dialogs never show: the page double hands the form to inEditor, whose
// return value stands for the user's saving or cancelling. Questions, messages and the selected
// task are read back from the double.
class TemplateListTest : public QObject {
  Q_OBJECT
  std::unique_ptr<QTemporaryDir> dir;
  // The list state is given a plain pointer to this page, so the page must outlive it.
  std::unique_ptr<TemplatesPageDouble> page;
  std::unique_ptr<TemplateListState> list;
  // What the editor dialog does when it opens; false cancels it.
  std::function<bool(TemplateEditorState&)> inEditor;
  // The heading of each editor dialog in the order they opened, which tells creating from editing.
  QStringList headings;

  // The store the page itself uses, so what a test writes here is what the list reads.
  DynamicTemplateStore& store() { return *page->store(); }

 private slots:
  void init() {
    dir = std::make_unique<QTemporaryDir>();
    page = std::make_unique<TemplatesPageDouble>(tpl::fileStore(*dir));
    headings.clear();
    // Records the heading before the form is handled, so a cancelled dialog is counted too. With
    // no inEditor set the dialog counts as cancelled.
    page->onDialog = [this](QString, QVariantMap properties) -> QCoro::Task<bool> {
      TemplateEditorState* form = formOf(properties);
      headings.append(form->heading());
      co_return inEditor&& inEditor(*form);
    };
    list = std::make_unique<TemplateListState>();
    list->setPage(page.get());
  }
  // The list goes before the page it points to, and the page with its open store goes before the
  // next init replaces the directory holding the file.
  void cleanup() {
    list.reset();
    page.reset();
  }

  void rowsShowWhatTheStoreHolds() {
    // The open task uses version 1 of the game starter; the starter's newest version is still
    // the highlighted one.
    Json game = store().templates().last().json();
    // The last template is only a starting value; the loop replaces it with the game starter,
    // wherever that stands in the list.
    for (const DynamicTemplate& t : store().templates())
      if (t.id() == "starter.game") game = t.json();
    Json task = newDynamicTask(DynamicTemplate(game));
    store().saveTask(task);
    // Saved after the task was made, so the task keeps its copy of version 1 while the store moves
    // on.
    store().saveTemplate(game);  // version 2
    page->selectTask(task);
    Json named = tpl::gameTask();
    named["fields"]["title"] = "星之旅";
    named["status"] = "website_draft";
    store().saveTask(named);
    Json odd = tpl::gameTask();
    odd["status"] = "archived";
    store().saveTask(odd);
    // The store was written to directly, behind the list's back, so the rows must be read again.
    list->refresh();

    const Json templates = list->templates()->records();
    // The template saved last comes first, which puts the starter at the top after its second
    // version.
    QCOMPARE(api::text(templates[0]["id"]), QStringLiteral("starter.game"));
    QCOMPARE(api::text(templates[0]["line"]), QStringLiteral("游戏 · v2"));
    QCOMPARE(api::text(templates[0]["icon"]), QStringLiteral("sports_esports"));
    QCOMPARE(templates[0]["chosen"], true);
    for (size_t i = 1; i < templates.size(); ++i) QCOMPARE(templates[i]["chosen"], false);

    // Tasks also run from the latest save to the earliest: odd, named, then the open task that was
    // saved first.
    const Json tasks = list->tasks()->records();
    QCOMPARE(tasks.size(), size_t(3));
    QCOMPARE(api::text(tasks[0]["title"]), QStringLiteral("未命名投稿"));
    // A status without a label is shown as it is stored, where website_draft below gets its
    // Chinese wording.
    QCOMPARE(api::text(tasks[0]["line"]), QStringLiteral("游戏分享 · archived"));
    QCOMPARE(api::text(tasks[1]["title"]), QStringLiteral("星之旅"));
    QCOMPARE(api::text(tasks[1]["line"]), QStringLiteral("游戏分享 · 官网草稿"));
    QCOMPARE(tasks[1]["open"], false);
    QCOMPARE(tasks[2]["open"], true);
    QCOMPARE(api::text(tasks[2]["line"]), QStringLiteral("游戏分享 · 待补资料"));
  }

  void plusOpensTheGeneralStarterAndSavesANewTemplate() {
    const int before = int(store().templates().size());
    QString name, kind, format, source;
    QStringList order;
    // The first pass only reads what the form starts with. The values are copied out, as the
    // comparisons run after the dialog has closed.
    inEditor = [&](TemplateEditorState& form) {
      name = form.property("name").toString();
      kind = form.kind();
      format = form.property("titleFormat").toString();
      source = form.sourceLine();
      order = form.sectionOrder();
      return false;  // cancelled: nothing is saved
    };
    test::await(templates_page::editTemplate(page.get()));
    QCOMPARE(headings, QStringList{QStringLiteral("创建动态模板")});
    QCOMPARE(name, QStringLiteral("我的模板"));
    QCOMPARE(kind, QStringLiteral("other"));
    QCOMPARE(format, QStringLiteral("{title}{rj}"));
    QVERIFY(source.startsWith(QStringLiteral("参考来源：https://")));
    QCOMPARE(order, keysOf(dynamicSectionLabels()));
    QCOMPARE(int(store().templates().size()), before);

    // The second pass edits the form as a user would and saves it. The spaces around the name are
    // there to be trimmed.
    inEditor = [](TemplateEditorState& form) {
      form.setProperty("name", QStringLiteral("  我的游戏模板 "));
      form.setKindIndex(0);
      form.toggleField(QStringLiteral("download"));  // a starting key taken out ...
      form.toggleField(QStringLiteral("code"));      // ... and two added, in the order chosen
      form.toggleField(QStringLiteral("password"));
      // The form starts with metadata, description, proof, download, source. Moves past either end
      // change nothing, so only the last call counts: it takes download from row 3 to row 2, ahead
      // of proof.
      form.moveSection(0, -1);  // the first row cannot move up
      form.moveSection(4, 1);   // nor the last one down
      form.moveSection(3, -1);
      return form.accept();
    };
    test::await(templates_page::editTemplate(page.get()));
    const DynamicTemplate made = store().templates().first();
    QCOMPARE(made.name(), QStringLiteral("我的游戏模板"));
    QCOMPARE(made.kind(), QStringLiteral("game"));
    // The starter only lends its contents; the saved template gets an id of its own and the
    // starter stays in the store, hence one template more below.
    QVERIFY(!made.id().startsWith(QStringLiteral("starter.")));
    // Toggling removes a key in place and appends a new one, so code and password end up last, in
    // the order they were chosen.
    QCOMPARE(made.required(),
             (QStringList{"title", "source", "cover", "description", "category", "code", "password"}));
    QCOMPARE(made.sections(), (QStringList{"metadata", "description", "download", "proof", "source"}));
    QCOMPARE(int(store().templates().size()), before + 1);
    // There is no call to refresh here: saving through the page brings the list up to date.
    QCOMPARE(api::text(list->templates()->records()[0]["name"]), QStringLiteral("我的游戏模板"));
  }

  void validationKeepsTheDialogOpen_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("message");
    // A name of spaces counts as empty.
    QTest::newRow("empty name") << "  "
                                << "{title}"
                                << "请填写模板名称并选择作品类型";
    QTest::newRow("no {title}") << "模板"
                                << "{rj}"
                                << "标题格式需包含 {title}，最多300字";
    // "{title}" has 7 characters and 294 more follow, 301 in all, one over the limit the message
    // names.
    QTest::newRow("301 characters") << "模板"
                                    << "{title}" + QString(294, u'字') << "标题格式需包含 {title}，最多300字";
  }
  // Works on the form alone, without page or store: accept() returning false is what keeps a
  // dialog open, and the form then has a message and no result.
  void validationKeepsTheDialogOpen() {
    QFETCH(QString, name);
    QFETCH(QString, format);
    QFETCH(QString, message);
    TemplateEditorState form(starterDynamicTemplates().last().json(), false, true);
    form.setProperty("name", name);
    form.setProperty("titleFormat", format);
    QVERIFY(!form.accept());
    QCOMPARE(form.failure(), message);
    QVERIFY(!form.result());
    // What the user typed stays.
    QCOMPARE(form.property("titleFormat").toString(), format);
    // The same form is corrected and accepted, so an earlier failure does not block a later
    // attempt.
    form.setProperty("name", QStringLiteral("模板"));
    form.setProperty("titleFormat", QStringLiteral("{title}"));
    QVERIFY(form.accept());
  }

  // A copy starts a new template at version 1, while an edit adds a version to the same id.
  void copyAndEditAddTemplatesAndVersions() {
    QString copied;
    inEditor = [&](TemplateEditorState& form) {
      copied = form.property("name").toString();
      return form.accept();
    };
    test::await(list->copyTemplate(QStringLiteral("starter.asmr")));
    QCOMPARE(headings.last(), QStringLiteral("创建动态模板"));
    // The suffix is already in the form when it opens; the test accepts it without typing a name.
    QCOMPARE(copied, QStringLiteral("音声分享 · 副本"));
    const DynamicTemplate copy = store().templates().first();
    QCOMPARE(copy.name(), QStringLiteral("音声分享 · 副本"));
    QVERIFY(copy.id() != QStringLiteral("starter.asmr"));
    // The copy does not take over a version number from the original.
    QCOMPARE(copy.version(), 1);

    // Editing saves the next version each time; the list shows the newest.
    inEditor = [](TemplateEditorState& form) {
      form.setProperty("notes", QStringLiteral("新的说明"));
      return form.accept();
    };
    list->edit(QStringLiteral("starter.asmr"));
    // edit() returns at once and cannot be awaited, so the test polls. Waiting for the heading
    // makes sure the first dialog has opened before the second edit starts.
    QTRY_COMPARE(headings.last(), QStringLiteral("编辑模板 · 保存为新版本"));
    list->edit(QStringLiteral("starter.asmr"));
    // The starter is version 1 and two accepted edits follow, so 3 shows that both were saved, the
    // second on top of the first.
    QTRY_COMPARE(store().templates().first().version(), 3);
    QCOMPARE(store().templates().first().id(), QStringLiteral("starter.asmr"));
    QCOMPARE(api::text(list->templates()->records()[0]["line"]), QStringLiteral("ASMR / 音声 · v3"));
    // The copy has an id of its own, so the edits of its original leave it at version 1.
    QVERIFY(names(store().templates()).contains(QStringLiteral("音声分享 · 副本 v1")));

    // A result that comes back after the page went away is not saved.
    page->hide();
    // inEditor still accepts the form, so it is only the hidden page that keeps a version 4 from
    // being saved.
    test::await(templates_page::editTemplate(page.get(), store().templates().first()));
    QCOMPARE(store().templates().first().version(), 3);
  }

  // Covers a refused deletion, the deletion of a task that is not open and of the one that is, and
  // a template that tasks still use.
  void deletions() {
    Json open = tpl::gameTask();
    Json other = tpl::gameTask();
    store().saveTask(open);
    store().saveTask(other);
    page->selectTask(open);
    store().addMessage(api::text(open["id"]), "user", "你好");

    // Refused: nothing goes.
    page->answer = [](QString) { return false; };
    test::await(list->deleteTask(api::text(other["id"])));
    test::await(list->deleteTemplate(QStringLiteral("starter.game")));
    QCOMPARE(list->tasks()->count(), 2);
    // Both questions were asked, each before its deletion, so the refusal is what kept the rows.
    QCOMPARE(page->asked, (QStringList{"删除任务与对话？", "删除模板？"}));

    page->answer = [](QString) { return true; };
    // Deleting a task that is not open leaves the open one and its chat on the page.
    test::await(list->deleteTask(api::text(other["id"])));
    QVERIFY(page->task());
    QCOMPARE(page->chat(), QStringList{"你好"});
    // Deleting the open task also clears it from the page, and its messages leave the store with
    // it.
    test::await(list->deleteTask(api::text(open["id"])));
    QVERIFY(!page->task());
    QCOMPARE(list->tasks()->count(), 0);
    QVERIFY(store().messages(api::text(open["id"])).empty());

    // Tasks keep their copy of the template they were started from.
    Json kept = tpl::gameTask();
    store().saveTask(kept);
    test::await(list->deleteTemplate(QStringLiteral("starter.game")));
    for (const DynamicTemplate& t : store().templates()) QVERIFY(t.id() != QStringLiteral("starter.game"));
    // The template is gone from the store, yet the task still answers with the id from its own
    // copy.
    QCOMPARE(api::text(store().task(api::text(kept["id"]))->at("template")["id"]),
             QStringLiteral("starter.game"));
  }

  // Exporting takes two steps: exportTask only asks for a path through the signal, and
  // exportChosen writes the file once a path is known.
  void exportSaysWhereTheFileWent() {
    Json task = tpl::gameTask();
    store().saveTask(task);
    const QString id = api::text(task["id"]);
    store().addMessage(id, "user", "第一条");
    QSignalSpy asked(list.get(), &TemplateListState::exportPathRequested);
    list->exportTask(id);
    QCOMPARE(asked.size(), 1);
    // The second argument is the suggested file name; it contains the task's id, so exports of
    // different tasks do not collide.
    QCOMPARE(asked[0][1].toString(), QStringLiteral("岚帆投稿任务-") + id + QStringLiteral(".json"));

    // Cancelled: nothing written, nothing said.
    list->exportChosen(id, QUrl());
    QVERIFY(page->messages.isEmpty());

    const QString path = dir->filePath(asked[0][1].toString());
    list->exportChosen(id, QUrl::fromLocalFile(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Read back from disk and parsed, which shows that the file is complete JSON with both the
    // task and its conversation.
    const Json written = Json::parse(file.readAll().toStdString());
    QCOMPARE(api::text(written["task"]["id"]), id);
    QCOMPARE(api::text(written["messages"][0]["content"]), QStringLiteral("第一条"));
    QCOMPARE(page->messages.last(), QStringLiteral("任务与对话已导出到 ") + path);

    // A write that fails is shown, not only recorded.
    list->exportChosen(id, QUrl::fromLocalFile(dir->filePath("missing/folder/x.json")));
    // The parent folders do not exist, so the file cannot be opened for writing. Only the start of
    // the message is compared.
    QVERIFY(page->messages.last().startsWith(QStringLiteral("任务未能导出：")));
  }
};

QTEST_GUILESS_MAIN(TemplateListTest)
#include "tst_template_list.moc"
