// The editor's dialogs over a real editor state: what each dialog prefills, what it refuses (the
// message under its fields, the body untouched) and what it writes into the body, including a
// body that changed or an account that switched while the dialog was open.
#include <QSignalSpy>
#include <QtTest>

#include "authoring_helper.h"
#include "pages/authoring/dialogs/code_dialog_state.h"
#include "pages/authoring/dialogs/collapse_dialog_state.h"
#include "pages/authoring/dialogs/download_card_dialog_state.h"
#include "pages/authoring/dialogs/editor_dialogs_state.h"
#include "pages/authoring/dialogs/external_link_dialog_state.h"
#include "pages/authoring/dialogs/extra_picker_state.h"
#include "pages/authoring/dialogs/image_dialog_state.h"
#include "pages/authoring/dialogs/link_dialog_state.h"
#include "pages/authoring/dialogs/random_name_dialog_state.h"
#include "pages/authoring/dialogs/table_dialog_state.h"
#include "pages/authoring/post_editor_state.h"

namespace {

// The body, its selection (the first "[" and "]" mark it and are taken out) and the mode.
void put(PostEditorState& editor, QString marked, bool htmlMode = false) {
  // The "[" is taken out before "]" is looked for, so both offsets already count in the clean
  // text. For "<p>你好[世界]</p>" a is 5 and b is 7, and the selection covers "世界". Both marks must be
  // present, and a body with a shortcode ahead of the marks would lose the shortcode's own bracket
  // instead.
  const qsizetype a = marked.indexOf(u'[');
  marked.remove(a, 1);
  const qsizetype b = marked.indexOf(u']');
  marked.remove(b, 1);
  editor.setHtmlMode(htmlMode);
  editor.setContent(marked);
  // Set after the content, because the offsets count in the new body.
  editor.setSelection(int(a), int(b));
}

// The selection shown in the body, marked the same way.
QString marked(const PostEditorState& editor) {
  const BodyEdit edit = editor.captureEdit();
  QString text = edit.text;
  // The end mark goes in first. Inserting "[" first would move the end by one. With a bare caret
  // both land at the same offset and read "[]".
  text.insert(edit.end, u']');
  text.insert(edit.start, u'[');
  return text;
}

}  // namespace

