// The editor page's commands over a loaded editor: find and replace in both views (with a visual
// view over a real visual controller), the toolbar's wraps, lists, clearing, zoom and date, the
// colour chooser that drops a late choice, and undo and redo through the editor's history.
#include <QRandomGenerator>
#include <QtTest>

#include "authoring_helper.h"
#include "core/editor/visual_html_controller.h"
#include "core/state/app_state.h"
#include "pages/authoring/find_replace_state.h"
#include "pages/authoring/post_editor_state.h"
#include "pages/authoring/post_editor_tools.h"
#include "ui/editor/editor_shortcuts.h"

namespace {

// The visual view as the surface drives it, without a window: the controller, its selection in
// visible offsets, and typing reported back to the editor.
class ControllerView final : public BodyView {
 public:
  // A load passes straight to the controller and does not call onChanged, so text the editor
  // itself puts in is not reported back to it as typing.
  void load(const QString& source, qsizetype start, qsizetype end) override {
    controller.load(source, start, end);
  }
  QString source() const override { return controller.source(); }
  // The controller selects in visible offsets and the editor works in source offsets, so both ends
  // are converted. They keep their direction: a selection made backwards gives a first value
  // larger than the second.
  std::pair<qsizetype, qsizetype> sourceSelection() const override {
    const auto& value = controller.value();
    return {controller.sourceOffset(value.base), controller.sourceOffset(value.extent)};
  }
  QString visibleText() const override { return controller.value().text; }
  // Unlike sourceSelection, this sorts the two ends, so callers can use them as a from-to range in
  // visibleText().
  std::pair<qsizetype, qsizetype> visibleSelection() const override {
    const auto& value = controller.value();
    return {std::min(value.base, value.extent), std::max(value.base, value.extent)};
  }
  // The current value is copied and only its selection changed, because setValue takes text and
  // selection together.
  void selectVisible(qsizetype from, qsizetype to) override {
    auto value = controller.value();
    value.base = from;
    value.extent = to;
    controller.setValue(value);
  }
  // The controller takes the new text before onChanged runs, so a listener that reads source()
  // sees the typed body. The callback may be unset and is tested first.
  void typeVisible(const QString& text, qsizetype base, qsizetype extent) override {
    controller.setValue({text, base, extent, -1, -1});
    if (onChanged) onChanged();
  }

  VisualHtmlController controller;
};

// One editor with its body view, find panel and toolbar, wired as the tests need them. The finder
// and the tools hold plain pointers to the editor, so editor is declared first and, as members are
// destroyed in reverse order, outlives both.
struct Page {
  explicit Page(AuthoringFixture& fixture, const QString& body, bool html) : editor(fixture.openEditor()) {
    auto owned = std::make_unique<ControllerView>();
    // The plain pointer is taken before ownership moves to the editor, since owned is null
    // afterwards. It serves only for looking at the view.
    view = owned.get();
    editor->setBodyView(std::move(owned));
    // The mode is set before the body, so the text is applied through the view under test. Its
    // caret starts at 0.
    editor->setHtmlMode(html);
    editor->applyEdit({body, 0, 0});
    finder.setEditor(editor.get());
    tools.setEditor(editor.get());
  }
  // Runs one press of the find panel and returns the status text the user would read. The mode is
  // "find", "one" or "all".
  QString step(const QString& find, const QString& replacement, const QString& mode) {
    finder.setFindText(find);
    finder.setReplacement(replacement);
    finder.run(mode);
    return finder.status();
  }

  std::unique_ptr<PostEditorState> editor;
  ControllerView* view = nullptr;
  FindReplaceState finder;
  PostEditorTools tools;
};

}  // namespace

