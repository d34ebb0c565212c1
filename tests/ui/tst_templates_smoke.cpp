// The dynamic templates page in the shell against the fake site and service: one task from the
// first chat message (the template chosen in its dialog, the store page fetched as a source)
// through the materials and the preview to the post editor, the list, editor, memories and AI
// settings joined into the page, without a QML warning; screenshots of every tab, light and dark,
// wide and narrow.
#include <QInputMethodEvent>
#include <QQuickItem>
#include <QtTest>

#include "app/app_root.h"
#include "app/desktop_shell_state.h"
#include "core/state/app_state.h"
#include "core/submission/source_services.h"
#include "core/templates/sqlite_db.h"
#include "core/templates/template_store.h"
#include "fake_ai_service.h"
#include "look/theme.h"
#include "pages/templates/dynamic_templates_page_state.h"
#include "test_await.h"
#include "ui_shell_helper.h"
#include "ui_smoke_helper.h"
// The fixture of the templates page tests: a signed-in state, the fake site and service.
#include "unit/templates/templates_site_helper.cpp"

namespace {

using ui_shell::search;
using ui_shell::shoot;
using ui_shell::shown;
// The page's side list and bottom sheet hold rows of the same names: only the one on screen counts.
using ui_shell::findShown;

void click(UiSmoke& smoke, const QString& name) {
  QVERIFY2(ui_shell::click(smoke, findShown(smoke, name)), qPrintable(name));
}

// Commits the text into the focused field the way an input method commits a phrase.
void commit(UiSmoke& smoke, const QString& name, const QString& text) {
  QQuickItem* field = findShown(smoke, name);
  QVERIFY2(field, qPrintable(name));
  field->forceActiveFocus();
  QMetaObject::invokeMethod(field, "selectAll");  // the committed text replaces what stood there
  QInputMethodEvent event;
  event.setCommitString(text);
  QVERIFY(smoke.window()->focusObject());
  QCoreApplication::sendEvent(smoke.window()->focusObject(), &event);
}

// A popup of the page (a dialog over the window's overlay).
QObject* popup(UiSmoke& smoke, const QString& name) {
  return smoke.window() ? smoke.window()->contentItem()->findChild<QObject*>(name) : nullptr;
}

}  // namespace

class TemplatesSmokeTest : public QObject {
  Q_OBJECT
  std::unique_ptr<TemplatesSite> fake;

  // The shell on the templates page, once the page has read its templates and the posting rules;
  // null when it did not get there.
  DynamicTemplatesPageState* openPage(UiSmoke& smoke, DesktopShellState*& shell) {
    shell = ui_shell::loadShell(smoke);
    if (!shell) return nullptr;
    shell->setProperty("followsLifecycle", false);
    shell->open(DeskRoute("dynamicTemplates", "动态模板"));
    DynamicTemplatesPageState* page = nullptr;
    const auto ready = [&] {
      page = search<DynamicTemplatesPageState>(smoke.root(), QString());
      return page && page->ready() && page->postingRules().has_value();
    };
    return QTest::qWaitFor(ready, 15000) ? page : nullptr;
  }

 private Q_SLOTS:
  void initTestCase() { source_services::install(); }
  void init() {
    fake = std::make_unique<TemplatesSite>();
    fake->signIn();
    AppRoot::setState(fake->state.get());
  }
  void cleanup() {
    AppRoot::setState(nullptr);
    fake.reset();
    Theme::instance()->setDark(false);
  }

