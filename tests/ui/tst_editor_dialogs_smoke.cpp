// The editor's dialog host over a real editor: three dialogs opened and filled by keyboard write
// into the body, and every dialog loads without a QML warning, light and dark, wide and narrow.
#include <QInputMethodEvent>
#include <QQuickItem>
#include <QtTest>

#include "app/app_root.h"
#include "comments_smoke.h"
#include "core/state/app_state.h"
#include "fake_site_polls.h"
#include "look/theme.h"
#include "pages/authoring/dialogs/reference_dialog_state.h"
#include "pages/authoring/post_editor_state.h"
#include "ui_smoke_helper.h"
#include "unit/authoring/authoring_helper.cpp"

using test::await;
using Json = nlohmann::ordered_json;
using comments_smoke::waitFor;

namespace {

// Stands in for the editor page: its shortcuts open the host's dialogs.
const QByteArray page = R"(
import QtQuick
import Lyrano.App
Item {
    id: page
    property PostEditorState editor
    property var opened: null
    EditorDialogs { id: dialogs; objectName: "dialogs"; editor: page.editor; anchors.fill: parent }
    Shortcut { sequence: "Ctrl+K"; onActivated: page.opened = dialogs.open("link") }
    Shortcut { sequence: "Ctrl+Alt+E"; onActivated: page.opened = dialogs.open("externalLink") }
    Shortcut { sequence: "Ctrl+Alt+F"; onActivated: page.opened = dialogs.open("collapse") }
    function show(kind, option) { page.opened = dialogs.open(kind, option) }
}
)";

// Typed into the focused field: ASCII key by key, other text committed as an input method does.
void type(QQuickWindow* window, const QString& text) {
  bool ascii = true;
  for (QChar c : text) ascii = ascii && c.unicode() < 128;
  if (ascii) {
    for (QChar c : text) QTest::keyClick(window, c.toLatin1());
    return;
  }
  QInputMethodEvent commit;
  commit.setCommitString(text);
  QCoreApplication::sendEvent(window->focusObject(), &commit);
}

// The root item is given the size as well as the window, so the page is laid out for the new
// width; a root that is no item is left alone.
void resize(UiSmoke& smoke, QSize size) {
  smoke.window()->resize(size);
  if (auto* item = qobject_cast<QQuickItem*>(smoke.root())) item->setSize(size);
}

// The page sets this on each opening and never clears it, so it may still name the previous
// dialog. Callers therefore also check the dialog's own "opened" property.
QObject* opened(UiSmoke& smoke) { return smoke.root()->property("opened").value<QObject*>(); }

// A dialog may be deleted as it closes, so it is watched through a guarded pointer: gone and
// hidden both count as closed.
void waitClosed(UiSmoke& smoke, QObject* dialog) {
  QPointer<QObject> watched(dialog);
  QTRY_VERIFY_WITH_TIMEOUT(!watched || !watched->property("visible").toBool(), 30000);
  QVERIFY(smoke.settle());
}

// The content goes first because a and b are positions in the new body. Equal positions leave a
// caret with nothing selected.
void select(PostEditorState& editor, const QString& body, int a, int b) {
  editor.setContent(body);
  editor.setSelection(a, b);
}

}  // namespace