// Each command is driven through a Page and judged by the editor's source text, the collected
// messages, or the dialogRequested signal. Commands that wait for a dialog have two halves: run()
// or an edit call asks for the dialog, and a later call brings the choice back, by which time the
// body or the account may have changed. The last tests check the date and character count helpers
// without any editor.
class EditorCommandsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void findAndReplace_data() {
    QTest::addColumn<bool>("html");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("result");
    const QString body = QStringLiteral("<p class=\"class\">Class class</p>");
    // In the source view the attribute name, its value and the last word match, which makes three.
    // "Class" with a capital does not.
    QTest::newRow("source: tags are text") << true << body << "class"
                                           << "k"
                                           << "all"
                                           << "已替换 3 处，可使用撤销恢复"
                                           << "<p k=\"k\">Class k</p>";
    // The visible text is "Class class", so only the last word matches and the attribute keeps its
    // value. The result column holds source text in both views.
    QTest::newRow("visual: only visible text") << false << body << "class"
                                               << "k"
                                               << "all"
                                               << "已替换 1 处，可使用撤销恢复"
                                               << "<p class=\"class\">Class k</p>";
    QTest::newRow("visual: case matters") << false << body << "Class"
                                          << "K"
                                          << "all"
                                          << "已替换 1 处，可使用撤销恢复"
                                          << "<p class=\"class\">K class</p>";
    // The search goes on behind each match: 0 to 2, then 2 to 4. Overlapping matches would have
    // made three.
    QTest::newRow("whole body without overlap") << true << "aaaa"
                                                << "aa"
                                                << "b"
                                                << "all"
                                                << "已替换 2 处，可使用撤销恢复"
                                                << "bb";
    // Replace-all without a match reports zero replacements; it does not give the "not found" text
    // that "find" gives.
    QTest::newRow("nothing to replace applies the same text") << true << "abc"
                                                              << "z"
                                                              << "y"
                                                              << "all"
                                                              << "已替换 0 处，可使用撤销恢复"
                                                              << "abc";
    // An empty search text is refused before any search, as it would match at every position.
    QTest::newRow("empty find text") << true << "abc"
                                     << ""
                                     << "y"
                                     << "all"
                                     << "请填写查找文字"
                                     << "abc";
    // The word stands in the source twice, but inside a component, which the visual view does not
    // search as text.
    QTest::newRow("inside a component refused") << false << "<p>x[poll id=\"3\"][/poll]</p>"
                                                << "poll"
                                                << "vote"
                                                << "find"
                                                << "没有找到匹配内容"
                                                << "<p>x[poll id=\"3\"][/poll]</p>";
    // Offset 3, just after the opening tag, is reported as character 4. The visual row below finds
    // the same match at visible offset 0 and reports 1.
    QTest::newRow("source: find counts from 1") << true << "<b>ab</b>"
                                                << "ab"
                                                << ""
                                                << "find"
                                                << "已选中第 4 个字符处的匹配"
                                                << "<b>ab</b>";
    QTest::newRow("visual: find counts visible text") << false << "<b>ab</b>"
                                                      << "ab"
                                                      << ""
                                                      << "find"
                                                      << "已选中第 1 个字符处的匹配"
                                                      << "<b>ab</b>";
    // Doubling 600,000 characters would give 1,200,000, above the limit of one million. The whole
    // replacement is refused and the body stays as it was, not partly replaced.
    QTest::newRow("over the limit") << true << QString(600'000, QLatin1Char('a')) << "a"
                                    << "bb"
                                    << "all"
                                    << "替换结果超过100万字符，请缩小范围"
                                    << QString(600'000, QLatin1Char('a'));
  }
  void findAndReplace() {
    QFETCH(bool, html);
    QFETCH(QString, body);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(QString, mode);
    QFETCH(QString, status);
    QFETCH(QString, result);
    AuthoringFixture fixture;
    Page page(fixture, body, html);
    // Before the first run the status line holds a hint, so a later status can't be left over from
    // construction.
    QCOMPARE(page.finder.status(), QStringLiteral("仅修改当前本机正文，区分大小写"));
    QCOMPARE(page.step(find, replacement, mode), status);
    QCOMPARE(page.editor->content(), result);
  }

  void stepsFollowTheSelection() {
    AuthoringFixture fixture;
    for (bool html : {true, false}) {
      Page page(fixture, QStringLiteral("<p>ab ab</p>"), html);
      // The opening tag takes three characters in the source and none in the visible text. The
      // second "ab" lies three further on, so it is reported as first + 4, counting from 1.
      const qsizetype first = html ? 3 : 0;  // where the first match is in the searched text
      // Find goes on after the selection and wraps round.
      QCOMPARE(page.step(QStringLiteral("ab"), QStringLiteral("x"), QStringLiteral("find")),
               QStringLiteral("已选中第 %1 个字符处的匹配").arg(first + 1));
      QCOMPARE(page.step(QStringLiteral("ab"), QStringLiteral("x"), QStringLiteral("find")),
               QStringLiteral("已选中第 %1 个字符处的匹配").arg(first + 4));
      // The search has passed the last match and starts again at the top. This also leaves the
      // first match selected, which the following "one" step needs in order to replace it.
      QCOMPARE(page.step(QStringLiteral("ab"), QStringLiteral("x"), QStringLiteral("find")),
               QStringLiteral("已选中第 %1 个字符处的匹配").arg(first + 1));
      // Replacing the selected match selects what was put in; one undo brings the match back.
      QCOMPARE(page.step(QStringLiteral("ab"), QStringLiteral("xyz"), QStringLiteral("one")),
               QStringLiteral("已替换当前匹配"));
      QCOMPARE(page.editor->content(), QStringLiteral("<p>xyz ab</p>"));
      // captureEdit gives source text and source offsets in either view, so the same slice works
      // for both modes.
      const BodyEdit selected = page.editor->captureEdit();
      QCOMPARE(selected.text.mid(selected.start, selected.end - selected.start), QStringLiteral("xyz"));
      // Without a selected match, "one" only moves on to the next one.
      QCOMPARE(page.step(QStringLiteral("ab"), QStringLiteral("q"), QStringLiteral("one")),
               QStringLiteral("已选中第 %1 个字符处的匹配").arg(first + 5));
      // The selection holds "xyz", which is no match for "ab", so nothing is replaced. The
      // remaining "ab" has moved one place right because "xyz" is one longer, hence first + 5.
      QCOMPARE(page.editor->content(), QStringLiteral("<p>xyz ab</p>"));
      // Replace-all is one undo step, the caret at the start.
      page.step(QStringLiteral("ab"), QStringLiteral("q"), QStringLiteral("all"));
      QCOMPARE(page.editor->content(), QStringLiteral("<p>xyz q</p>"));
      // In the visual view the caret is read in visible offsets, because visible position 0 need
      // not be position 0 of the source.
      if (html)
        QCOMPARE(page.editor->captureEdit().end, 0);
      else
        QCOMPARE(page.view->visibleSelection(), (std::pair<qsizetype, qsizetype>{0, 0}));
      // The flag picks the direction: false undoes and true redoes. A single undo has to bring
      // back the state before replace-all, with the earlier "xyz" still in place.
      page.editor->undoEdit(false);
      QCOMPARE(page.editor->content(), QStringLiteral("<p>xyz ab</p>"));
      page.editor->undoEdit(true);
      QCOMPARE(page.editor->content(), QStringLiteral("<p>xyz q</p>"));
    }
  }

  void toolbarCommands() {
    AuthoringFixture fixture;
    Page page(fixture, QString(), true);
    PostEditorState& editor = *page.editor;
    // The desktop bold tool puts in its own placeholder, selected; a second press unwraps it.
    // The page hears of each once (its bindings read the body again at every notice).
    QSignalSpy notices(&editor, &PostEditorState::changed);
    // The second argument of run() tells the sheet from the desktop toolbar and is left out here
    // for the toolbar. The two use different placeholder texts.
    page.tools.run(QStringLiteral("bold"));
    QCOMPARE(editor.content(), QStringLiteral("<strong>加粗文字</strong>"));
    QCOMPARE(notices.size(), 1);
    // The second press can unwrap because the first left its placeholder selected, so the tool
    // finds the selection already bold.
    page.tools.run(QStringLiteral("bold"));
    QCOMPARE(editor.content(), QStringLiteral("加粗文字"));
    // The sheet's wraps use "文字".
    editor.applyEdit({QString(), 0, 0});
    page.tools.run(QStringLiteral("quote"), true);
    QCOMPARE(editor.content(), QStringLiteral("<blockquote>文字</blockquote>"));
    // Clearing formatting needs a selection on the desktop toolbar.
    const QString before = editor.content();
    // The body is kept but the selection collapsed to the start, so the tool has nothing to clear
    // and must say so.
    editor.applyEdit({before, 0, 0});
    page.tools.run(QStringLiteral("clear"));
    QCOMPARE(fixture.messages.last(), QStringLiteral("请先选择需要清除格式的正文"));
    QCOMPARE(editor.content(), before);
    // Offsets 4 to 5 cover the "b" alone. Clearing it closes the bold before it and opens it again
    // after it, so the letters on either side stay bold.
    editor.applyEdit({QStringLiteral("<b>abc</b>"), 4, 5});
    page.tools.run(QStringLiteral("clear"));
    QCOMPARE(editor.content(), QStringLiteral("<b>a</b>b<b>c</b>"));
    // Lists and the rule.
    editor.applyEdit({QStringLiteral("a\nb"), 0, 3});
    // The selection covers both lines, and each line becomes an item of its own.
    page.tools.run(QStringLiteral("ul"));
    QCOMPARE(editor.content(), QStringLiteral("<ul>\n  <li>a</li>\n  <li>b</li>\n</ul>"));
    // Zoom stays within 10..28 and marks a change even at the end.
    for (int i = 0; i < 30; ++i) page.tools.run(QStringLiteral("zoomIn"), true);
    // Thirty presses run past the upper bound, and the size rests at 28.
    QCOMPARE(editor.fontSize(), 28.0);
    // Gives false for a disabled tool and also for a key that the desktop toolbar does not have,
    // so a true result proves that the tool is offered as well.
    const auto enabled = [&page](const char* key) {
      for (const QVariant& tool : page.tools.desktopTools())
        if (tool.toMap().value("key") == QLatin1String(key))
          return !page.tools.disabledTools().contains(QLatin1String(key));
      return false;
    };
    QVERIFY(!enabled("larger") && enabled("smaller"));
    // The status line counts code points of what the field shows.
    editor.applyEdit({QStringLiteral("a😀"), 0, 0});
    // The emoji takes two UTF-16 units but counts once, so the status shows 2 although
    // QString::size() would be 3.
    QCOMPARE(page.tools.statusLine(), QStringLiteral("源码 2 字符 · 编辑字号 28"));
    editor.setHtmlMode(false);
    editor.applyEdit({QStringLiteral("<p>a😀</p>"), 0, 0});
    // Only the visible text counts here. With its tags the same source would come to 9 code
    // points.
    QCOMPARE(page.tools.statusLine(), QStringLiteral("正文 2 字符 · 编辑字号 28"));
  }

  // The body's shortcuts, one table for the page and the standalone window; the page runs the
  // tool of each.
  void bodyShortcuts_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("tool");
    // Keys and modifiers travel through the table as plain ints and are cast back to Qt's types
    // where toolFor is called. An empty tool name means that the combination is no shortcut.
    const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    QTest::newRow("bold") << int(Qt::Key_B) << ctrl << "boldPlain";
    QTest::newRow("italic") << int(Qt::Key_I) << ctrl << "italicPlain";
    QTest::newRow("underline") << int(Qt::Key_U) << ctrl << "underline";
    QTest::newRow("undo") << int(Qt::Key_Z) << ctrl << "undo";
    QTest::newRow("redo") << int(Qt::Key_Z) << (ctrl | shift) << "redo";
    QTest::newRow("find") << int(Qt::Key_F) << ctrl << "find";
    QTest::newRow("shift+f is no shortcut") << int(Qt::Key_F) << (ctrl | shift) << "";
    QTest::newRow("b alone types") << int(Qt::Key_B) << 0 << "";
    // Alt added to Ctrl makes it another combination, whereas the keypad flag in the next row says
    // only where the key sits and is ignored.
    QTest::newRow("alt takes it out") << int(Qt::Key_B) << (ctrl | int(Qt::AltModifier)) << "";
    QTest::newRow("keypad keeps it") << int(Qt::Key_U) << (ctrl | int(Qt::KeypadModifier)) << "underline";
  }
  void bodyShortcuts() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, tool);
    QCOMPARE(editor_shortcuts::toolFor(key, Qt::KeyboardModifiers(modifiers)), tool);
  }
  void shortcutsRunTheirTools() {
    AuthoringFixture fixture;
    Page page(fixture, QString(), true);
    // The return value tells whether the key was used. A bare B gives false, so the caller can let
    // it through as typing.
    QVERIFY(!page.tools.shortcut(Qt::Key_B, Qt::NoModifier));
    QVERIFY(page.tools.shortcut(Qt::Key_B, Qt::ControlModifier));
    // Ctrl+B runs "boldPlain", which puts in "文字" and not the toolbar's "加粗文字". Undo and redo are
    // then reached through the same call.
    QCOMPARE(page.editor->content(), QStringLiteral("<strong>文字</strong>"));
    QVERIFY(page.tools.shortcut(Qt::Key_Z, Qt::ControlModifier));
    QCOMPARE(page.editor->content(), QString());
    QVERIFY(page.tools.shortcut(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
    QCOMPARE(page.editor->content(), QStringLiteral("<strong>文字</strong>"));
  }

  void choosersDropALateChoice() {
    AuthoringFixture fixture;
    Page page(fixture, QStringLiteral("<p>ab</p>"), true);
    PostEditorState& editor = *page.editor;
    // Offsets 3 to 5 select "ab" between the paragraph tags, the range the chosen colour must
    // wrap.
    editor.applyEdit({QStringLiteral("<p>ab</p>"), 3, 5});
    // The spy has to exist before the tool runs, since it records only signals sent after its
    // creation. takeFirst then empties it for the next request.
    QSignalSpy asked(&page.tools, &PostEditorTools::dialogRequested);
    page.tools.run(QStringLiteral("color"));
    QCOMPARE(asked.takeFirst().at(0).toString(), QStringLiteral("color"));
    page.tools.chooseColor(QStringLiteral("#e05252"), false);
    QCOMPARE(editor.content(), QStringLiteral("<p><span style=\"color:#e05252\">ab</span></p>"));
    // The body changes while the chooser is open: the choice is dropped.
    page.tools.run(QStringLiteral("fontSize"));
    editor.applyEdit({QStringLiteral("<p>changed</p>"), 0, 0});
    // The selection remembered when the chooser opened belongs to the old body. Applied to the new
    // one, the size would wrap unrelated text.
    page.tools.chooseFontSize(18);
    QCOMPARE(editor.content(), QStringLiteral("<p>changed</p>"));
    // A dialog's markup goes to the present selection when the body moved on.
    page.tools.run(QStringLiteral("table"));
    // The text is eight characters long, so the caret stands at its end and the rule lands behind
    // the paragraph. Unlike a late colour or size, a dialog's finished markup is not thrown away.
    editor.applyEdit({QStringLiteral("<p>x</p>"), 8, 8});
    page.tools.insertResult(QStringLiteral("<hr>"));
    QCOMPARE(editor.content(), QStringLiteral("<p>x</p><hr>"));
  }

  // The sheet and the body menu open the same block dialogs as the toolbar.
  void menuAndSheetOpenTheBlockDialogs() {
    AuthoringFixture fixture;
    Page page(fixture, QStringLiteral("<p>ab</p>"), true);
    QSignalSpy asked(&page.tools, &PostEditorTools::dialogRequested);
    // Menu keys and dialog kinds are separate names: "webImage" opens "embed" and "codeBlock"
    // opens "code". Each pair is a menu key followed by the kind it must request.
    const QList<std::pair<const char*, const char*>> menu{
        {"webImage", "embed"},       {"download", "downloadCard"}, {"external", "externalLink"},
        {"codeBlock", "code"},       {"font", "fontFamily"},       {"table", "table"},
        {"lineHeight", "lineHeight"}};
    for (const auto& [key, kind] : menu) {
      page.tools.runFromMenu(QString::fromLatin1(key), QStringLiteral("菜单"));
      // A menu entry must ask for exactly one dialog. Taking the signal out below sets the count
      // back to zero for the next entry.
      QCOMPARE(asked.count(), 1);
      QCOMPARE(asked.takeFirst().at(0).toString(), QString::fromLatin1(kind));
    }
    QVERIFY(fixture.messages.isEmpty());

    // The sheet tiles whose key is also the name of the dialog they open. Tiles outside this list
    // are skipped in the loop below.
    const QStringList dialogs{"embed",      "externalLink",   "table", "code",
                              "fontFamily", "lineHeight",     "emoji", "special",
                              "collapse",   "randomFileName", "poll",  "lottery"};
    QStringList offered;
    for (const QVariant& tile : page.tools.sheetTiles()) {
      const QString key = tile.toMap().value("key").toString();
      if (!dialogs.contains(key)) continue;
      offered << key;
      page.tools.run(key, true);
      QCOMPARE(asked.takeFirst().at(0).toString(), key);
    }
    // Comparing whole lists catches a tile that is missing or repeated as well as one that has
    // moved.
    QCOMPARE(offered, dialogs);  // in the sheet's order
  }

  void picturesAndComponentsOfTheVisualView() {
    AuthoringFixture fixture;
    const QString picture = QStringLiteral("<img src=\"https://p.example/1.png\" alt=\"猫\">");
    const QString body = QStringLiteral("<p>a</p>") + picture + QStringLiteral("<p>b</p>");
    Page page(fixture, body, false);
    PostEditorState& editor = *page.editor;
    // The first paragraph is eight characters long, so the picture starts at 8. These are source
    // offsets although the page shows the visual view.
    const int start = 8, end = 8 + int(picture.size());
    // The menu entries depend on the markup: a picture gets eight, a component's shortcode none.
    QCOMPARE(page.tools.imageMenuEntries(picture).size(), 8);
    QVERIFY(page.tools.imageMenuEntries(QStringLiteral("[dlbox]")).isEmpty());
    QCOMPARE(page.tools.imageAddress(picture), QStringLiteral("https://p.example/1.png"));

    // Blur flips the class, one undo step; deleting goes through the same guard.
    page.tools.toggleImageBlur(start, end, picture, body);
    QVERIFY(editor.content().contains(u"blur-img"));
    // One undo gives back the body exactly, so the blur left no second step in the history.
    page.tools.undo();
    QCOMPARE(editor.content(), body);
    // A menu opened on a body that has changed since does nothing.
    page.tools.deleteImage(start, end, body + QStringLiteral("x"));
    // The last argument is the body as it was when the menu opened. When it differs from the
    // present body, the offsets may point elsewhere, so nothing is deleted.
    QCOMPARE(editor.content(), body);
    page.tools.deleteImage(start, end, body);
    QCOMPARE(editor.content(), QStringLiteral("<p>a</p><p>b</p>"));

    // The other entries and the components open their dialog over the range.
    QSignalSpy asked(&page.tools, &PostEditorTools::dialogRequested);
    // The picture is already gone by now; only the request is checked, with the range and section
    // handed on to the dialog.
    page.tools.editImage(start, end, QStringLiteral("alt"));
    QCOMPARE(asked.last().at(0).toString(), QStringLiteral("imageEdit"));
    QCOMPARE(asked.last().at(1).toMap(), (QVariantMap{{"start", start}, {"end", end}, {"section", "alt"}}));
    // The kind is chosen from the start of the markup. The capital "<TABLE>" shows that case does
    // not matter for the tag.
    const struct {
      const char* markup;
      const char* kind;
    } components[] = {{"<TABLE><tr><td>1</td></tr></table>", "table"},
                      {"[dlbox title=\"t\"][/dlbox]", "downloadCard"},
                      {"[iframe]https://v.example/1[/iframe]", "externalLink"}};
    for (const auto& component : components) {
      // The range 2 to 9 is arbitrary and has to come out of the request unchanged.
      page.tools.editComponent(2, 9, QString::fromUtf8(component.markup));
      QCOMPARE(asked.last().at(0).toString(), QString::fromLatin1(component.kind));
      QCOMPARE(asked.last().at(1).toMap(), (QVariantMap{{"start", 2}, {"end", 9}}));
    }
    // "collapse" can be inserted from the sheet but has no dialog for changing an existing one.
    // The user gets a message, and the number of requests stays the same.
    const int opened = asked.size();
    page.tools.editComponent(2, 9, QStringLiteral("[collapse]x[/collapse]"));
    QCOMPARE(asked.size(), opened);
    QCOMPARE(fixture.messages.last(),
             QStringLiteral("该网站组件已原样保留；可选中后重新插入，或切换 HTML 源码精确编辑"));

    // After an account switch the menu's own edits are dropped.
    const QString now = editor.content();
    // The body handed over below equals the current one, so the body check would let the deletion
    // pass. The account change alone is what stops it.
    fixture.switchTo(QStringLiteral("noa"));
    page.tools.deleteImage(0, 8, now);
    QCOMPARE(editor.content(), now);
  }

  void todayIsTheShanghaiDate() {
    // Shanghai is eight hours ahead of UTC: 23:30 becomes 07:30 on the next day, while 15:59 in
    // the second case is 23:59, the last minute of the same day.
    QCOMPARE(editor_page::shanghaiDate(QDateTime(QDate(2024, 3, 4), QTime(23, 30), Qt::UTC)),
             QStringLiteral("2024-03-05"));
    QCOMPARE(editor_page::shanghaiDate(QDateTime(QDate(2024, 3, 4), QTime(15, 59), Qt::UTC)),
             QStringLiteral("2024-03-04"));
  }

  // The status line's count follows a body edited here and there, pairs cut and joined by the
  // edits included, as counting it whole would.
  void theCountFollowsEdits() {
    const QString pair = QString::fromUcs4(U"\U0001F600");
    // The halves of the pair stand alone in the list, so an insertion can add an unpaired half or
    // complete one already in the text. The empty piece allows steps that only delete.
    const QStringList pieces{"a", "字", pair, pair.left(1), pair.mid(1), ""};
    // The fixed seed repeats the same edits on every run, so a failure can be reproduced.
    QRandomGenerator random(7);
    editor_page::CodePointCount count;
    editor_page::CodePointCount told;  // told where each edit was, as the visual view tells it
    quint64 revision = 1;
    QString text;
    for (int step = 0; step < 3000; ++step) {
      // bounded() excludes its upper end, so one is added to let an edit fall at the very end of
      // the text. The removed length is likewise 0 to 3, cut to what is left.
      const qsizetype at = random.bounded(int(text.size()) + 1);
      const qsizetype removed = random.bounded(int(std::min<qsizetype>(3, text.size() - at)) + 1);
      const QString inserted =
          pieces[int(random.bounded(pieces.size()))] + pieces[int(random.bounded(pieces.size()))];
      QString next = text;
      next.replace(at, removed, inserted);
      text = next;
      // This counter gets only the new text, without being told where it changed. Checking at
      // every step shows a drift at the edit that caused it.
      QCOMPARE(count.of(text), editor_page::codePoints(text));
      // Now and then a change it was not told of came between.
      revision += random.bounded(8) == 0 ? 2 : 1;
      // The change names its start, the end of the removed part in the old text and the end of the
      // inserted part in the new one. Removing 2 units at 5 and inserting 3 gives 5, 7 and 8.
      // After a revision that jumps by two, the count must still be right.
      const VisibleChange change{revision, at, at + removed, at + inserted.size()};
      QCOMPARE(told.of(text, change), editor_page::codePoints(text));
    }
  }
};

QTEST_MAIN(EditorCommandsTest)
#include "tst_editor_commands.moc"
