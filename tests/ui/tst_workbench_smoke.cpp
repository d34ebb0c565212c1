// The submission workbench as the AI assistant opens it, in the shell against the fake site and
// service: the two free tools (labelled facts of the source, the download split), one built-in AI
// tool after the consent dialog, and the confirmed facts handed back to the assistant; every tool's
// panel shown once; a long note of the model cut with "…" and shown whole when asked; no QML
// warning on the way, light and dark, wide and narrow.
#include <QQuickItem>
#include <QtTest>

#include "app/app_root.h"
#include "app/desktop_shell_state.h"
#include "core/state/app_state.h"
#include "fake_service_workbench.h"
#include "look/theme.h"
#include "pages/assistant/ai_assistant_hub_state.h"
#include "ui/workbench/submission_workbench_state.h"
#include "ui/workbench/workbench_results_model.h"
#include "ui/workbench/workbench_tools.h"
#include "ui_shell_helper.h"
#include "ui_smoke_helper.h"
// The fixture of the feed controller tests: a signed-in state, the fake site and follow service.
#include "unit/feeds/feeds_helper.cpp"

using ui_shell::find;
using ui_shell::findShown;
using ui_shell::press;
using ui_shell::reveal;
using ui_shell::search;
using ui_shell::shoot;
using ui_shell::shown;

class WorkbenchSmokeTest : public QObject, ui_shell::AssistantFixture<FeedSite, FakeWorkbenchService> {
  Q_OBJECT

 private Q_SLOTS:
  void init() { start(); }
  void cleanup() { stop(); }