// Qt Test runs each private slot as a test, and linkDialog once per row of linkDialog_data. Each
// test builds its own AuthoringFixture, then the editor, then the dialogs on that editor, so
// nothing carries over between tests and the dialogs are destroyed before the editor they point
// to. Within a test one dialog is often opened, refused and confirmed again on purpose, so the
// order of the steps matters.
class EditorDialogsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Values are streamed in the order of the columns. QString() and "" differ here: a null text
  // leaves the prefill alone while "" clears it, and a null "after" expects the body and selection
  // as they were before the dialog opened.
  void linkDialog_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("htmlMode");
    QTest::addColumn<bool>("image");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("prefill");
    QTest::addColumn<QString>("text");  // typed over the prefill; null keeps it
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("after");  // null: unchanged

    // The spaces around the address are trimmed, its slashes are written as &#47; and the caret
    // ends behind the new link.
    QTest::newRow("visual selection becomes the text")
        << "<p>你好[世界]</p>" << false << false << "插入链接"
        << "世界" << QString() << " https://a.example/x "
        << ""
        << "<p>你好<a href=\"https:&#47;&#47;a.example&#47;x\">世界</a>[]</p>";
    // In HTML mode the selected source is not turned into link text: the whole "<b>甲</b>" is
    // replaced by the placeholder.
    QTest::newRow("HTML mode offers the placeholder")
        << "<p>[<b>甲</b>]</p>" << true << false << "插入链接"
        << "链接文字" << QString() << "https://a.example"
        << ""
        << "<p><a href=\"https:&#47;&#47;a.example\">链接文字</a>[]</p>";
    // The magnet address has no slashes, so it reaches the href exactly as typed.
    QTest::newRow("magnet link for a link") << "[]" << false << false << "插入链接"
                                            << "链接文字"
                                            << "种子"
                                            << "magnet:?xt=urn:btih:abc"
                                            << ""
                                            << "<a href=\"magnet:?xt=urn:btih:abc\">种子</a>[]";
    // The same address passes for a link in the row above; the image flag alone narrows what is
    // accepted. The message is about the address, not about the empty description.
    QTest::newRow("magnet refused for an image") << "[]" << false << true << "插入网络图片"
                                                 << "链接文字"
                                                 << ""
                                                 << "magnet:?xt=urn:btih:abc"
                                                 << "请输入有效链接" << QString();
    QTest::newRow("user information refused") << "[]" << false << false << "插入链接"
                                              << "链接文字" << QString() << "https://me:pw@a.example"
                                              << "请输入有效链接" << QString();
    // This row and the next set the boundary: a text of no characters is refused, while two spaces
    // count as text and are written unchanged.
    QTest::newRow("empty text refused") << "[]" << false << false << "插入链接"
                                        << "链接文字"
                                        << ""
                                        << "https://a.example"
                                        << "请输入链接文字" << QString();
    QTest::newRow("blank text passes") << "[]" << false << false << "插入链接"
                                       << "链接文字"
                                       << "  "
                                       << "https://a.example"
                                       << ""
                                       << "<a href=\"https:&#47;&#47;a.example\">  </a>[]";
    // Quotes and angle brackets are escaped, so the description cannot close the alt attribute or
    // open a tag. The image gets a paragraph of its own, and the caret goes behind that inner
    // "</p>".
    QTest::newRow("image with quotes in its description")
        << "<p>x[]</p>" << false << true << "插入网络图片"
        << "链接文字"
        << "\"猫\" <图>"
        << "http://p.example/c.png"
        << ""
        << "<p>x<p><img src=\"http:&#47;&#47;p.example&#47;c.png\" alt=\"&quot;猫&quot; "
           "&lt;图&gt;\"></p>[]</p>";
    // A bare caret inside a link is enough to edit it. The prefill is the link's text without
    // tags, and since this row leaves the text alone, the "<b>" inside survives and just the
    // address changes. The caret ends in front of the link, unlike after an insertion.
    QTest::newRow("editing a link keeps its inner markup")
        << "<p><a href=\"https://old.example\"><b>粗</b>文[]</a></p>" << false << false << "编辑链接"
        << "粗文" << QString() << "https://new.example"
        << ""
        << "<p>[]<a href=\"https:&#47;&#47;new.example\"><b>粗</b>文</a></p>";
  }
  // Accepted and refused rows go through the same checks: a refusal leaves a message, no finished
  // signal and the old body; a success leaves an empty error, one signal and the new body.
  void linkDialog() {
    QFETCH(QString, body);
    QFETCH(bool, htmlMode);
    QFETCH(bool, image);
    QFETCH(QString, heading);
    QFETCH(QString, prefill);
    QFETCH(QString, text);
    QFETCH(QString, address);
    QFETCH(QString, error);
    QFETCH(QString, after);
    AuthoringFixture fixture;
    auto editor = fixture.openEditor();
    put(*editor, body, htmlMode);
    // Taken after put() and before the dialog opens, so a refused row also proves that the
    // selection did not move.
    const QString before = marked(*editor);
    LinkDialogState link;
    link.setEditor(editor.get());
    // The spy has to exist before confirm(), since a signal sent earlier would not be counted.
    QSignalSpy closed(&link, &EditorDialogState::finished);
    link.open(image);
    QCOMPARE(link.heading(), heading);
    QCOMPARE(link.text(), prefill);
    if (!text.isNull()) link.setText(text);
    link.setAddress(address);
    link.confirm();
    QCOMPARE(link.error(), error);
    QCOMPARE(closed.size(), error.isEmpty() ? 1 : 0);
    QCOMPARE(marked(*editor), after.isNull() ? before : after);
  }

  // Both halves use one LinkDialogState, so the second open() also shows that nothing of the first
  // link is left over.
  void linkRemovalAndChangedBody() {
    AuthoringFixture fixture;
    auto editor = fixture.openEditor();
    put(*editor, "<p>前<a href=\"https://a.example\"><i>链</i>[]接</a>后</p>");
    LinkDialogState link;
    link.setEditor(editor.get());
    link.open(false);
    QVERIFY(link.editing());
    // Just the surrounding "<a>" goes; its inner "<i>" and text stay, and the caret moves to where
    // the link began.
    link.removeLink();
    QCOMPARE(marked(*editor), QStringLiteral("<p>前[]<i>链</i>接后</p>"));

    // The body changed while the dialog was open: nothing is written, the user is told.
    put(*editor, "<p>[甲]</p>");
    link.open(false);
    link.setAddress(QStringLiteral("https://a.example"));
    // The body is replaced between open() and confirm(), so the selection the dialog was opened on
    // no longer describes the text.
    editor->setContent(QStringLiteral("<p>甲乙</p>"));
    link.confirm();
    QCOMPARE(editor->content(), QStringLiteral("<p>甲乙</p>"));
    QCOMPARE(fixture.messages.last(), QStringLiteral("正文已变化，请重新选择链接"));
  }

  // Unlike the link dialog, this one does not need the body it was opened on: it inserts at the
  // selection found on confirm().
  void codeDialog() {
    AuthoringFixture fixture;
    auto editor = fixture.openEditor();
    put(*editor, "<p>[]</p>", true);
    CodeDialogState code;
    code.setEditor(editor.get());
    code.open();
    QCOMPARE(code.languages().first(), QStringLiteral("C++"));
    QCOMPARE(code.languages().size(), 17);
    // Spaces, tabs and line breaks alone count as no code.
    code.setCode(QStringLiteral(" \n\t "));
    code.confirm();
    QCOMPARE(code.error(), QStringLiteral("请先输入代码"));
    QCOMPARE(editor->content(), QStringLiteral("<p></p>"));

    // Blank lines around the code stay; "</code>" inside cannot end the block. Edits made while
    // the dialog was open are kept: the block goes where the selection is now.
    code.setLanguage(int(code.languages().indexOf(QStringLiteral("Shell"))));
    code.setCode(QStringLiteral("\necho '</code>'\n"));
    put(*editor, "<p>新[]</p>", true);
    code.confirm();
    // The quote becomes &#39;, "<" and ">" become &lt; and &gt;, and "/" becomes &#47;. The line
    // break at each end of the code is kept, and the block itself gets one before and one after
    // it, with the caret behind the last.
    QCOMPARE(marked(*editor),
             QStringLiteral("<p>新\n<pre><code class=\"language-bash\">\necho &#39;&lt;&#47;code&gt;&#39;\n"
                            "</code></pre>\n[]</p>"));
  }

  // Covers the two dialogs that write shortcodes in square brackets rather than HTML: the external
  // link and the download card.
  void templateDialogs() {
    AuthoringFixture fixture;
    auto editor = fixture.openEditor();
    put(*editor, "<p>[]</p>");
    ExternalLinkDialogState external;
    external.setEditor(editor.get());
    external.open();
    // The link dialog takes a magnet address; this one accepts web addresses alone.
    external.setUrl(QStringLiteral("magnet:?xt=urn:btih:abc"));
    external.confirm();
    QCOMPARE(external.error(), QStringLiteral("请输入有效的 HTTP/HTTPS 外部链接"));
    // The refused dialog is still usable: a corrected address and a second confirm() are enough.
    // The address is trimmed, and its slashes stay as they are inside the shortcode.
    external.setUrl(QStringLiteral(" https://v.example/1 "));
    external.confirm();
    QCOMPARE(marked(*editor), QStringLiteral("<p>[iframe]https://v.example/1[/iframe][]</p>"));

    // A card reopened from the body: links in their numeric order, other attributes kept, the
    // rewritten card in its place.
    const QString card = QStringLiteral(
        "[dlbox title=\"包【1】\" time=\"\" info=\"说 &quot;明&quot;\" from=\"\" "
        "link10=\"十|https://b.example\" "
        "link2=\"二|https://a.example\" size=\"3G\"][/dlbox]");
    // put() cannot be used here, as it would take the card's own opening bracket for the selection
    // mark.
    editor->setContent("<p>" + card + "</p>");
    editor->setSelection(3, 3);
    DownloadCardDialogState download;
    download.setEditor(editor.get());
    // The range covers the card alone: it starts at 3, behind "<p>", and the end is the offset
    // just past the closing "[/dlbox]".
    download.open({{"start", 3}, {"end", 3 + card.size()}});
    QVERIFY(download.editing());
    QCOMPARE(download.title(), QStringLiteral("包【1】"));
    QCOMPARE(download.info(), QStringLiteral("说 \"明\""));
    QCOMPARE(download.rowCount(), 2);
    // link10 stands before link2 in the text, so "二" in the first row shows that the number
    // decides, not the place in the text. Sorting the names as strings would also put link10
    // first.
    QCOMPARE(download.rowList().first().toMap().value("name").toString(), QStringLiteral("二"));
    QCOMPARE(download.previewLinks(), QStringLiteral("二　｜　十"));
    // Drops the second row, which is link10, and leaves "二" as row 0.
    download.removeRow(1);
    // A returned message means the link was not taken: the card written below still has one link,
    // with its old address.
    QVERIFY(!download.addRapidLink(0, QStringLiteral("https://pan.example/s/1"), false).isEmpty());
    // A link attribute holds "name|address", so a bar inside the name would make the split
    // ambiguous when the card is read again.
    download.setRowName(0, QStringLiteral("a|b"));
    download.confirm();
    QCOMPARE(download.error(), QStringLiteral("链接名称与地址不能包含竖线"));
    download.setRowName(0, QStringLiteral("网盘"));
    download.confirm();
    // The remaining link was link2 and is renumbered to link1. The empty time and from attributes
    // and the size are written back, and the quotes in the info are escaped again.
    QCOMPARE(editor->content(),
             QStringLiteral("<p>[dlbox title=\"包【1】\" time=\"\" info=\"说 &quot;明&quot;\" from=\"\" "
                            "link1=\"网盘|https://a.example\" size=\"3G\"][/dlbox]</p>"));

    // After an account switch a result is dropped.
    download.open();
    download.setTitle(QStringLiteral("新卡片"));
    download.setRowUrl(0, QStringLiteral("https://c.example"));
    fixture.switchTo(QStringLiteral("noa"));
    // Read after the switch, so the comparison covers just what confirm() does.
    const QString kept = editor->content();
    download.confirm();
    QCOMPARE(editor->content(), kept);
  }

  void pickersAndInlineKinds() {
    AuthoringFixture fixture;
    auto editor = fixture.openEditor();
    EditorDialogsState dialogs;
    dialogs.setEditor(editor.get());
    ExtraPickerState picker;
    picker.setEditor(editor.get());
    // Sets the body, opens the named list and chooses an entry. choose() writes into the body at
    // once, with no confirm(), so the marked body is the whole result.
    const auto pick = [&](const char* body, const char* list, int index) {
      put(*editor, QString::fromUtf8(body));
      picker.open({{"list", list}});
      picker.choose(index);
      return marked(*editor);
    };
    // The first font entry adds no markup: the body stays the same and the caret ends behind the
    // former selection.
    QCOMPARE(pick("<p>[<b>甲</b>]</p>", "font", 0), QStringLiteral("<p><b>甲</b>[]</p>"));
    // With nothing selected, the placeholder "文字" is what gets wrapped.
    QCOMPARE(pick("<p>[]</p>", "lineHeight", 2),
             QStringLiteral("<p><div style=\"line-height: 1.5;\">文字</div>[]</p>"));
    QCOMPARE(pick("[]", "emoji", 11), QStringLiteral("❤️[]"));
    // Index 40 is the last of the 41 characters checked below.
    QCOMPARE(pick("[]", "special", 40), QStringLiteral("＆[]"));
    QCOMPARE(ExtraPickerState::emoji().size(), 22);
    QCOMPARE(ExtraPickerState::specialCharacters().size(), 41);

    put(*editor, "<p>[]</p>");
    // An empty plan means there is no dialog to open. That covers an edit already made, as here,
    // and also a refused lottery and an unknown kind further down, so the body or the message has
    // to tell them apart.
    QVERIFY(dialogs.plan(QStringLiteral("rainbow")).isEmpty());
    QCOMPARE(marked(*editor), QStringLiteral("<p><span class=\"text-rainbow\">文字</span>[]</p>"));
    put(*editor, "<p>[<i>黑</i>]</p>");
    dialogs.plan(QStringLiteral("blackbar"));
    QCOMPARE(marked(*editor), QStringLiteral("<p><span class=\"text-forbidden\"><i>黑</i></span>[]</p>"));

    // A lottery needs an administrator or editor.
    QVERIFY(dialogs.plan(QStringLiteral("lottery")).isEmpty());
    QCOMPARE(fixture.messages.last(), QStringLiteral("抽奖插入仅对官网管理员和编辑开放"));
    // A plan that is not empty names the dialog to show; it leaves the opening to the caller.
    QCOMPARE(dialogs.plan(QStringLiteral("poll")).value("dialog").toString(), QStringLiteral("reference"));
    QCOMPARE(dialogs.plan(QStringLiteral("fontFamily")).value("dialog").toString(), QStringLiteral("choice"));
    QVERIFY(dialogs.plan(QStringLiteral("nothing")).isEmpty());
  }

  void collapseAndRandomName() {
    AuthoringFixture fixture;
    auto editor = fixture.openEditor();
    // The selection holds markup, but the dialog takes its plain text "折叠".
    put(*editor, "<p>[<b>折</b>叠]</p>");
    CollapseDialogState collapse;
    collapse.setEditor(editor.get());
    collapse.open();
    QCOMPARE(collapse.body(), QStringLiteral("折叠"));
    collapse.confirm();
    QCOMPARE(collapse.error(), QStringLiteral("请填写标题和内容"));
    // The body was prefilled, so the missing title alone causes the refusal, and the selected
    // markup is still in place.
    QVERIFY(editor->content().contains(u"<b>折</b>"));
    collapse.setTitle(QStringLiteral("标题"));
    collapse.confirm();
    QVERIFY(collapse.error().isEmpty());
    // On success the selection is replaced by the dialog's plain text, so the bold tag goes with
    // it.
    QVERIFY(!editor->content().contains(u"<b>折</b>"));

    RandomNameDialogState random;
    random.setEditor(editor.get());
    random.open();
    QVERIFY(random.name().startsWith(u"[Vormel]EX"));
    random.copy();
    QVERIFY(random.copied());
    // A new name is not the one that was copied, so the mark has to be cleared.
    random.regenerate();
    QVERIFY(!random.copied());
    // An empty body makes the content equal to the inserted name, with nothing around it.
    put(*editor, "[]");
    random.confirm();
    QCOMPARE(editor->content(), random.name());
  }

  // Takes an oversized table down to the limits, then builds a new one and reads it back. The row
  // and column inputs are just entries until resize() applies them to the cells.
  void tableDialog() {
    AuthoringFixture fixture;
    auto editor = fixture.openEditor();
    TableDialogState table;
    table.setEditor(editor.get());

    // 20 by 15 opens as it is; the rule refuses it; 20 by 12 is too many cells; 15 by 12 goes.
    QString big = QStringLiteral("<table style=\"width: 100%; border: 0;\">");
    for (int i = 0; i < 20; ++i) {
      big += QStringLiteral("<tr>");
      for (int j = 0; j < 15; ++j) big += QStringLiteral("<td>%1-%2</td>").arg(i).arg(j);
      big += QStringLiteral("</tr>");
    }
    big += QStringLiteral("</table>");
    put(*editor, "<p>x</p>[]" + big);
    // The length of "<p>x</p>": 3 + 1 + 4. It has to follow any change to the text put in front of
    // the table.
    const int start = 8;
    table.open({{"start", start}, {"end", start + big.size()}});
    QVERIFY(table.editing());
    QCOMPARE(table.rows(), 20);
    QCOMPARE(table.cols(), 15);
    // The cells are one flat list, row after row, so the index is row * columns + column. With 15
    // columns, 15 + 2 is row 1, column 2.
    QCOMPARE(table.cells().at(15 + 2), QStringLiteral("1-2"));
    // The border is a position in a list of choices; 3 is what "border: 0" reads as.
    QCOMPARE(table.border(), 3);
    QCOMPARE(table.width(), QStringLiteral("100%"));
    table.confirm();
    QCOMPARE(table.error(), QStringLiteral("表格为 1～30 行、1～12 列，总计最多 180 格"));
    // The input now differs from the table's 15 columns, and confirm() refuses until resize() has
    // been run.
    table.setColsInput(QStringLiteral("12"));
    table.confirm();
    QCOMPARE(table.error(), QStringLiteral("请先点击应用行列数"));
    // Each side is within its own limit, but 20 * 12 = 240 cells is over 180.
    table.resize();
    QCOMPARE(table.error(), QStringLiteral("最多 30 行、12 列、180 格"));
    table.setRowsInput(QStringLiteral("x"));
    table.resize();
    QVERIFY(!table.error().isEmpty());
    // 15 * 12 = 180, exactly the limit, which is still allowed.
    table.setRowsInput(QStringLiteral("15"));
    table.resize();
    QVERIFY(table.error().isEmpty());
    QCOMPARE(table.cells().size(), 180);
    // Row 1 now starts at 12 instead of 15, yet the text is still "1-2": resizing moves texts by
    // row and column, not by flat index.
    QCOMPARE(table.cells().at(12 + 2), QStringLiteral("1-2"));
    table.confirm();
    QVERIFY(table.error().isEmpty());
    QVERIFY(editor->content().startsWith(u"<p>x</p><table"));
    // Rows 0 to 14 and columns 0 to 11 remain, so "14-11" is the last cell, "15-0" the first row
    // cut and "0-12" the first column cut.
    QVERIFY(editor->content().contains(u"14-11") && !editor->content().contains(u"15-0") &&
            !editor->content().contains(u"0-12"));

    // A new table grows from 2 by 2 keeping its texts, and reopens with no border.
    put(*editor, "[]");
    table.open();
    QVERIFY(!table.editing());
    table.setCell(0, 0, QStringLiteral("甲"));
    table.setCell(1, 1, QStringLiteral("丁"));
    table.setRowsInput(QStringLiteral("3"));
    table.setColsInput(QStringLiteral("3"));
    table.resize();
    // "丁" was at index 3 of the 2 by 2 table (1 * 2 + 1) and is at index 4 of the 3 by 3 one (1 *
    // 3 + 1). Cells that were not set are empty.
    QCOMPARE(table.cells(), QStringList({"甲", "", "", "", "丁", "", "", "", ""}));
    table.setBorder(3);
    table.confirm();
    const QString written = editor->content();
    QVERIFY(written.contains(u"丁"));
    // The body was empty before the insertion, so the written table is the whole content and its
    // range starts at 0.
    table.open({{"start", 0}, {"end", written.size()}});
    QCOMPARE(table.border(), 3);
    QCOMPARE(table.rows(), 3);
  }

  void imageDialog() {
    AuthoringFixture fixture;
    auto editor = fixture.openEditor();
    // The image sits inside a link, and the range passed to open() takes in both, so the dialog
    // can change or remove the link too.
    const QString image = QStringLiteral(
        "<a href=\"https://l.example\"><img class=\"blur-img\" src=\"https://p.example/1.png\" "
        "alt=\"猫\" style=\"width: 50%;\" height=\"80\"></a>");
    put(*editor, "<p>[]" + image + "</p>");
    ImageDialogState dialog;
    dialog.setEditor(editor.get());
    // The section decides the heading and which field gets the focus; the image's values are read
    // whatever the section.
    dialog.open({{"start", 3}, {"end", 3 + image.size()}, {"section", "size"}});
    QCOMPARE(dialog.heading(), QStringLiteral("调整图片尺寸"));
    QCOMPARE(dialog.focusField(), QStringLiteral("width"));
    QCOMPARE(dialog.src(), QStringLiteral("https://p.example/1.png"));
    // The width comes from the style and the height from its own attribute; both keep the form
    // they had in the source.
    QCOMPARE(dialog.width(), QStringLiteral("50%"));
    QCOMPARE(dialog.height(), QStringLiteral("80"));
    QCOMPARE(dialog.link(), QStringLiteral("https://l.example"));
    QVERIFY(dialog.blur());

    QList<QUrl> opened;
    // Replacing the opener keeps the test from starting a browser, and returning false stands for
    // a system with no application for the address.
    dialog.openUrl = [&](const QUrl& url) {
      opened << url;
      return false;
    };
    dialog.openLink();
    QCOMPARE(dialog.error(), QStringLiteral("没有可打开的应用"));
    QCOMPARE(opened.size(), 1);
    dialog.setWidth(QStringLiteral("120%"));
    dialog.confirm();
    QCOMPARE(dialog.error(), QStringLiteral("百分比不能大于 100"));
    dialog.setWidth(QStringLiteral("300"));
    // An empty link removes the "<a>" around the image while the image stays.
    dialog.setLink(QString());
    dialog.confirm();
    QVERIFY(dialog.error().isEmpty());
    QVERIFY(!editor->content().contains(u"<a "));
    QVERIFY(editor->content().contains(u"300"));

    // Deleting takes the image's range out of the body.
    const QString now = editor->content();
    // The last confirm() changed the image's length, so the end is worked out again: the range
    // leaves out "<p>" (3) in front and "</p>" (4) behind.
    dialog.open({{"start", 3}, {"end", now.size() - 4}, {"section", "settings"}});
    QCOMPARE(dialog.heading(), QStringLiteral("图片设置"));
    dialog.deleteImage();
    QCOMPARE(editor->content(), QStringLiteral("<p></p>"));

    // Typing while the dialog is open: its result is dropped and the user told why.
    put(*editor, "<p>[]" + image + "</p>");
    dialog.open({{"start", 3}, {"end", 3 + image.size()}, {"section", "alt"}});
    // The new paragraph comes after the image, whose own range still fits. The result is dropped
    // all the same: a change anywhere in the body is enough.
    editor->applyEdit({editor->content() + QStringLiteral("<p>新段落</p>"), 0, 0});
    const QString typed = editor->content();
    dialog.setAlt(QStringLiteral("狗"));
    dialog.confirm();
    QCOMPARE(editor->content(), typed);
    QCOMPARE(fixture.messages.last(), QStringLiteral("正文已发生变化，请重新右键选择图片"));
  }
};

QTEST_MAIN(EditorDialogsTest)
#include "tst_editor_dialogs.moc"
