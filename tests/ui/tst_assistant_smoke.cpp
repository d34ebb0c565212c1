// The AI assistant over the editor in the shell against the fake site and service: a source added
// by hand, translated by the built-in AI after the consent dialog (declined once: nothing sent),
// previewed, and imported into the editor; no QML warning on the way, light and dark, wide and
// narrow.
#include <QQuickItem>
#include <QtTest>

#include "app/app_root.h"
#include "app/desktop_shell_state.h"
#include "core/state/app_state.h"
#include "fake_service_ai.h"
#include "look/theme.h"
#include "pages/assistant/ai_assistant_hub_state.h"
#include "pages/authoring/post_editor_state.h"
#include "ui_shell_helper.h"
#include "ui_smoke_helper.h"
// The fixture of the feed controller tests: a signed-in state, the fake site and follow service.
#include "unit/feeds/feeds_helper.cpp"

using test::await;

using ui_shell::find;
using ui_shell::findShown;
using ui_shell::press;
using ui_shell::reveal;
using ui_shell::search;
using ui_shell::shoot;
using ui_shell::shown;

class AssistantSmokeTest : public QObject, ui_shell::AssistantFixture<FeedSite, FakeAiService> {
  Q_OBJECT

 private Q_SLOTS:
  void init() { start(); }
  void cleanup() { stop(); }

  void draftFromASourceAndImportIt() {
    UiSmoke smoke;
    DesktopShellState* shell = ui_shell::loadShell(smoke);
    QVERIFY(shell);

    AiAssistantHubState* hub = ui_shell::openAssistant(smoke, *shell);
    QVERIFY(hub);
    PostEditorState* editor = search<PostEditorState>(smoke.root(), QString());
    AiAssistantDialogState* dialog = hub->dialog();
    QTRY_VERIFY(shown(smoke, "ai.manual"));
    shoot(smoke, *fake->state, "assistant-empty");

    dialog->setLinks(QStringLiteral("https://store.example.com/app/2048"));
    press(smoke, "ai.manual");
    QTRY_COMPARE(dialog->sourceMaterials().size(), 1u);
    QTRY_VERIFY(find(smoke, "ai.source.0.body.https://store.example.com/app/2048.1"));
    // Typed into the source's fields.
    find(smoke, "ai.source.0.title.https://store.example.com/app/2048.1")
        ->setProperty("text", "Lantern Harbor");
    find(smoke, "ai.source.0.body.https://store.example.com/app/2048.1")
        ->setProperty("text", "A cozy exploration game.\n\nRepair the old lighthouse.");
    QCOMPARE(api::text(dialog->sourceMaterials()[0]["title"]), QStringLiteral("Lantern Harbor"));
    shoot(smoke, *fake->state, "assistant-source");

    // The built-in AI asks for the consent first: declined, nothing is sent.
    QVERIFY(!fake->state->verified());
    press(smoke, "ai.generate");
    QTRY_VERIFY_WITH_TIMEOUT(shown(smoke, "confirm.action"), 10000);
    // Photographed once it has faded in.
    QTRY_VERIFY([&] {
      for (QQuickItem* at = findShown(smoke, "confirm.action"); at; at = at->parentItem())
        if (at->opacity() < 1) return false;
      return true;
    }());
    shoot(smoke, *fake->state, "assistant-consent");
    QVERIFY(ui_shell::click(smoke, findShown(smoke, "confirm.cancel")));
    QTRY_COMPARE(dialog->status(), QStringLiteral("已取消认证"));
    QTRY_VERIFY(!dialog->running());
    QVERIFY(!fake->state->verified());
    QCOMPARE(ai->requests.size(), 0);

    // Consented: the identity is made and the draft shows in the preview.
    press(smoke, "ai.generate");
    QTRY_VERIFY_WITH_TIMEOUT(shown(smoke, "confirm.action"), 10000);
    QVERIFY(ui_shell::click(smoke, findShown(smoke, "confirm.action")));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->hasDraft(), 15000);
    QVERIFY(fake->state->verified());
    QCOMPARE(ai->requests.size(), 1);
    QTRY_VERIFY(shown(smoke, "ai.import"));
    reveal(smoke, "ai.draftTitle");
    shoot(smoke, *fake->state, "assistant-draft");

