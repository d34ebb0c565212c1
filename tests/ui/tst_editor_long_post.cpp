// The post editor page at its own size, in a loaded shell: a long draft opens and every edit of
// it (a key, a deletion, a typed "<", undo, a toolbar action) changes a small window of the
// body's fields in both views, never the whole text. The work is counted, not timed: whole fills
// of the visual document, whole parses of the body by the visual model, lines whose format was
// set again, the stretch of each document change. Also what the page shows of a reopened
// draft, clicks below the last line, the editor's panel in the HTML view, and the export dialog's
// shortcut label.
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

#include "app/app_root.h"
#include "app/desktop_shell_state.h"
#include "core/state/app_state.h"
#include "look/line_pitch.h"
#include "pages/authoring/post_editor_state.h"
#include "pages/authoring/post_editor_tools.h"
#include "test_await.h"
#include "ui/editor/field_text.h"
#include "ui/editor/visual_editor_surface.h"
#include "ui_shell_helper.h"
#include "unit/authoring/authoring_helper.cpp"

using namespace ui_shell;
using Json = nlohmann::ordered_json;

namespace {

constexpr int kParagraphs = 1500;

constexpr int kRules = kParagraphs / 50;

// About 150,000 characters: paragraphs of Chinese text with bold and coloured runs, and a rule
// (an inline object of the visual view) after every fiftieth.
QString longBody() {
  QString body;
  for (int i = 0; i < kParagraphs; ++i) {
    body += QStringLiteral(
                "<p>第%1段，岚帆的正文编辑器只改可见文字，<strong>标签样式</strong>与"
                "<span style=\"color:#8a6adb\">组件</span>都原样保留，长文也一样。</p>\n")
                .arg(i);
    if (i % 50 == 25) body += QStringLiteral("<hr>\n");
  }
  return body;
}

QQuickItem* named(UiSmoke& smoke, const char* name) {
  QQuickItem* item = nullptr;
  [&] { QTRY_VERIFY_WITH_TIMEOUT((item = find(smoke, QString::fromUtf8(name))), 60000); }();
  return item;
}

QTextDocument* documentOf(QQuickItem* field) {
  return field->property("textDocument").value<QQuickTextDocument*>()->textDocument();
}

// The largest stretch one change of the document replaced, over the changes seen.
int widest(const QSignalSpy& changes) {
  int most = 0;
  for (const QList<QVariant>& change : changes)
    most = std::max({most, change.at(1).toInt(), change.at(2).toInt()});
  return most;
}

struct OpenPage {
  AuthoringFixture fixture;
  UiSmoke smoke;
  DesktopShellState* shell = nullptr;
  PostEditorState* editor = nullptr;
  PostEditorTools* tools = nullptr;

  bool open(const QString& body, bool html) {
    test::await(fixture.state->saveDraft(QStringLiteral("dynamic-long"),
                                         Json{{"title", "长篇"},
                                              {"content", body.toStdString()},
                                              {"html", true},
                                              {"editor_mode", html ? "source" : "visual"}}));
    AppRoot::setState(fixture.state.get());
    if (!smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml"))) return false;
    [&] { QTRY_VERIFY_WITH_TIMEOUT((shell = search<DesktopShellState>(smoke.root(), QString())), 30000); }();
    if (!shell) return false;
    shell->open(DeskRoute(QStringLiteral("editor"), QStringLiteral("长篇"), QStringLiteral("dynamic-long")));
    [&] { QTRY_VERIFY_WITH_TIMEOUT((editor = search<PostEditorState>(smoke.root(), QString())), 30000); }();
    if (!editor) return false;
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!editor->loading(), 60000); }();
    tools = search<PostEditorTools>(smoke.root(), QString());
    return tools && editor->htmlMode() == html;
  }
  ~OpenPage() { AppRoot::setState(nullptr); }
};

}  // namespace

class EditorLongPostTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void editsStaySmallInTheVisualView() {
    OpenPage page;
    QVERIFY(page.open(longBody(), false));
    QQuickItem* field = named(page.smoke, "visualEditorField");
    auto* surface = search<VisualEditorSurface>(page.smoke.root(), QString());
    QVERIFY(surface);
    QTRY_VERIFY_WITH_TIMEOUT(documentOf(field)->characterCount() > 50000, 60000);
    QVERIFY(page.smoke.settle());
    // Filled once, after the field had its width.
    QCOMPARE(surface->fills(), 1);
    const int fills = surface->fills();
    const int parses = surface->wholeParses();
    const qint64 formatted = line_pitch::formattedBlocks();
    const int drawn = surface->objectDraws();
    QSignalSpy changes(documentOf(field), &QTextDocument::contentsChange);

