// The templates page's list, template editor, learning dialog, AI settings dialog and memories
// tab on screen over a real store: the starters listed, "+" opening the editor on the general
// starter with its reference line, the section buttons at the ends disabled, a save adding the
// template to the list, a refused save keeping the dialog, light and dark, wide and narrow,
// without a QML warning.
#include <QQuickItem>
#include <QtTest>

#include "core/templates/dynamic_task.h"
#include "core/templates/template_store.h"
#include "look/theme.h"
#include "pages/templates/template_ai_settings.h"
#include "pages/templates/template_runs.h"
#include "templates_page_double.h"
#include "test_await.h"
#include "ui_shell_helper.h"
#include "ui_smoke_helper.h"

namespace {

// Checks the template list and the dialogs around it against a real store in a temporary folder,
// with a page double standing between the store and the QML. Each test fills a store, hands it
// over to the page, loads a small scene bound to that page and then acts through clicks,
// properties and signals. Results are read back both from the items on screen and from the page's
// store. The scene below puts the list and the memories side by side from a width of 1050 and
// stacks them under that.
const char* view =
    "import QtQuick\nimport Lyrano.App\n"
    "Rectangle {\n"
    "  color: Theme.background\n"
    "  readonly property bool wide: width >= 1050\n"
    "  TemplateList { objectName: 'list'; x: 24; y: 24; width: parent.wide ? 270 : parent.width - 48;\n"
    "                 height: parent.wide ? parent.height - 48 : parent.height / 2 - 36; page: templatesPage "
    "}\n"
    "  MemoryTab { objectName: 'memoryTab'; x: parent.wide ? 314 : 24; y: parent.wide ? 24 : parent.height / "
    "2;\n"
    "              width: parent.wide ? parent.width - 338 : parent.width - 48;\n"
    "              height: parent.wide ? parent.height - 48 : parent.height / 2 - 24; page: templatesPage }\n"
    "  SnackBarHost { objectName: 'messageHost' }\n"
    "}\n";

// Looks through the object tree whether or not the popup is visible, so null means that it does
// not exist. The tests rely on this to wait until a closed dialog is gone, and read its visible or
// opened property for the rest.
QObject* popup(UiSmoke& smoke, const char* name) {
  return smoke.window()->contentItem()->findChild<QObject*>(QString::fromLatin1(name));
}

QQuickItem* item(UiSmoke& smoke, const QString& name) {
  return ui_shell::search<QQuickItem>(smoke.window()->contentItem(), name, true);
}

}  // namespace