  // The click that opens the page draws its spinner and leaves the window free while the store
  // opens: here held back by another connection's write lock on the file, which the test lets go
  // of once the spinner is on screen; then the page opens on its templates.
  void spinnerWhileTheStoreOpens() {
    const QString base = fake->state->supportDirectory();
    test::await(DynamicTemplateStore::open(TemplatesSite::me, base))->close();
    std::optional<sqlite::Connection> other(std::in_place,
                                            DynamicTemplateStore::databasePath(TemplatesSite::me, base));
    std::optional<sqlite::Transaction> writeLock(std::in_place, *other);

    UiSmoke smoke;
    DesktopShellState* shell = ui_shell::loadShell(smoke);
    QVERIFY(shell);
    shell->setProperty("followsLifecycle", false);
    shell->open(DeskRoute("dynamicTemplates", "动态模板"));
    auto* page = search<DynamicTemplatesPageState>(smoke.root(), QString());
    QVERIFY(page);
    QQuickItem* spinner = findShown(smoke, "templates.spinner");
    QVERIFY(spinner);
    QVERIFY(!page->ready());
    QVERIFY(!findShown(smoke, "templates.tabs"));
    // Frames go on while the store waits for the lock.
    QTRY_VERIFY(ui_shell::drawn(smoke, spinner));
    QVERIFY(!page->ready());

    writeLock.reset();
    other.reset();
    QTRY_VERIFY_WITH_TIMEOUT(page->ready(), 15000);
    QCOMPARE(page->banner(), QString());
    QTRY_VERIFY(shown(smoke, "templates.tabs"));
    QVERIFY(!findShown(smoke, "templates.spinner"));
  }