    field->forceActiveFocus();  // the field is taller than the window: its centre is off screen
    QTRY_VERIFY(field->hasActiveFocus());
    QMetaObject::invokeMethod(field, "select", Q_ARG(int, 5000), Q_ARG(int, 5000));
    const QString before = page.editor->content();
    // A key in the text lands in the style the view gives it: the document changes once (one
    // layout), not a second time to draw it again.
    const int patches = surface->patches();
    typeText(page.smoke.window(), "a");
    QTRY_VERIFY(page.editor->content() != before);
    QCoreApplication::processEvents();
    QCOMPARE(changes.size(), 1);
    QCOMPARE(surface->patches(), patches);
    typeText(page.smoke.window(), "<");
    QTest::keyClick(page.smoke.window(), Qt::Key_Backspace);
    QVERIFY(page.editor->content().contains(QStringLiteral("a")));
    page.tools->run(QStringLiteral("bold"));
    QTRY_VERIFY(page.editor->content().contains(QStringLiteral("<strong>加粗文字</strong>")));
    page.editor->undoEdit(false);
    QTRY_VERIFY(!page.editor->content().contains(QStringLiteral("加粗文字")));
    // The key, the "<" (a reference of four characters: a step of its own) and the deletion.
    for (int i = 0; i < 4 && page.editor->content() != before; ++i) page.editor->undoEdit(false);
    QCOMPARE(page.editor->content(), before);
    QCoreApplication::processEvents();

    QCOMPARE(surface->fills(), fills);  // never the whole document again
    // The model read again only the stretch around each change: the key, the "<", the
    // deletion, the bold tool and every undo; the deletion cleaned empty markup only around it.
    QCOMPARE(surface->wholeParses(), parses);
    QCOMPARE(surface->controller().wholeCleanups(), 0);
    // The field draws again only the lines in view: not every object of the body at each edit.
    QVERIFY2(surface->objectDraws() - drawn < kRules,
             qPrintable(QStringLiteral("%1 objects drawn").arg(surface->objectDraws() - drawn)));
    QVERIFY(line_pitch::formattedBlocks() - formatted <= 8);  // only lines that were made
    QVERIFY2(widest(changes) < 200, qPrintable(QString::number(widest(changes))));