    // Appending only: the editor takes the body and the sources without a question.
    dialog->setReplaceTitle(false);
    press(smoke, "ai.import");
    QTRY_VERIFY(!search<AiAssistantHubState>(smoke.window()->contentItem(), QString()));
    QTRY_VERIFY_WITH_TIMEOUT(!editor->content().isEmpty(), 15000);
    QVERIFY(editor->content().startsWith(QStringLiteral("<p>译：A cozy exploration game.</p>")));
    QCOMPARE(editor->draft().sourceMaterials.size(), 1u);
    QVERIFY(smoke.settle());
  }

  // The editor's way in: the toolbar button opens the hub over the post; a draft made from a
  // source page is imported into the open editor; the second section embeds the workbench over
  // the editor's body; the close button returns nothing.
  void fromTheEditor() {
    UiSmoke smoke;
    DesktopShellState* shell = ui_shell::loadShell(smoke);
    QVERIFY(shell);
    shell->open(DeskRoute("editor", "新建投稿"));
    PostEditorState* editor = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (editor = search<PostEditorState>(smoke.root(), QString())) && !editor->loading(), 10000);
    editor->setTitle(QStringLiteral("我的标题"));
    editor->applyEdit(BodyEdit{QStringLiteral("<p>已有正文</p>"), 0, 0});
    QTRY_VERIFY(shown(smoke, "editor.tool.ai"));
    // The body's surface keeps the first press after an edit made from code; a press on a
    // disabled tool hands it back.
    QVERIFY(ui_shell::click(smoke, find(smoke, "editor.tool.redo")));
    QVERIFY(smoke.settle());
    QVERIFY(ui_shell::click(smoke, find(smoke, "editor.tool.ai")));
    AiAssistantHubState* hub = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((hub = search<AiAssistantHubState>(smoke.window()->contentItem(), QString())),
                             10000);
    AiAssistantDialogState* dialog = hub->dialog();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->settingsReady(), 10000);
    QCOMPARE(hub->editorValues().body, QStringLiteral("<p>已有正文</p>"));

    dialog->setLinks(QStringLiteral("https://store.example.com/app/2048"));
    press(smoke, "ai.manual");
    QTRY_COMPARE(dialog->sourceMaterials().size(), 1u);
    dialog->setSourceTitle(0, QStringLiteral("Lantern Harbor"));
    dialog->setSourceText(0, QStringLiteral("灯塔与小镇。"));
    dialog->setNoTranslation(true);
    press(smoke, "ai.guide.toggle");
    QTRY_VERIFY(shown(smoke, "ai.categories.auto"));
    press(smoke, "ai.generate");
    QTRY_VERIFY_WITH_TIMEOUT(dialog->hasDraft(), 15000);
    QTRY_VERIFY(shown(smoke, "ai.titleFormat"));
    shoot(smoke, *fake->state, "assistant-editor-draft");

    // The second section: the workbench over the draft, embedded.
    QVERIFY(ui_shell::click(smoke, find(smoke, "ai.section.1")));
    QTRY_COMPARE(hub->section(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(
        find(smoke, "workbench.scroller") && find(smoke, "workbench.scroller")->isVisible(), 10000);
    shoot(smoke, *fake->state, "assistant-editor-workbench");
    QVERIFY(ui_shell::click(smoke, find(smoke, "ai.section.0")));
    QTRY_COMPARE(hub->section(), 0);

    // Only appending: no question; the editor takes the body after its own.
    dialog->setReplaceTitle(false);
    press(smoke, "ai.import");
    QTRY_VERIFY_WITH_TIMEOUT(editor->content().contains(QStringLiteral("灯塔与小镇。")), 10000);
    QVERIFY(editor->content().startsWith(QStringLiteral("<p>已有正文</p>")));
    QCOMPARE(editor->title(), QStringLiteral("我的标题"));
    QCOMPARE(editor->draft().sourceMaterials.size(), 1u);
    QTRY_VERIFY(!search<AiAssistantHubState>(smoke.window()->contentItem(), QString()));

    // Opened again and closed: nothing changes.
    const QString before = editor->content();
    QVERIFY(ui_shell::click(smoke, find(smoke, "editor.tool.ai")));
    QTRY_VERIFY_WITH_TIMEOUT(shown(smoke, "ai.close"), 10000);
    QVERIFY(ui_shell::click(smoke, find(smoke, "ai.close")));
    QTRY_VERIFY(!search<AiAssistantHubState>(smoke.window()->contentItem(), QString()));
    QCOMPARE(editor->content(), before);

    // A route opened inside the assistant closes it first, then goes to the shell.
    QVERIFY(ui_shell::click(smoke, find(smoke, "editor.tool.ai")));
    QTRY_VERIFY_WITH_TIMEOUT((hub = search<AiAssistantHubState>(smoke.window()->contentItem(), QString())),
                             10000);
    hub->scope()->open(DeskRoute("drafts", "本机草稿"));
    QTRY_VERIFY(!search<AiAssistantHubState>(smoke.window()->contentItem(), QString()));
    QTRY_COMPARE(shell->route().kind(), QStringLiteral("drafts"));
    QVERIFY(smoke.settle());
  }

  // The status line sits below the panels: a new status comes into view wherever the view was.
  void statusComesIntoView() {
    UiSmoke smoke;
    DesktopShellState* shell = ui_shell::loadShell(smoke);
    QVERIFY(shell);
    AiAssistantHubState* hub = ui_shell::openAssistant(smoke, *shell);
    QVERIFY(hub);
    ui_shell::resize(smoke, QSize(680, 800));
    QQuickItem* scroller = nullptr;
    QTRY_VERIFY((scroller = find(smoke, "ai.scroller")) && scroller->isVisible());
    QVERIFY(smoke.settle());
    scroller->setProperty("contentY", 0);
    hub->dialog()->setLinks(QString());
    await(hub->dialog()->autoClassify());  // "AI 自动分类" without links
    QTRY_COMPARE(hub->dialog()->status(), QStringLiteral("请输入1至3个HTTPS作品链接，每行一个"));
    QQuickItem* status = find(smoke, "ai.status");
    QVERIFY(status);
    const auto inView = [&] {
      const QRectF box = status->mapRectToItem(scroller, QRectF(0, 0, status->width(), status->height()));
      return box.top() >= 0 && box.bottom() <= scroller->height();
    };
    QTRY_VERIFY(inView());
    shoot(smoke, *fake->state, "assistant-status");
  }

  // In the HTML view the source's selection reaches the assistant although the button takes the
  // focus from the source field.
  void selectionOfTheHtmlView() {
    UiSmoke smoke;
    DesktopShellState* shell = ui_shell::loadShell(smoke);
    QVERIFY(shell);
    shell->open(DeskRoute("editor", "新建投稿"));
    PostEditorState* editor = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (editor = search<PostEditorState>(smoke.root(), QString())) && !editor->loading(), 10000);
    editor->applyEdit(BodyEdit{QStringLiteral("<p>第一段</p><p>第二段</p>"), 0, 0});
    editor->setHtmlMode(true);
    QQuickItem* source = nullptr;
    QTRY_VERIFY((source = find(smoke, "editor.body")) && source->isVisible());
    QTRY_COMPARE(source->property("text").toString(), editor->content());
    source->forceActiveFocus();
    QMetaObject::invokeMethod(source, "select", Q_ARG(int, 13), Q_ARG(int, 16));
    QCOMPARE(source->property("selectedText").toString(), QStringLiteral("第二段"));
    // The button takes the focus from the source field, as a press does.
    find(smoke, "editor.tool.ai")->forceActiveFocus();
    QVERIFY(!source->hasActiveFocus());
    QTest::keyClick(smoke.window(), Qt::Key_Space);
    AiAssistantHubState* hub = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((hub = search<AiAssistantHubState>(smoke.window()->contentItem(), QString())),
                             10000);
    const std::optional<EditorSnapshot> snapshot = hub->editorValues().snapshot;
    QVERIFY(snapshot);
    QCOMPARE(snapshot->start, 13);
    QCOMPARE(snapshot->end, 16);
    QCOMPARE(snapshot->text.mid(13, 3), QStringLiteral("第二段"));
    QVERIFY(ui_shell::click(smoke, find(smoke, "ai.close")));
    QTRY_VERIFY(!search<AiAssistantHubState>(smoke.window()->contentItem(), QString()));
  }
};

QTEST_MAIN(AssistantSmokeTest)
#include "tst_assistant_smoke.moc"
