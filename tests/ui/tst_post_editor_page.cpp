// The post editor page driven by keyboard in a loaded shell: typing in the visual view, the body's
// shortcuts, the toolbar reached with Tab, find and replace, the narrow tools and the sheet; the
// page light and dark, wide and narrow, in both views. The page opens without its dialogs and
// makes each at its first opening; its first frame shows the form and progress where the tools and
// the body come in the frames after.
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "app/app_root.h"
#include "app/desktop_shell_state.h"
#include "core/state/app_state.h"
#include "look/theme.h"
#include "pages/authoring/post_editor_state.h"
#include "pages/authoring/post_editor_tools.h"
#include "ui_shell_helper.h"
#include "unit/authoring/authoring_helper.cpp"

using namespace ui_shell;

namespace {

QQuickItem* focused(UiSmoke& smoke) { return smoke.window()->activeFocusItem(); }

// Whether the focus is on the item named `name` or inside it (a dialog's field wrapper).
bool focusedWithin(UiSmoke& smoke, const QString& name) {
  for (QQuickItem* at = focused(smoke); at; at = at->parentItem())
    if (at->objectName() == name) return true;
  return false;
}

// Tab until the item named `name` has the focus (at most `steps` presses).
bool tabTo(UiSmoke& smoke, const QString& name, int steps = 120) {
  for (int i = 0; i < steps; ++i) {
    if (focused(smoke) && focused(smoke)->objectName() == name) return true;
    QTest::keyClick(smoke.window(), Qt::Key_Tab);
  }
  return focused(smoke) && focused(smoke)->objectName() == name;
}

QQuickItem* named(UiSmoke& smoke, const char* name) {
  QQuickItem* item = nullptr;
  [&] {
    QTRY_VERIFY_WITH_TIMEOUT((item = search<QQuickItem>(smoke.root(), QString::fromUtf8(name), true)), 30000);
  }();
  return item;
}

// The editor page's dialogs and choosers, each by the kind its tool announces and its name.
struct PageDialog {
  const char* kind;
  const char* name;
};
const PageDialog kPageDialogs[] = {
    {"find", "editor.findDialog"},
    {"color", "editor.colorDialog"},
    {"background", "editor.colorDialog"},
    {"fontSize", "editor.fontSizeDialog"},
    {"help", "editor.helpDialog"},
    {"export", "editor.exportDialog"},
    {"sheet", "editor.sheet"},
};

// How many objects of the Qt Quick class `type` ("QQuickToolTip"), or of one derived from it, the
// items drawn below `at` hold.
int countBelow(QQuickItem* at, const char* type) {
  int count = 0;
  for (QObject* one : at->findChildren<QObject*>(Qt::FindDirectChildrenOnly))
    count += one->inherits(type) ? 1 : 0;
  for (QQuickItem* child : at->childItems()) count += countBelow(child, type);
  return count;
}

// Whether a spinner is drawn below `at`.
bool spinnerShown(QQuickItem* at) {
  if (!at || !at->isVisible()) return false;
  if (QByteArray(at->metaObject()->className()).startsWith("Spinner_QMLTYPE")) return true;
  for (QQuickItem* child : at->childItems())
    if (spinnerShown(child)) return true;
  return false;
}

// A printable key sent straight to the window's focus: nothing else runs in between (QTest's own
// key clicks let the event loop turn, and a frame with it).
void sendKey(QQuickWindow* window, Qt::Key key, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(window, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(window, &release);
}

// The page's tools and body are made and on screen, in a frame drawn since (what the user sees
// before reaching for them).
bool bodyShown(UiSmoke& smoke) {
  bool drawn = false;
  [&] {
    QTRY_VERIFY_WITH_TIMEOUT(search<QQuickItem>(smoke.root(), QStringLiteral("editor.work"), true), 30000);
    const auto watch = QObject::connect(smoke.window(), &QQuickWindow::frameSwapped, [&] { drawn = true; });
    smoke.window()->update();
    QTRY_VERIFY_WITH_TIMEOUT(drawn, 30000);
    QObject::disconnect(watch);
  }();
  return drawn;
}

// The client's root, signed in: its shell once it is there.
DesktopShellState* shellOf(UiSmoke& smoke) {
  DesktopShellState* shell = nullptr;
  [&] {
    QVERIFY(smoke.load(QUrl("qrc:/Lyrano/App/LyranoApp.qml")));
    QTRY_VERIFY_WITH_TIMEOUT((shell = search<DesktopShellState>(smoke.root(), QString())), 30000);
  }();
  return shell;
}

PostEditorState* openEditor(UiSmoke& smoke, DesktopShellState& shell) {
  shell.open(DeskRoute(QStringLiteral("editor"), QStringLiteral("新建投稿")));
  PostEditorState* editor = nullptr;
  [&] {
    QTRY_VERIFY_WITH_TIMEOUT((editor = search<PostEditorState>(smoke.root(), QString())), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!editor->loading(), 30000);
    QVERIFY(bodyShown(smoke));
  }();
  return editor;
}

}  // namespace

class PostEditorPageTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cleanup() {
    AppRoot::setState(nullptr);
    Theme::instance()->setDark(false);
  }