  void oneTaskToTheEditor() {
    UiSmoke smoke;
    DesktopShellState* shell = nullptr;
    DynamicTemplatesPageState* page = openPage(smoke, shell);
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(shown(smoke, "templates.send"), 15000);
    QVERIFY(findShown(smoke, "templates.template.starter.game"));  // the side list on the wide window
    shoot(smoke, *fake->state, "templates-empty");

    // The first message: the template dialog, then the chat with the fetched source.
    commit(smoke, "templates.input", QStringLiteral("按游戏分享模板整理 ") + TemplatesSite::storeLink);
    click(smoke, "templates.send");
    QTRY_VERIFY_WITH_TIMEOUT(shown(smoke, "templates.choice.0"), 15000);
    click(smoke, "templates.choice.0");
    QTRY_VERIFY_WITH_TIMEOUT(page->hasTask() && !page->busy(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(page->messageRows()->count() >= 4, 15000);
    QCOMPARE(page->banner(), QString());
    QVERIFY(shown(smoke, "templates.missing"));
    shoot(smoke, *fake->state, "templates-chat");

    // "AI 按要求修改": the consent first, then the built-in service's edit lands in the body.
    fake->service->on("POST", "/ai/v3/task",
                      fake_ai::serviceTask(Json{
                          {"edits", Json::array({Json{{"id", "0"}, {"text", "灯塔守护者的温馨探索。"}}})},
                          {"metadata", Json::array()},
                          {"notes", Json::array({"已按要求整理。"})}}));
    click(smoke, "templates.aiEdit");
    QTRY_VERIFY_WITH_TIMEOUT(shown(smoke, "confirm.action"), 10000);
    click(smoke, "confirm.action");
    QTRY_VERIFY_WITH_TIMEOUT(api::text(api::member(api::member(*page->currentTask(), "fields"), "body_html"))
                                 .contains(QStringLiteral("灯塔守护者的温馨探索。")),
                             15000);
    QTRY_VERIFY(!page->busy());
    QCOMPARE(page->banner(), QString());
    QVERIFY(fake->state->verified());

    // The materials: a chip opens them; the cover typed there; a download said in the chat.
    click(smoke, "templates.tab.1");
    QTRY_VERIFY_WITH_TIMEOUT(shown(smoke, "templates.field.cover"), 10000);
    commit(smoke, "templates.field.cover", QStringLiteral("https://cdn.example.com/cover.jpg"));
    QTRY_COMPARE(page->materials().value("cover").toString(),
                 QStringLiteral("https://cdn.example.com/cover.jpg"));
    page->setCategories({3});
    click(smoke, "templates.tab.0");
    commit(smoke, "templates.input", QStringLiteral("下载链接：https://pan.baidu.com/s/1abc 提取码 abcd"));
    click(smoke, "templates.send");
    QTRY_VERIFY_WITH_TIMEOUT(!page->busy() && page->materials().value("downloads").toList().size() == 1,
                             15000);
    for (const QString& key : page->missingKeys()) page->editField(key, QStringLiteral("补充内容"));
    QTRY_VERIFY(page->missingKeys().isEmpty());
    click(smoke, "templates.tab.1");
    shoot(smoke, *fake->state, "templates-materials");

    // The preview and the hand-off.
    click(smoke, "templates.preview");
    QTRY_VERIFY_WITH_TIMEOUT(page->tab() == DynamicTemplatesPageState::Preview && !page->busy(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(shown(smoke, "templates.confirm"), 10000);
    shoot(smoke, *fake->state, "templates-preview");
    const QString draftKey = QStringLiteral("dynamic-") + page->taskId();
    click(smoke, "templates.confirm");
    QTRY_VERIFY_WITH_TIMEOUT(shell->route().kind() == QStringLiteral("editor"), 15000);
    QCOMPARE(shell->route().search(), draftKey);
    QCOMPARE(shell->route().title(), QStringLiteral("模板投稿预览"));
    QVERIFY(fake->state->drafts().contains(draftKey.toStdString()));
  }

  // The list beside the page, its template editor, the memories and the AI settings on the page
  // itself: a template copied, renamed and chosen, a memory found and opened, the settings dialog.
  void listMemoriesAndSettings() {
    UiSmoke smoke;
    DesktopShellState* shell = nullptr;
    DynamicTemplatesPageState* page = openPage(smoke, shell);
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(shown(smoke, "templates.menu.starter.game"), 15000);

    // "复制模板": the editor on a copy under a new id; saving lists it; choosing it starts a task.
    QVERIFY(smoke.settle());
    click(smoke, "templates.menu.starter.game");
    QTRY_VERIFY(shown(smoke, "templates.copy.starter.game"));
    click(smoke, "templates.copy.starter.game");
    QTRY_VERIFY(popup(smoke, "templates.editor") &&
                popup(smoke, "templates.editor")->property("opened").toBool());
    QCOMPARE(popup(smoke, "templates.editor")->property("heading").toString(),
             QStringLiteral("创建动态模板"));
    QVERIFY(findShown(smoke, "editor.name")->property("text").toString().endsWith(QStringLiteral(" · 副本")));
    commit(smoke, "editor.name", QStringLiteral("我的游戏分享"));
    click(smoke, "editor.save");
    QTRY_VERIFY(!popup(smoke, "templates.editor"));
    QString made;
    for (const DynamicTemplate& each : page->store()->templates())
      if (each.name() == QStringLiteral("我的游戏分享")) made = each.id();
    QVERIFY(!made.isEmpty() && made != QStringLiteral("starter.game"));
    QTRY_VERIFY(shown(smoke, "templates.template." + made));
    QVERIFY(smoke.settle());
    click(smoke, "templates.template." + made);
    QTRY_VERIFY(page->hasTask());
    QCOMPARE(page->subtitle(), QStringLiteral("我的游戏分享"));
    QCOMPARE(page->openTemplateId(), made);

    // The memories: the search finds the task's memory, and the card opens the task.
    const QString taskId = page->taskId();
    page->store()->putMemory(QStringLiteral("submission.") + taskId,
                             QStringLiteral("灯港 游戏分享 已提交到官网"), QStringLiteral("submission"),
                             QStringLiteral("灯港"), taskId);
    page->dropTask();
    click(smoke, "templates.tab.3");
    QTRY_VERIFY(shown(smoke, "memory.query"));
    commit(smoke, "memory.query", QStringLiteral("灯港"));
    click(smoke, "memory.search");
    QTRY_VERIFY(shown(smoke, "memory.card.submission." + taskId));
    shoot(smoke, *fake->state, "templates-memory");
    click(smoke, "memory.card.submission." + taskId);
    QTRY_COMPARE(page->taskId(), taskId);
    QCOMPARE(page->tab(), int(DynamicTemplatesPageState::Chat));

    // "AI 设置" opens the settings dialog over the page.
    click(smoke, "templates.settings");
    QTRY_VERIFY(popup(smoke, "templates.aiSettings") &&
                popup(smoke, "templates.aiSettings")->property("opened").toBool());
    shoot(smoke, *fake->state, "templates-ai-settings-page");
    QMetaObject::invokeMethod(popup(smoke, "templates.aiSettings"), "close");
    QTRY_VERIFY(!popup(smoke, "templates.aiSettings"));
    QVERIFY(!page->busy());
  }
};

QTEST_MAIN(TemplatesSmokeTest)
#include "tst_templates_smoke.moc"