// The temporary folder lives as long as the test object, so tests that open a store in it share
// its files unless they use a subfolder.
class TemplateListSmokeTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

 private Q_SLOTS:
  // Needed although the screenshot helper returns to light itself: a failed check inside it leaves
  // early, possibly while the theme is still dark.
  void cleanup() { Theme::instance()->setDark(false); }

  void listAndEditor() {
    auto store = test::await(DynamicTemplateStore::open(7, dir.path()));
    store->putMemory(QStringLiteral("submission.t1"), QStringLiteral("灯港 游戏分享 已提交到官网"),
                     QStringLiteral("submission"), QStringLiteral("灯港"), QStringLiteral("t1"));
    Json task = dynamic_templates::newDynamicTask(dynamic_templates::starterDynamicTemplates().first());
    store->saveTask(task);
    // The store moves into the page here, and the local pointer is empty afterwards; later reads
    // go through page.store(). The page is declared before the window so that it outlives the QML
    // bound to it.
    TemplatesPageDouble page(std::move(store));
    UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(1280, 820));
    smoke.setContextObject(QStringLiteral("templatesPage"), &page);
    QVERIFY(smoke.loadInline(view));
    page.view = qobject_cast<QQuickItem*>(smoke.root());
    QObject* list = smoke.root()->findChild<QObject*>(QStringLiteral("list"));
    QVERIFY(list);
    QTRY_VERIFY(item(smoke, QStringLiteral("templates.template.starter.other")));
    QVERIFY(item(smoke, QStringLiteral("templates.template.starter.game")));
    QObject* memory = smoke.root()->findChild<QObject*>(QStringLiteral("memoryTab"));
    // Searches for the word stored with the memory above by calling the search object directly,
    // without typing into the field.
    QMetaObject::invokeMethod(memory->property("memory").value<QObject*>(), "submit", Q_ARG(QString, "灯港"));

    // "+": the editor on the general starter.
    QVERIFY(ui_shell::click(smoke, item(smoke, QStringLiteral("templates.create"))));
    QTRY_VERIFY(popup(smoke, "templates.editor"));
    QObject* editor = popup(smoke, "templates.editor");
    // The popup exists before its opening transition is over; opened turns true only at the end of
    // it, so the items are read and clicked after that.
    QTRY_VERIFY(editor->property("opened").toBool());
    QCOMPARE(editor->property("heading").toString(), QStringLiteral("创建动态模板"));
    QCOMPARE(item(smoke, QStringLiteral("editor.name"))->property("text").toString(),
             QStringLiteral("我的模板"));
    // Rows count from 0 and the starter has five sections, so row 0 cannot go up and row 4 cannot
    // go down.
    QVERIFY(!item(smoke, QStringLiteral("editor.up.0"))->isEnabled());
    QVERIFY(item(smoke, QStringLiteral("editor.down.0"))->isEnabled());
    QVERIFY(!item(smoke, QStringLiteral("editor.down.4"))->isEnabled());

    // Takes four pictures per call, then restores light and 1280 by 820, which the steps after it
    // count on. A failed QVERIFY returns from this lambda only; the test is marked failed, but its
    // remaining steps still run.
    const auto shoot = [&](const QString& name) {
      for (const bool dark : {false, true}) {
        // 1280 is above the scene's 1050 limit and gives the two columns; 680 is below it and
        // gives the stacked layout.
        for (const QSize size : {QSize(1280, 820), QSize(680, 800)}) {
          Theme::instance()->setDark(dark);
          ui_shell::resize(smoke, size);
          QVERIFY(smoke.settle());
          smoke.screenshot(name + (dark ? "-dark" : "-light") + (size.width() > 700 ? "-wide" : "-narrow"));
        }
      }
      Theme::instance()->setDark(false);
      ui_shell::resize(smoke, QSize(1280, 820));
      QVERIFY(smoke.settle());
    };
    shoot(QStringLiteral("templates-editor"));

    // A refused save keeps the dialog and what was typed.
    item(smoke, QStringLiteral("editor.titleFormat"))->setProperty("text", QStringLiteral("{rj}"));
    // The title format {rj} alone is refused; the same format with {title} in front is accepted
    // further down.
    QVERIFY(ui_shell::click(smoke, item(smoke, QStringLiteral("editor.save"))));
    QVERIFY(smoke.settle());
    QVERIFY(editor->property("visible").toBool());
    QCOMPARE(item(smoke, QStringLiteral("editor.titleFormat"))->property("text").toString(),
             QStringLiteral("{rj}"));

    item(smoke, QStringLiteral("editor.titleFormat"))->setProperty("text", QStringLiteral("{title} {rj}"));
    item(smoke, QStringLiteral("editor.name"))->setProperty("text", QStringLiteral("我的分享模板"));
    // Moves the first section down one place, so the second one, description, leads the saved
    // template, as checked below.
    QVERIFY(ui_shell::click(smoke, item(smoke, QStringLiteral("editor.down.0"))));
    QVERIFY(ui_shell::click(smoke, item(smoke, QStringLiteral("editor.save"))));
    QTRY_VERIFY(!popup(smoke, "templates.editor"));
    QTRY_COMPARE(page.store()->templates().first().name(), QStringLiteral("我的分享模板"));
    QCOMPARE(page.store()->templates().first().sections().first(), QStringLiteral("description"));
    // The id was given while saving and is not known to the test beforehand. A newly saved
    // template stands first in the store's list, so it is read from there.
    const QString made = page.store()->templates().first().id();
    QTRY_VERIFY(item(smoke, QStringLiteral("templates.template.") + made));
    shoot(QStringLiteral("templates-list"));

    // The learning dialog and the AI settings dialog.
    QVERIFY(ui_shell::click(smoke, item(smoke, QStringLiteral("templates.learn"))));
    QTRY_VERIFY(popup(smoke, "templates.learnDialog"));
    QTRY_VERIFY(popup(smoke, "templates.learnDialog")->property("opened").toBool());
    shoot(QStringLiteral("templates-learn"));
    QVERIFY(ui_shell::click(smoke, item(smoke, QStringLiteral("learn.extract"))));  // both empty: stays
    QVERIFY(smoke.settle());
    QVERIFY(popup(smoke, "templates.learnDialog")->property("visible").toBool());
    QMetaObject::invokeMethod(popup(smoke, "templates.learnDialog"), "close");
    QTRY_VERIFY(!popup(smoke, "templates.learnDialog"));

    DialogForm<TemplateAiSettingsForm> settings(new TemplateAiSettingsForm(
        Json{{"custom", true}, {"address", "https://api.example.com/v1"}, {"model", "m"}}));
    QVariantMap properties{{"form", QVariant::fromValue<QObject*>(settings.get())}};
    // The result is kept and not awaited yet: it comes only once the dialog is answered, so
    // waiting here would block the clicks that answer it.
    auto showing = page.dialog(QStringLiteral("TemplateAiSettingsDialog.qml"), properties);
    QTRY_VERIFY(popup(smoke, "templates.aiSettings"));
    QTRY_VERIFY(popup(smoke, "templates.aiSettings")->property("opened").toBool());
    shoot(QStringLiteral("templates-ai-settings"));
    QVERIFY(ui_shell::click(smoke, item(smoke, QStringLiteral("aiSettings.save"))));  // no key: stays
    QVERIFY(smoke.settle());
    QVERIFY(popup(smoke, "templates.aiSettings")->property("visible").toBool());
    item(smoke, QStringLiteral("aiSettings.key"))->setProperty("text", QStringLiteral("sk-1"));
    QVERIFY(ui_shell::click(smoke, item(smoke, QStringLiteral("aiSettings.save"))));
    // The save with a key closes the dialog with a true answer; the form is still there afterwards
    // and its record can be read.
    QVERIFY(test::await(std::move(showing)));
    QVERIFY(settings->record().contains(QStringLiteral("\"key\":\"sk-1\"")));
  }

  // A list taller than its view opens at the top, with "+" and the newest templates, whatever the
  // tasks below; a saved template is scrolled into view.
  void longListOpensAtTheTopAndShowsASavedTemplate() {
    QTemporaryDir base;
    // A folder of its own and user 8, which is also passed to the page below, keep the rows of the
    // other tests out of this list.
    auto store = test::await(DynamicTemplateStore::open(8, base.path()));
    for (int i = 0; i < 8; ++i) {
      Json more = dynamic_templates::starterDynamicTemplates().last().json();
      // Each copy of the starter needs its own id to be a separate template. They are saved in
      // order, so mine.7 is the newest.
      more["id"] = QStringLiteral("mine.%1").arg(i).toStdString();
      more["name"] = QStringLiteral("我的模板 %1").arg(i).toStdString();
      store->saveTemplate(more);
    }
    for (int i = 0; i < 6; ++i) {
      Json task = dynamic_templates::newDynamicTask(dynamic_templates::starterDynamicTemplates().first());
      store->saveTask(task);
    }
    // Read before the store is moved into the page. The list runs from newest to oldest, so the
    // last entry is the one furthest from the top.
    const QString oldest = store->templates().last().id();
    TemplatesPageDouble page(std::move(store), nullptr, 8);
    UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(1280, 820));
    smoke.setContextObject(QStringLiteral("templatesPage"), &page);
    QVERIFY(
        smoke.loadInline("import QtQuick\nimport Lyrano.App\nRectangle {\n  color: Theme.background\n"
                         "  TemplateList { objectName: 'list'; x: 24; y: 24; width: 270; height: 360;"
                         " page: templatesPage }\n}\n"));
    auto* list = smoke.root()->findChild<QQuickItem*>(QStringLiteral("list"));
    QVERIFY(list);
    QTRY_VERIFY(item(smoke, QStringLiteral("templates.template.mine.7")));
    QVERIFY(smoke.settle());
    // True only when the whole row lies inside the list: a row cut by an edge does not count, nor
    // does one that has no item. The box is mapped to the list and not to its content, so
    // scrolling changes the answer.
    const auto inView = [&](const QString& name) {
      QQuickItem* at = item(smoke, name);
      if (!at) return false;
      const QRectF box = at->mapRectToItem(list, QRectF(0, 0, at->width(), at->height()));
      return box.top() >= 0 && box.bottom() <= list->height();
    };
    QVERIFY(inView(QStringLiteral("templates.create")));
    QVERIFY(inView(QStringLiteral("templates.template.mine.7")));
    QVERIFY(!inView(QStringLiteral("templates.template.") + oldest));

    // The list read again (a rebuild) stays where it is.
    page.rebuild();
    QVERIFY(smoke.settle());
    QVERIFY(inView(QStringLiteral("templates.create")));

    // Scrolled to the end, then a template saved: its row comes into view.
    // (Its origin moves as rows are built, so the end is asked of the view.)
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QVERIFY(smoke.settle());
    QVERIFY(!inView(QStringLiteral("templates.template.mine.7")));
    // Saved again unchanged and under its own id, so the id noted at the start still names the row
    // to look for.
    Json edited = page.store()->templates().last().json();
    page.store()->saveTemplate(edited);
    page.rebuild();
    // Sent after the rebuild, when the rows already reflect the save. The check after it retries,
    // as the scrolling need not be done when the signal returns.
    Q_EMIT page.templateSaved(QString::fromStdString(edited["id"].get<std::string>()));
    QTRY_VERIFY(inView(QStringLiteral("templates.template.") + oldest));
  }

  // The list opens at its top ("我的模板" and "+" in view) however many rows follow; the menu of
  // the last task, at the window's bottom, opens upward on its surface and its entries work.
  void topAndRowMenus() {
    // The same user as in the first test, but in a subfolder, so the task and template saved there
    // do not appear among these fourteen.
    auto store = test::await(DynamicTemplateStore::open(7, dir.path() + "/menus"));
    QStringList ids;
    for (int i = 0; i < 14; ++i) {
      Json task = dynamic_templates::newDynamicTask(dynamic_templates::starterDynamicTemplates().first());
      task["title"] = QStringLiteral("第 %1 个任务").arg(i + 1).toStdString();
      store->saveTask(task);
      // Ids are kept in saving order while the list shows the newest first: ids.last() is the top
      // task row and ids.first() the bottom one.
      ids << QString::fromStdString(task["id"].get<std::string>());
    }
    TemplatesPageDouble page(std::move(store));
    UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(1280, 820));
    smoke.setContextObject(QStringLiteral("templatesPage"), &page);
    QVERIFY(smoke.loadInline(view));  // no view for the page: its question is answered yes
    auto* list = smoke.root()->findChild<QQuickItem*>(QStringLiteral("list"));
    QTRY_VERIFY(item(smoke, QStringLiteral("templates.template.starter.other")));
    QTRY_VERIFY(item(smoke, QStringLiteral("templates.taskMenu.") + ids.last()));  // the newest, first
    QVERIFY(smoke.settle());
    const QRectF shown = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    QQuickItem* create = item(smoke, QStringLiteral("templates.create"));
    QVERIFY(shown.contains(create->mapRectToScene(QRectF(0, 0, create->width(), create->height()))));

    // To the last row, which ends at the list's bottom near the window's.
    list->setProperty("contentY", list->property("contentHeight").toDouble() +
                                      list->property("originY").toDouble() - list->height());
    QVERIFY(smoke.settle());
    const QString last = ids.first();  // the oldest task is the last row
    QQuickItem* more = nullptr;
    // The row's item is built only once the list has scrolled near it, so the lookup is repeated,
    // and the pointer is assigned inside the condition.
    QTRY_VERIFY((more = item(smoke, QStringLiteral("templates.taskMenu.") + last)));
    QVERIFY(smoke.settle());
    // The button's lower edge must lie below 700 in the 820 high window. This makes sure the menu
    // is tested with little room under it, or the upward opening would prove nothing.
    QVERIFY(more->mapToScene(QPointF(0, more->height())).y() > 820 - 120);
    QVERIFY(ui_shell::click(smoke, more));
    QQuickItem* remove = nullptr;
    QTRY_VERIFY((remove = item(smoke, QStringLiteral("templates.removeTask.") + last)));
    QTRY_VERIFY(remove->mapToScene(QPointF(0, 0)).y() >= 0);
    QVERIFY(smoke.settle());
    const QRectF box = remove->mapRectToScene(QRectF(0, 0, remove->width(), remove->height()));
    // The entry must be wholly inside the window, and its lower edge no deeper than the button's
    // upper edge.
    QVERIFY(QRectF(0, 0, 1280, 820).contains(box));
    QVERIFY(box.bottom() <= more->mapToScene(QPointF(0, 0)).y());  // above its button
    QVERIFY(ui_shell::drawn(smoke, remove));
    smoke.screenshot(QStringLiteral("templates-task-menu"));
    // Clicks the window at the entry's place, so the entry has to receive the mouse there. The
    // page's question is answered yes without a dialog, and the 14 tasks become 13.
    QTest::mouseClick(smoke.window(), Qt::LeftButton, Qt::NoModifier, box.center().toPoint());
    QTRY_COMPARE(page.store()->tasks().size(), size_t(13));
  }
};

QTEST_MAIN(TemplateListSmokeTest)
#include "tst_template_list_smoke.moc"
