// The dynamic templates page in the shell against the fake site and service: one task from the
// first chat message (the template chosen in its dialog, the store page fetched as a source)
// through the materials and the preview to the post editor, without a QML warning; screenshots of
// the chat, materials and preview tabs, light and dark, wide and narrow.
#include <QInputMethodEvent>
#include <QQuickItem>
#include <QtTest>

#include "app/app_root.h"
#include "app/desktop_shell_state.h"
#include "core/state/app_state.h"
#include "core/submission/source_services.h"
#include "look/theme.h"
#include "pages/templates/dynamic_templates_page_state.h"
#include "ui_shell_helper.h"
#include "ui_smoke_helper.h"
// The fixture of the templates page tests: a signed-in state, the fake site and service.
#include "unit/templates/templates_site_helper.cpp"

namespace {

using ui_shell::search;
using ui_shell::shoot;

QQuickItem* find(UiSmoke& smoke, const QString& name) {
  QQuickItem* hit = search<QQuickItem>(smoke.root(), name, true);
  if (!hit && smoke.window()) hit = search<QQuickItem>(smoke.window()->contentItem(), name, true);
  return hit;
}

bool shown(UiSmoke& smoke, const QString& name) {
  QQuickItem* item = find(smoke, name);
  return item && item->isVisible() && item->isEnabled();
}

void click(UiSmoke& smoke, const QString& name) {
  QVERIFY2(ui_shell::click(smoke, find(smoke, name)), qPrintable(name));
}

// Commits the text into the focused field the way an input method commits a phrase.
void commit(UiSmoke& smoke, const QString& name, const QString& text) {
  QQuickItem* field = find(smoke, name);
  QVERIFY2(field, qPrintable(name));
  field->forceActiveFocus();
  QMetaObject::invokeMethod(field, "selectAll");  // the committed text replaces what stood there
  QInputMethodEvent event;
  event.setCommitString(text);
  QVERIFY(smoke.window()->focusObject());
  QCoreApplication::sendEvent(smoke.window()->focusObject(), &event);
}

}  // namespace

class TemplatesSmokeTest : public QObject {
  Q_OBJECT
  std::unique_ptr<TemplatesSite> fake;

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

  void oneTaskToTheEditor() {
    UiSmoke smoke;
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    DesktopShellState* shell = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((shell = search<DesktopShellState>(smoke.root(), QString())), 10000);
    shell->setProperty("followsLifecycle", false);

    shell->open(DeskRoute("dynamicTemplates", "动态模板"));
    QTRY_VERIFY_WITH_TIMEOUT(shown(smoke, "templates.send"), 15000);
    auto* page = search<DynamicTemplatesPageState>(smoke.root(), QString());
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(page->ready() && page->postingRules().has_value(), 15000);
    QVERIFY(find(smoke, "templates.template.starter.game"));  // the side list on the wide window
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
};

QTEST_MAIN(TemplatesSmokeTest)
#include "tst_templates_smoke.moc"