  void keyboardDrivesTheEditor() {
    AuthoringFixture fixture;
    AppRoot::setState(fixture.state.get());
    UiSmoke smoke;
    DesktopShellState* shell = shellOf(smoke);
    QVERIFY(shell);
    PostEditorState* editor = openEditor(smoke, *shell);
    QVERIFY(editor);
    QVERIFY(!editor->htmlMode());

    // Typing in the visual view writes the source; Ctrl+B wraps, Ctrl+Z takes it back.
    QQuickItem* field = named(smoke, "visualEditorField");
    // Into the box's first line: the box reaches below the window.
    QTest::mouseClick(smoke.window(), Qt::LeftButton, {}, field->mapToScene(QPointF(40, 20)).toPoint());
    QTRY_VERIFY(field->hasActiveFocus());
    typeText(smoke.window(), "rain");
    QTRY_COMPARE(editor->content(), QStringLiteral("rain"));
    QTest::keyClick(smoke.window(), Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(editor->content(), QStringLiteral("rain<strong>文字</strong>"));
    QTest::keyClick(smoke.window(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor->content(), QStringLiteral("rain"));
    QTest::keyClick(smoke.window(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(editor->content(), QStringLiteral("rain<strong>文字</strong>"));
    QTest::keyClick(smoke.window(), Qt::Key_Z, Qt::ControlModifier);

    // The toolbar by Tab: from the title to the italic tool, Space presses it.
    QVERIFY(click(smoke, named(smoke, "editor.title")));
    QVERIFY(tabTo(smoke, QStringLiteral("editor.tool.italic")));
    QTest::keyClick(smoke.window(), Qt::Key_Space);
    QTRY_COMPARE(editor->content(), QStringLiteral("rain<em>斜体文字</em>"));

    // Find and replace from the keyboard: Ctrl+F in the body, the fields, then "全部替换".
    QTRY_VERIFY(field->hasActiveFocus());
    QTest::keyClick(smoke.window(), Qt::Key_F, Qt::ControlModifier);
    QQuickItem* find = named(smoke, "editor.find");
    QTRY_VERIFY(find->hasActiveFocus());
    typeText(smoke.window(), "ain");
    QTest::keyClick(smoke.window(), Qt::Key_Tab);
    typeText(smoke.window(), "oad");
    QVERIFY(tabTo(smoke, QStringLiteral("editor.replaceAll"), 8));
    QTest::keyClick(smoke.window(), Qt::Key_Space);
    QTRY_COMPARE(editor->content(), QStringLiteral("road<em>斜体文字</em>"));
    QCOMPARE(named(smoke, "editor.findStatus")->property("text").toString(),
             QStringLiteral("已替换 1 处，可使用撤销恢复"));
    QTest::keyClick(smoke.window(), Qt::Key_Escape);
    QCOMPARE(shell->route().kind(), QStringLiteral("editor"));  // Esc closes the dialog only
    QTRY_VERIFY(field->hasActiveFocus());  // the closed dialog gives the body its focus back

    // Block dialogs from the toolbar by keyboard: the link (text, Tab, address, Enter) and the
    // table (Tab to its confirm button).
    QVERIFY(click(smoke, named(smoke, "editor.title")));
    QVERIFY(tabTo(smoke, QStringLiteral("editor.tool.link")));
    QTest::keyClick(smoke.window(), Qt::Key_Space);
    QTRY_VERIFY(focusedWithin(smoke, QStringLiteral("link.text")));
    QTest::keyClick(smoke.window(), Qt::Key_A, Qt::ControlModifier);
    typeText(smoke.window(), "go");
    QTest::keyClick(smoke.window(), Qt::Key_Tab);
    typeText(smoke.window(), "https://a.example");
    QTest::keyClick(smoke.window(), Qt::Key_Return);
    QTRY_VERIFY(editor->content().contains(u"<a href=\"https:&#47;&#47;a.example\">go</a>"));
    QTRY_VERIFY(!search<QObject>(smoke.root(), QStringLiteral("editor.linkDialog")));  // closed and gone
    QVERIFY(click(smoke, named(smoke, "editor.title")));
    QVERIFY(tabTo(smoke, QStringLiteral("editor.tool.table")));
    QTest::keyClick(smoke.window(), Qt::Key_Space);
    QTRY_VERIFY(search<QObject>(smoke.root(), QStringLiteral("editor.tableDialog")));
    QVERIFY(tabTo(smoke, QStringLiteral("table.confirm"), 60));
    QTest::keyClick(smoke.window(), Qt::Key_Space);
    QTRY_VERIFY(editor->content().contains(u"<table"));
    editor->undoEdit(false);
    editor->undoEdit(false);
    QCOMPARE(editor->content(), QStringLiteral("road<em>斜体文字</em>"));
    QVERIFY(smoke.settle());

    // The shell builds the page again for the narrow layout: what it holds comes back.
    const auto reopened = [&] {
      QTRY_VERIFY_WITH_TIMEOUT((editor = search<PostEditorState>(smoke.root(), QString())), 30000);
      QTRY_VERIFY_WITH_TIMEOUT(!editor->loading(), 30000);
      QVERIFY(bodyShown(smoke));
    };
    shoot(smoke, *fixture.state, QStringLiteral("editor-visual"), [&] { return bodyShown(smoke); });
    reopened();
    QCOMPARE(editor->content(), QStringLiteral("road<em>斜体文字</em>"));

    // The narrow window: its tools, and the sheet opened and used by keyboard.
    resize(smoke, QSize(680, 800));
    QVERIFY(smoke.settle());
    QQuickItem* more = named(smoke, "editor.tile.sheet");
    more->forceActiveFocus();
    QTest::keyClick(smoke.window(), Qt::Key_Return);
    QObject* sheet = search<QObject>(smoke.root(), QStringLiteral("editor.sheet"));
    QVERIFY(sheet);
    QTRY_VERIFY(sheet->property("opened").toBool());
    QVERIFY(smoke.settle());
    smoke.screenshot(QStringLiteral("editor-sheet-light-narrow"));
    // A tile opens its block dialog through the toolbar's opener: the external link, by keyboard.
    QVERIFY(tabTo(smoke, QStringLiteral("editor.tile.externalLink"), 60));
    QTest::keyClick(smoke.window(), Qt::Key_Return);
    QTRY_VERIFY(!sheet->property("visible").toBool());
    QTRY_VERIFY(focusedWithin(smoke, QStringLiteral("external.url")));
    typeText(smoke.window(), "https://v.example/9");
    QTest::keyClick(smoke.window(), Qt::Key_Return);
    QTRY_VERIFY(editor->content().contains(u"[iframe]https://v.example/9[/iframe]"));
    QTRY_VERIFY(!search<QObject>(smoke.root(), QStringLiteral("editor.externalDialog")));  // closed and gone
    editor->undoEdit(false);
    QCOMPARE(editor->content(), QStringLiteral("road<em>斜体文字</em>"));
    QVERIFY(smoke.settle());
    more = named(smoke, "editor.tile.sheet");  // the tools are laid out afresh after an edit
    more->forceActiveFocus();
    QTest::keyClick(smoke.window(), Qt::Key_Return);
    QTRY_VERIFY(sheet->property("opened").toBool());
    QVERIFY(tabTo(smoke, QStringLiteral("editor.tile.selectAll"), 60));
    QTest::keyClick(smoke.window(), Qt::Key_Return);
    QTRY_VERIFY(!sheet->property("visible").toBool());
    QTRY_COMPARE(editor->bodyView().visibleSelection(), (std::pair<qsizetype, qsizetype>{0, 8}));

    resize(smoke, QSize(1280, 820));
    QVERIFY(smoke.settle());
    reopened();

    // The body's context menu opens on a right click; its entries run the page's tools on the
    // selection the body had when it opened.
    QVERIFY(smoke.settle());
    field = named(smoke, "visualEditorField");
    const QPoint inField = field->mapToScene(QPointF(40, 20)).toPoint();
    QTest::mouseClick(smoke.window(), Qt::RightButton, {}, inField);
    QObject* menu = search<QObject>(smoke.root(), QStringLiteral("editor.context.menu"));
    QVERIFY(menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    QVERIFY(click(smoke, named(smoke, "editor.menu.group.段落")));
    QTRY_COMPARE(named(smoke, "editor.menu.引用")->isVisible(), true);
    const QString beforeQuote = editor->content();
    QVERIFY(click(smoke, named(smoke, "editor.menu.引用")));
    QTRY_VERIFY(editor->content() != beforeQuote);
    QVERIFY(editor->content().contains(QStringLiteral("<blockquote>")));
    editor->undoEdit(false);
    QCOMPARE(editor->content(), beforeQuote);

    // The HTML view keeps the body and the selection; the chip switches by Space.
    named(smoke, "editor.htmlMode")->forceActiveFocus();
    QTest::keyClick(smoke.window(), Qt::Key_Space);
    QTRY_VERIFY(editor->htmlMode());
    QTRY_COMPARE(named(smoke, "editor.body")->property("text").toString(), editor->content());
    // The visible selection of all the text ends inside the em element, after its last character.
    QCOMPARE(named(smoke, "editor.body")->property("selectedText").toString(),
             QStringLiteral("road<em>斜体文字"));
    QVERIFY(smoke.settle());
    shoot(smoke, *fixture.state, QStringLiteral("editor-html"), [&] { return bodyShown(smoke); });
  }

  // The frame after the click holds the heading and the form, with a spinner in the card where the
  // tools and the body will be (their shapes around it); they are made after that frame. What the user typed
  // into the title before then stays there, and so does the focus.
  void toolsAndBodyComeAfterTheFirstFrame() {
    AuthoringFixture fixture;
    AppRoot::setState(fixture.state.get());
    UiSmoke smoke;
    DesktopShellState* shell = shellOf(smoke);
    QVERIFY(shell);
    QVERIFY(smoke.settle());

    struct Frame {
      bool drawn = false;
      bool spinner = false;
      bool tools = false;
      bool body = false;
    } first;
    QQuickWindow* window = smoke.window();
    const auto watch = connect(window, &QQuickWindow::frameSwapped, this, [&] {
      if (std::exchange(first.drawn, true)) return;
      first.spinner = spinnerShown(search<QQuickItem>(smoke.root(), QStringLiteral("editor.workCard")));
      first.tools = search<QQuickItem>(smoke.root(), QStringLiteral("editor.toolbar")) != nullptr;
      first.body = search<QQuickItem>(smoke.root(), QStringLiteral("visualEditorField")) != nullptr;
    });
    shell->open(DeskRoute(QStringLiteral("editor"), QStringLiteral("新建投稿")));
    // Nothing drawn yet: the page stands without its tools and body; keys go to the title.
    auto* editor = search<PostEditorState>(smoke.root(), QString());
    QVERIFY(editor);
    QVERIFY(!first.drawn);
    QVERIFY(!search<QQuickItem>(smoke.root(), QStringLiteral("editor.toolbar")));
    QQuickItem* title = search<QQuickItem>(smoke.root(), QStringLiteral("editor.title"));
    QVERIFY(title);
    title->forceActiveFocus();
    sendKey(window, Qt::Key_R, QStringLiteral("r"));
    sendKey(window, Qt::Key_A, QStringLiteral("a"));
    QVERIFY(!first.drawn);

    QTRY_VERIFY_WITH_TIMEOUT(first.drawn, 30000);
    disconnect(watch);
    QVERIFY(first.spinner);
    QVERIFY(!first.tools);
    QVERIFY(!first.body);
    sendKey(window, Qt::Key_I, QStringLiteral("i"));
    QTRY_VERIFY_WITH_TIMEOUT(search<QQuickItem>(smoke.root(), QStringLiteral("visualEditorField"), true),
                             30000);
    QVERIFY(search<QQuickItem>(smoke.root(), QStringLiteral("editor.toolbar"), true));
    sendKey(window, Qt::Key_N, QStringLiteral("n"));
    QVERIFY(smoke.settle());
    QVERIFY(!spinnerShown(search<QQuickItem>(smoke.root(), QStringLiteral("editor.workCard"))));
    QVERIFY(title->hasActiveFocus());
    QCOMPARE(editor->title(), QStringLiteral("rain"));
  }

  // A page made in a window that draws nothing (not yet shown, minimised) is not left waiting for a
  // frame: it is told on the next turn of the event loop.
  void firstFrameOfAWindowThatDrawsNothing() {
    UiSmoke smoke;
    QQuickWindow hidden;
    QQmlComponent component(&smoke.engine());
    component.setData("import Lyrano.App\nFirstFrame {}", QUrl());
    std::unique_ptr<QObject> made(component.beginCreate(smoke.engine().rootContext()));
    auto* gate = qobject_cast<QQuickItem*>(made.get());
    QVERIFY2(gate, qPrintable(component.errorString()));
    gate->setParentItem(hidden.contentItem());
    component.completeCreate();
    QVERIFY(!gate->property("drawn").toBool());
    QTRY_VERIFY(gate->property("drawn").toBool());
  }

  // Opening the page builds none of its dialogs, and its toolbar carries one tooltip for all its
  // tools; each dialog is made when it first opens, kept for the next opening, and drawn light
  // and dark, wide and narrow.
  void dialogsAreMadeWhenOpened() {
    AuthoringFixture fixture;
    AppRoot::setState(fixture.state.get());
    UiSmoke smoke;
    DesktopShellState* shell = shellOf(smoke);
    QVERIFY(shell);
    PostEditorState* editor = openEditor(smoke, *shell);
    QVERIFY(editor);
    QVERIFY(smoke.settle());
    for (const PageDialog& dialog : kPageDialogs)
      QVERIFY2(!search<QObject>(smoke.root(), QString::fromLatin1(dialog.name)), dialog.name);
    QVERIFY(!search<QObject>(smoke.root(), QStringLiteral("categories.dialog")));
    // The toolbar's fifty-odd tools carry none of their own: the one tooltip there is the AI
    // button's.
    QCOMPARE(countBelow(named(smoke, "editor.toolbar"), "QQuickToolTip"), 1);

    for (QSize size : {QSize(1280, 820), QSize(680, 800)}) {
      resize(smoke, size);
      QVERIFY(smoke.settle());
      editor = search<PostEditorState>(smoke.root(), QString());  // the page is built for the size
      QTRY_VERIFY_WITH_TIMEOUT(editor && !editor->loading(), 30000);
      auto* tools = search<PostEditorTools>(smoke.root(), QString());
      QVERIFY(tools);
      for (const PageDialog& one : kPageDialogs) {
        const QString name = QString::fromLatin1(one.name);
        QPointer<QObject> made = search<QObject>(smoke.root(), name);
        tools->run(QString::fromLatin1(one.kind));
        QObject* dialog = search<QObject>(smoke.root(), name);
        QVERIFY2(dialog, one.kind);
        if (made) QCOMPARE(dialog, made.data());  // kept from its first opening
        QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 30000);
        for (bool dark : {false, true}) {
          test::await(fixture.state->setDark(dark));
          QVERIFY(smoke.settle());
          QTest::qWait(60);
          smoke.screenshot(QStringLiteral("editor-page-dialog-") + QString::fromLatin1(one.kind) +
                           (dark ? "-dark" : "-light") + (size.width() > 700 ? "-wide" : "-narrow"));
        }
        test::await(fixture.state->setDark(false));
        QMetaObject::invokeMethod(dialog, "close");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), 30000);
        QVERIFY(smoke.settle());
      }
      // The categories' chooser, made at its first opening as well.
      QVERIFY(click(smoke, named(smoke, "editor.categories")));
      QObject* categories = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT(
          (categories = search<QObject>(smoke.root(), QStringLiteral("categories.dialog"))) &&
              categories->property("opened").toBool(),
          30000);
      for (bool dark : {false, true}) {
        test::await(fixture.state->setDark(dark));
        QVERIFY(smoke.settle());
        QTest::qWait(60);
        smoke.screenshot(QStringLiteral("editor-page-dialog-categories") + (dark ? "-dark" : "-light") +
                         (size.width() > 700 ? "-wide" : "-narrow"));
      }
      test::await(fixture.state->setDark(false));
      QMetaObject::invokeMethod(categories, "close");
      QTRY_VERIFY_WITH_TIMEOUT(!categories->property("visible").toBool(), 30000);
      QVERIFY(smoke.settle());
    }
    resize(smoke, QSize(1280, 820));
    QVERIFY(smoke.settle());
  }
};

QTEST_MAIN(PostEditorPageTest)
#include "tst_post_editor_page.moc"