// Each test builds its own fixture, editor and view around the small page above, and what they
// share is the global state that cleanup resets.
class EditorDialogsSmokeTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs after each test, failed ones included. The state belongs to a fixture local to the test,
  // and the theme is shared by the whole process, so neither may carry over.
  void cleanup() {
    AppRoot::setState(nullptr);
    Theme::instance()->setDark(false);
  }

  // The steps build on each other: each dialog works on the body the one before it left behind.
  void threeDialogsByKeyboard() {
    AuthoringFixture fixture;
    auto editor = fixture.openEditor();
    editor->setHtmlMode(true);
    AppRoot::setState(fixture.state.get());
    // Declared after the fixture and the editor, so it is destroyed before them and the view never
    // outlives the editor it is bound to.
    UiSmoke smoke;
    QVERIFY(smoke.loadInline(page, {{"editor", QVariant::fromValue(editor.get())}}));
    QQuickWindow* window = smoke.window();
    window->requestActivate();

    // Ctrl+K, the text as offered, Tab to the address, Enter.
    select(*editor, QStringLiteral("<p>看这里</p>"), 3, 6);
    // Positions 3 to 6 hold the three characters between the paragraph tags, so the link replaces
    // them and the tags stay.
    QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(opened(smoke) && opened(smoke)->property("opened").toBool(), 30000);
    // Selects the offered text so that what is typed next replaces it.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    type(window, QStringLiteral("入口"));
    QTest::keyClick(window, Qt::Key_Tab);
    type(window, QStringLiteral("https://a.example"));
    QTest::keyClick(window, Qt::Key_Return);
    waitClosed(smoke, opened(smoke));
    QCOMPARE(editor->content(), QStringLiteral("<p><a href=\"https:&#47;&#47;a.example\">入口</a></p>"));

    // The external link: a refused address first, then a good one.
    select(*editor, editor->content(), 0, 0);
    QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier | Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(opened(smoke) && opened(smoke)->property("opened").toBool(), 30000);
    // Kept in a variable because the same dialog has to survive the refusal and then take the
    // second address.
    QObject* external = opened(smoke);
    type(window, QStringLiteral("ftp://x"));
    QTest::keyClick(window, Qt::Key_Return);
    // Gives a wrongly accepted address time to close the dialog before its visibility is checked.
    QVERIFY(smoke.settle());
    QVERIFY(external->property("visible").toBool());
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    type(window, QStringLiteral("https://v.example/9"));
    QTest::keyClick(window, Qt::Key_Return);
    waitClosed(smoke, external);
    // The caret stood at 0, so the tag lands in front of the paragraph.
    QVERIFY(editor->content().startsWith(u"[iframe]https://v.example/9[/iframe]<p>"));

    // The collapse over a selection: its plain text is the content; the title typed, Enter.
    const QString body = editor->content();
    // The last 4 characters are the closing paragraph tag, so the selection covers exactly the
    // link element.
    select(*editor, body, int(body.indexOf(u"<a")), int(body.size() - 4));
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(opened(smoke) && opened(smoke)->property("opened").toBool(), 30000);
    type(window, QStringLiteral("展开看"));
    QTest::keyClick(window, Qt::Key_Return);
    waitClosed(smoke, opened(smoke));
    QVERIFY(editor->content().contains(u"展开看"));
    // The link's text is kept and its tag dropped, which shows that plain text was taken.
    QVERIFY(editor->content().contains(u"入口") && !editor->content().contains(u"<a "));
  }

  // Opens 16 cases in turn and takes four pictures of each, two themes by two sizes, 64 in all.
  void everyDialogLooksRight() {
    AuthoringFixture fixture;
    fixture.site.users["mia"]["permissions"] = Json::array({Json{{"name", "edit_polls"}}});
    fixture.site.users["mia"]["roles"] = Json::array({Json{{"name", "editor"}}});
    fixture.switchTo(QStringLiteral("mia"));
    FakeSitePolls polls(*fixture.site.site);
    polls.user = Json{{"id", 7}};
    // The dialogs with a reference list are waited on below until they have a row, so there must
    // be entries to list.
    polls.addLottery(QStringLiteral("新年抽奖"), true);
    polls.addLottery(QStringLiteral("夏日抽奖"), false);
    polls.addPoll(7, QStringLiteral("下一期写什么"), {"甲", "乙"});
    auto editor = fixture.openEditor();
    editor->setHtmlMode(true);
    const QString image =
        QStringLiteral("<img src=\"https://p.example/a.png\" alt=\"猫\" style=\"width: 50%;\">");
    AppRoot::setState(fixture.state.get());
    const QString card = QStringLiteral(
        "[dlbox title=\"素材包\" time=\"2024\" info=\"\" from=\"自购\" "
        "link1=\"网盘|https://a.example\"][/dlbox]");
    UiSmoke smoke;
    QVERIFY(smoke.loadInline(page, {{"editor", QVariant::fromValue(editor.get())}}));

    // The name labels the pictures and singles out the poll form, while the kind picks the dialog.
    // Where an option gives start and end, they span the whole body, so the dialog opens on
    // existing markup.
    struct Case {
      const char* name;
      const char* kind;
      QVariantMap option;
      QString body;
    };
    const QList<Case> cases{
        {"link", "link", {}, {}},
        {"web-image", "embed", {}, {}},
        {"code", "code", {}, {}},
        {"external", "externalLink", {}, {}},
        {"download", "downloadCard", {{"start", 0}, {"end", card.size()}}, card},
        {"table", "table", {}, {}},
        {"collapse", "collapse", {}, {}},
        {"emoji", "emoji", {}, {}},
        {"special", "special", {}, {}},
        {"font", "font", {}, {}},
        {"line-height", "lineHeight", {}, {}},
        {"random-name", "randomName", {}, {}},
        {"image", "imageEdit", {{"start", 0}, {"end", image.size()}, {"section", "size"}}, image},
        {"poll", "poll", {}, {}},
        {"poll-form", "poll", {}, {}},
        {"lottery", "lottery", {}, {}},
    };
    for (const Case& one : cases) {
      // Every case sets its own body, empty for most, so nothing written by an earlier one
      // remains.
      select(*editor, one.body, 0, 0);
      // QML functions with untyped parameters take QVariant arguments. The call runs directly on
      // this thread, so the page's property can be read right after it.
      QMetaObject::invokeMethod(smoke.root(), "show", Q_ARG(QVariant, QString::fromLatin1(one.kind)),
                                Q_ARG(QVariant, one.option));
      QObject* dialog = opened(smoke);
      QVERIFY2(dialog, one.name);
      QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 30000);
      // Null for dialogs without such a state, which then skip the waits and the poll steps.
      auto* reference = dialog->findChild<ReferenceDialogState*>();
      if (reference) QTRY_VERIFY_WITH_TIMEOUT(!reference->loading() && reference->rows()->count() > 0, 30000);
      // The poll form opens over the poll list.
      if (QString::fromLatin1(one.name) == u"poll-form") {
        reference->edit(-1);
        QTRY_VERIFY_WITH_TIMEOUT(reference->poll(), 30000);
        // Both options are switched on so the pictures show the form with them.
        reference->poll()->setImages(true);
        reference->poll()->setMulti(true);
        QVERIFY(smoke.settle());
      }
      for (bool dark : {false, true}) {
        await(fixture.state->setDark(dark));
        Theme::instance()->setDark(dark);
        for (QSize size : {QSize(1280, 820), QSize(680, 800)}) {
          resize(smoke, size);
          QVERIFY(smoke.settle());
          QTest::qWait(20);
          // The poll form, dark at 680 pixels, gives "editor-dialog-poll-form-dark-narrow".
          smoke.screenshot(QStringLiteral("editor-dialog-") + one.name + (dark ? "-dark" : "-light") +
                           (size.width() > 700 ? "-wide" : "-narrow"));
        }
      }
      // Back to light and wide, so the next case opens under the same conditions as the first.
      await(fixture.state->setDark(false));
      Theme::instance()->setDark(false);
      resize(smoke, QSize(1280, 820));
      // The form is closed before the dialog it lies over, while the dialog's state is still
      // there.
      if (reference && reference->poll()) reference->closePoll();
      QMetaObject::invokeMethod(dialog, "close");
      waitClosed(smoke, dialog);
    }
  }
};

QTEST_MAIN(EditorDialogsSmokeTest)
#include "tst_editor_dialogs_smoke.moc"