  void twoLocalToolsAndOneAiToolThenApply() {
    UiSmoke smoke;
    DesktopShellState* shell = ui_shell::loadShell(smoke);
    QVERIFY(shell);
    AiAssistantHubState* hub = ui_shell::openAssistant(smoke, *shell);
    QVERIFY(hub);
    AiAssistantDialogState* assistant = hub->dialog();

    // Without a source the tool is not opened. It sits in the collapsed rules section.
    QTRY_VERIFY(shown(smoke, "ai.guide.toggle"));
    press(smoke, "ai.guide.toggle");
    QTRY_VERIFY(shown(smoke, "ai.organizeMetadata"));
    QVERIFY(smoke.settle());
    QMetaObject::invokeMethod(find(smoke, "ai.organizeMetadata"), "clicked");
    QTRY_COMPARE(assistant->status(), QStringLiteral("请先提取作品来源"));

    assistant->setLinks(QStringLiteral("https://store.example.com/app/2048"));
    press(smoke, "ai.manual");
    QTRY_COMPARE(assistant->sourceMaterials().size(), 1u);
    assistant->setSourceTitle(0, QStringLiteral("Lantern Harbor"));
    assistant->setSourceText(0, QStringLiteral("作者：Tidewater Studio\n发行日期：2026-03-14\nA cozy game."));
    QMetaObject::invokeMethod(find(smoke, "ai.organizeMetadata"), "clicked");
    QObject* dialog = search<QObject>(smoke.window()->contentItem(), QStringLiteral("ai.metadataBench"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    SubmissionWorkbenchState* bench = nullptr;
    QTRY_VERIFY((bench = dialog->property("bench").value<SubmissionWorkbenchState*>()));
    QCOMPARE(bench->task(), QStringLiteral("metadata"));
    QCOMPARE(bench->title(), QStringLiteral("Lantern Harbor"));
    QTRY_VERIFY(bench->configLoaded());
    QVERIFY(!bench->canApply());
    shoot(smoke, *fake->state, "workbench-metadata");

    // Free tool one: the labelled facts, all ticked.
    press(smoke, "workbench.localMetadata");
    QTRY_COMPARE(bench->metadata().size(), 2u);
    QCOMPARE(bench->selected(), (QList<int>{0, 1}));
    QVERIFY(bench->canApply());
    QTRY_VERIFY(shown(smoke, "workbench.fact.1"));
    reveal(smoke, "workbench.results");
    shoot(smoke, *fake->state, "workbench-facts");

    // Free tool two: the share text split into a download card; the facts are gone with the tool.
    press(smoke, "workbench.tool.download");
    QTRY_COMPARE(bench->task(), QStringLiteral("download"));
    QCOMPARE(bench->metadata().size(), 0u);
    find(smoke, "workbench.shareText")
        ->setProperty("text", "https://pan.baidu.com/s/1demo 提取码：ab12\n解压密码：harbor");
    press(smoke, "workbench.makeDownloads");
    QTRY_VERIFY(bench->result().contains(QStringLiteral("[dlbox title=\"Lantern Harbor\"")));
    QCOMPARE(bench->notes().size(), 2);
    QTRY_VERIFY(find(smoke, "workbench.after"));
    reveal(smoke, "workbench.results");
    shoot(smoke, *fake->state, "workbench-download");

    // Every tool's panel once.
    for (const WorkbenchTool& tool : workbench_tools::all()) {
      press(smoke, QStringLiteral("workbench.tool.") + tool.key);
      QTRY_COMPARE(bench->task(), tool.key);
      QVERIFY(smoke.settle());
      smoke.screenshot(QStringLiteral("workbench-tool-") + tool.key);
    }

    // One AI tool on the built-in service: consent first, then facts with their evidence. The
    // model adds a note of 200,000 characters, which shows cut with "…" until asked for whole.
    const QString longNote = QStringLiteral("模型的长备注。").repeated(28572);
    ai->addedNotes = {longNote.toStdString()};
    press(smoke, "workbench.tool.metadata");
    QTRY_VERIFY(shown(smoke, "workbench.runAi"));
    QVERIFY(!fake->state->verified());
    press(smoke, "workbench.runAi");
    QTRY_VERIFY_WITH_TIMEOUT(shown(smoke, "confirm.action"), 10000);
    QCOMPARE(ai->requests.size(), 0);
    QVERIFY(ui_shell::click(smoke, findShown(smoke, "confirm.action")));
    QTRY_VERIFY_WITH_TIMEOUT(!bench->busy() && bench->metadata().size() == 2, 15000);
    QCOMPARE(bench->error(), QString());
    QCOMPARE(ai->requests.size(), 1);
    QCOMPARE(ai->requests[0]["task"], "metadata");
    QVERIFY(fake->state->verified());
    reveal(smoke, "workbench.results");
    shoot(smoke, *fake->state, "workbench-ai-facts");

    // The second fact unticked; the first comes back to the assistant.
    press(smoke, "workbench.fact.1");
    QTRY_COMPARE(bench->selected(), QList<int>{0});
    const int last = int(bench->notes().size()) - 1;
    QCOMPARE(bench->notes().at(last), longNote);
    const QString noteName = QStringLiteral("workbench.note.%1").arg(last);
    QQuickItem* note = find(smoke, noteName);
    QVERIFY(note);
    const QString cut = note->property("text").toString();
    QVERIFY2(cut.endsWith(u'…') && cut.size() <= WorkbenchResultsModel::noteChars + 1,
             qPrintable(cut.right(20)));
    const QString whole = QStringLiteral("• ") + longNote;
    QVERIFY(whole.startsWith(cut.chopped(1)));
    reveal(smoke, noteName);
    shoot(smoke, *fake->state, "workbench-long-note");
    press(smoke, noteName + ".whole");
    QTRY_COMPARE(note->property("text").toString(), whole);
    press(smoke, noteName + ".whole");
    QTRY_COMPARE(note->property("text").toString(), cut);
    ai->addedNotes.clear();
    press(smoke, "workbench.apply");
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(assistant->factLines(), QStringList{QStringLiteral("作者：Tidewater Studio")});
    QCOMPARE(assistant->status(), QStringLiteral("已确认 1 项作品资料；生成后可随正文导入"));
    QVERIFY(smoke.settle());
  }
};

QTEST_MAIN(WorkbenchSmokeTest)
#include "tst_workbench_smoke.moc"