    // The source view takes the body in one change, its lines already at their pitch: one
    // layout of the whole text, not a second one to space its lines.
    QQuickItem* source = named(page.smoke, "editor.body");
    QSignalSpy filled(documentOf(source), &QTextDocument::contentsChange);
    page.editor->setHtmlMode(true);
    QTRY_COMPARE_WITH_TIMEOUT(source->property("text").toString(), page.editor->content(), 60000);
    QVERIFY(page.smoke.settle());
    const int whole = int(std::count_if(filled.begin(), filled.end(), [&](const QList<QVariant>& change) {
      return change.at(2).toInt() > page.editor->content().size() / 2;
    }));
    QCOMPARE(whole, 1);
    const int pitch = line_pitch::pixels(page.editor->fontSize(), 1.8);
    QCOMPARE(line_pitch::of(documentOf(source)), pitch);
    const QTextBlockFormat middle =
        documentOf(source)->findBlock(documentOf(source)->characterCount() / 2).blockFormat();
    QCOMPARE(middle.lineHeightType(), int(QTextBlockFormat::FixedHeight));
    QCOMPARE(middle.lineHeight(), double(pitch));
  }

  void editsStaySmallInTheSourceView() {
    OpenPage page;
    QVERIFY(page.open(longBody(), true));
    QQuickItem* field = named(page.smoke, "editor.body");
    QTRY_COMPARE_WITH_TIMEOUT(field->property("text").toString(), page.editor->content(), 60000);
    QVERIFY(page.smoke.settle());
    page.smoke.screenshot(QStringLiteral("editor-long-source"));
    auto* fieldText = search<FieldText>(page.smoke.root(), QString());
    QVERIFY(fieldText);
    const int reads = fieldText->wholeReads();
    const qint64 formatted = line_pitch::formattedBlocks();
    QSignalSpy changes(documentOf(field), &QTextDocument::contentsChange);

    field->forceActiveFocus();  // the field is taller than the window: its centre is off screen
    QTRY_VERIFY(field->hasActiveFocus());
    QMetaObject::invokeMethod(field, "select", Q_ARG(int, 6000), Q_ARG(int, 6000));
    const QString before = page.editor->content();
    typeText(page.smoke.window(), "b<");
    QTest::keyClick(page.smoke.window(), Qt::Key_Backspace);
    QTRY_COMPARE(page.editor->content().size(), before.size() + 1);
    page.tools->run(QStringLiteral("italic"));
    QTRY_VERIFY(page.editor->content().contains(QStringLiteral("<em>斜体文字</em>")));
    QTRY_COMPARE(field->property("text").toString(), page.editor->content());
    // Typed keys merge into one step only when they come quickly one after another: on a loaded
    // machine each may be a step of its own.
    for (int i = 0; i < 4 && page.editor->content() != before; ++i) {
      const QString step = page.editor->content();
      QTest::keyClick(page.smoke.window(), Qt::Key_Z, Qt::ControlModifier);
      QTRY_VERIFY(page.editor->content() != step);
    }
    QCOMPARE(page.editor->content(), before);
    QTRY_COMPARE(field->property("text").toString(), before);
    QCoreApplication::processEvents();

    QVERIFY(line_pitch::formattedBlocks() - formatted <= 8);
    QVERIFY2(widest(changes) < 200, qPrintable(QString::number(widest(changes))));
    // The editor learnt each edit of the field from the stretch it changed: the field's text was
    // never read whole (nor built whole through its `text`, which the checks above do only after
    // the edits).
    QCOMPARE(fieldText->wholeReads(), reads);
    // Text that came through the document and not the field's `text`: the field still draws
    // only the lines in view.
    QVERIFY(field->flags().testFlag(QQuickItem::ItemObservesViewport));

    // A no-break space typed in the source stays one (the field's plain text makes it a space).
    QTest::sendKeyEvent(QTest::Click, page.smoke.window(), Qt::Key_nobreakspace, QChar(0x00A0),
                        Qt::NoModifier);
    QTRY_VERIFY(page.editor->content().contains(QChar(0x00A0)));
    QTest::keyClick(page.smoke.window(), Qt::Key_Backspace);
    QTRY_COMPARE(page.editor->content(), before);

    // Switching views fills the visual document once; back in the source nothing is replaced
    // that did not change.
    page.editor->setHtmlMode(false);
    auto* surface = search<VisualEditorSurface>(page.smoke.root(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(surface->fills() >= 1, 30000);
    changes.clear();
    page.editor->setHtmlMode(true);
    QTRY_COMPARE(field->property("text").toString(), page.editor->content());
    QCOMPARE(widest(changes), 0);

    // Edits in the source, then the visual view again: the model reads again only what the
    // edits changed, and the visual document is not filled again.
    const int parses = surface->wholeParses();
    const int fills = surface->fills();
    QTRY_VERIFY(field->hasActiveFocus());
    typeText(page.smoke.window(), "c");
    QTRY_COMPARE(page.editor->content().size(), before.size() + 1);
    page.tools->run(QStringLiteral("bold"));
    QTRY_VERIFY(page.editor->content().contains(QStringLiteral("<strong>加粗文字</strong>")));
    page.editor->undoEdit(false);
    QTRY_VERIFY(!page.editor->content().contains(QStringLiteral("加粗文字")));
    page.editor->setHtmlMode(false);
    QTRY_COMPARE(surface->source(), page.editor->content());
    QCOMPARE(surface->wholeParses(), parses);
    QCOMPARE(surface->fills(), fills);
  }

  // A reopened draft: the status line counts the visible text, a click below the last line puts
  // the caret in the body, the HTML view opens the editor's own panel, and the export dialog
  // names this platform's shortcut.
  void thePageAroundTheBody() {
    OpenPage page;
    QVERIFY(page.open(QStringLiteral("<p>短短<strong>一段</strong></p>"), false));
    QQuickItem* status = named(page.smoke, "editor.statusLine");
    QTRY_COMPARE(status->property("text").toString(), QStringLiteral("正文 4 字符 · 编辑字号 14"));

    QQuickItem* title = named(page.smoke, "editor.title");
    QVERIFY(click(page.smoke, title));
    QQuickItem* field = named(page.smoke, "visualEditorField");
    // Below the one line of text, inside the window.
    QVERIFY(field->height() > 200);
    const double top = field->mapToScene(QPointF(0, 0)).y();
    const double below = std::min(field->height() - 12, page.smoke.window()->height() - 8 - top);
    QVERIFY(below > 80);
    const QPointF low = field->mapToScene(QPointF(field->width() / 2, below));
    QTest::mouseClick(page.smoke.window(), Qt::LeftButton, {}, low.toPoint());
    QTRY_VERIFY(field->hasActiveFocus());
    typeText(page.smoke.window(), "z");
    QTRY_COMPARE(page.editor->content(), QStringLiteral("<p>短短<strong>一段z</strong></p>"));
    QVERIFY(!page.editor->title().contains(u'z'));

    page.editor->setHtmlMode(true);
    QQuickItem* source = named(page.smoke, "editor.body");
    QTRY_VERIFY(source->isVisible());
    const QPointF inSource = source->mapToScene(QPointF(40, 20));
    QTest::mouseClick(page.smoke.window(), Qt::RightButton, {}, inSource.toPoint());
    QObject* menu = search<QObject>(page.smoke.root(), QStringLiteral("editor.context.menu"));
    QVERIFY(menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    // ... and not the field's generic one.
    auto* fieldMenu = source->property("contextMenu").value<QObject*>();
    QVERIFY(fieldMenu);
    QVERIFY(!fieldMenu->property("menu").value<QObject*>()->property("opened").toBool());
    QVERIFY(click(page.smoke, named(page.smoke, "editor.menu.group.段落")));
    QVERIFY(click(page.smoke, named(page.smoke, "editor.menu.引用")));
    QTRY_VERIFY(page.editor->content().contains(QStringLiteral("<blockquote>")));
    QVERIFY(page.smoke.settle());

    page.tools->run(QStringLiteral("export"));
    QQuickItem* exportText = named(page.smoke, "editor.exportText");
    QTRY_VERIFY(exportText->isVisible());
    QVERIFY(exportText->property("text").toString().contains(QStringLiteral("Ctrl+P")));
    QVERIFY(!exportText->property("text").toString().contains(QStringLiteral("⌘")));
  }
};

QTEST_MAIN(EditorLongPostTest)
#include "tst_editor_long_post.moc"
