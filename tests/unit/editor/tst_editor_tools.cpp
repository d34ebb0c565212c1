// The text tools and the link locator over small bodies.
#include <QtTest>

#include "base/failure.h"
#include "core/editor/editor_link.h"
#include "core/editor/editor_tools.h"

namespace {
// A snapshot from a body with the selection marked by "«" and "»" (or a caret "|").
EditorSnapshot marked(QString text) {
  // A caret mark takes precedence, so a body that contains a bar cannot also mark a selection.
  // Without a bar, both selection marks must be present.
  const qsizetype caret = text.indexOf(u'|');
  if (caret >= 0) {
    text.remove(caret, 1);
    return {text, caret, caret, true};
  }
  const qsizetype a = text.indexOf(u'«');
  text.remove(a, 1);
  // Searched after the opening mark is removed, so the offset already fits the final text.
  const qsizetype b = text.indexOf(u'»');
  text.remove(b, 1);
  return {text, a, b, true};
}
// The inverse of marked, which lets a single string comparison check both the text and the
// selection.
QString shown(const EditorSnapshot& s) {
  QString text = s.text;
  if (s.a() == s.b()) return text.insert(s.a(), u'|');
  // The end mark goes in first; inserting at the start first would shift the end offset by one.
  return text.insert(s.b(), u'»').insert(s.a(), u'«');
}
}  // namespace

class TestEditorTools : public QObject {
  Q_OBJECT

 private slots:
  void clearFormatting_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("result");
    QTest::newRow("caret only") << "<b>ab|c</b>"
                                << "<b>ab|c</b>";
    QTest::newRow("middle of a bold word") << "<b>a«bc»de</b>"
                                           << "<b>a</b>«bc»<b>de</b>";
    // A link is not formatting, so it must survive around the cleared letter. Taking b out of the
    // outer bold splits the link into three, each with its own href.
    QTest::newRow("inside a link inside bold")
        << "<b><a href=\"x\">a«b»c</a></b>"
        << "<b><a href=\"x\">a</a></b><a href=\"x\">«b»</a><b><a href=\"x\">c</a></b>";
    // The span and font tags go, while the tag inside the comment and the italics inside the code
    // element are left alone.
    QTest::newRow("keeps comments, code and shortcodes")
        << "<p>«<span>a<!--<b>--><code><i>c</i></code>[poll id=\"1\"][/poll]<font>d</font></span>»</p>"
        << "<p>«a<!--<b>--><code><i>c</i></code>[poll id=\"1\"][/poll]d»</p>";
    QTest::newRow("formatting outside the block stays") << "<b><p>«x»</p></b>"
                                                        << "<b><p>«x»</p></b>";
  }
  void clearFormatting() {
    QFETCH(QString, body);
    QFETCH(QString, result);
    QCOMPARE(shown(editor_tools::removeSelectionFormat(marked(body))), result);
  }

  void indent_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("outdent");
    QTest::addColumn<QString>("result");
    // Three lines gain two spaces each: the start moves from 0 to 2 and the end from 5 to 11, so
    // the selection still covers the same text.
    QTest::newRow("three lines") << "«a\nb\nc»" << false << "  «a\n  b\n  c»";
    // The selection ends before the first character of the second line, so that line is not
    // indented.
    QTest::newRow("selection ending after a line feed") << "«a\n»b" << false << "  «a\n»b";
    // The first line loses a tab that lies before the selection, the second two of its three
    // spaces, and the third the only one it has.
    QTest::newRow("outdent one tab or two spaces") << "\t«a\n   b\n c»" << true << "«a\n b\nc»";
    QTest::newRow("outdent stops at the line start") << "  |a" << true << "|a";
  }
  void indent() {
    QFETCH(QString, body);
    QFETCH(bool, outdent);
    QFETCH(QString, result);
    QCOMPARE(shown(editor_tools::indentSource(marked(body), outdent)), result);
  }

  void wrapInsertList() {
    // With nothing selected, a placeholder is inserted and left selected. That lets the second
    // call find the same tags around the selection and remove them, so the command works as a
    // toggle.
    const EditorSnapshot wrapped = editor_tools::wrapMarkup(marked("a|b"), "<strong>", "</strong>");
    QCOMPARE(shown(wrapped), "a<strong>«文字»</strong>b");
    QCOMPARE(shown(editor_tools::wrapMarkup(wrapped, "<strong>", "</strong>")), "a«文字»b");
    QCOMPARE(shown(editor_tools::insertMarkup(marked("a«x»b"), "<br>")), "a<br>|b");
    QCOMPARE(shown(editor_tools::listMarkup(marked("«a\r\nb»"), false)),
             "<ul>\n  <li>a</li>\n  <li>b</li>\n</ul>|");
    QCOMPARE(shown(editor_tools::listMarkup(marked("|"), true)),
             "<ol>\n  <li>第一项</li>\n  <li>第二项</li>\n</ol>|");
    // A plain-text snapshot is made HTML first.
    QCOMPARE(editor_tools::insertMarkup({"a<", 2, 2, false}, "<hr>").text, "<p>a&lt;<hr></p>");
  }

  void replaceAll() {
    QCOMPARE(editor_tools::replaceEditorText("abc", "", "x"), "abc");
    // Matching runs from the left without overlap: the first two letters become b and the third is
    // left over.
    QCOMPARE(editor_tools::replaceEditorText("aaa", "aa", "b"), "ba");
    const QString body(999'999, u'a');
    // 999,999 letters plus one replaced character is exactly the limit and passes; the
    // two-character replacement below makes 1,000,001.
    QCOMPARE(editor_tools::replaceEditorText(body + "b", "b", "c").size(), 1'000'000);
    try {
      editor_tools::replaceEditorText(body + "b", "b", "cd");
      QFAIL("no refusal");
    } catch (const FormatError& error) {
      QCOMPARE(error.message(), "替换结果超过100万字符，请缩小范围");
    }
  }

  void locatesLinks() {
    const QString body =
        "<p><a href=\"https://x\">ab<b>c</b></a>  <a href=\"y\">d</a></p><pre><a href=\"z\">e</a></pre>"
        "<a href=\"i\"><img src=\"p\"></a>";
    // 3 characters of paragraph tag, 20 of link tag and 2 letters give 25. The start found is that
    // of the opening tag, and the text is gathered across the nested bold.
    const auto link = EditorLink::at(body, 25, 25);  // inside "ab"
    QVERIFY(link);
    QCOMPARE(link->start, 3);
    QCOMPARE(link->href, "https://x");
    QCOMPARE(link->text, "abc");
    QCOMPARE(body.mid(link->closeStart, link->end - link->closeStart), "</a>");
    QVERIFY(!EditorLink::at(body, body.indexOf("  <a") + 1,
                            body.indexOf("  <a") + 1));  // the blank between the links
    QVERIFY(!EditorLink::at(body, body.indexOf(">e<") + 1, body.indexOf(">e<") + 1));  // in pre
    QVERIFY(!EditorLink::at(body, body.indexOf("<img"), body.indexOf("<img")));        // image link
  }

  void updatesLinks() {
    const QString body = "x<a class=\"k\" href='old'>a<b>b</b></a>y";
    // Offset 27 falls inside the nested bold tag, and the enclosing link is still found.
    const auto link = EditorLink::at(body, 27, 27);
    QVERIFY(link);
    // Passing the link's own text back keeps the markup inside it. Changed text, as in the next
    // check, replaces the contents and loses the bold.
    QCOMPARE(link->update(body, link->text, "https://n/?a&b"),
             "x<a class=\"k\" href=\"https:&#47;&#47;n&#47;?a&amp;b\">a<b>b</b></a>y");
    QCOMPARE(link->update(body, "new\n<text>", "u"), "x<a class=\"k\" href=\"u\">new<br>&lt;text&gt;</a>y");
    // The last argument removes the link's tags but keeps its contents, and the text and address
    // given are not used.
    QCOMPARE(link->update(body, {}, {}, true), "xa<b>b</b>y");
    const QString bare = "<a name=\"n\">t</a>";
    QCOMPARE(EditorLink::at(bare, 13, 13)->update(bare, "t", "u"), "<a name=\"n\" href=\"u\">t</a>");
  }
};

QTEST_GUILESS_MAIN(TestEditorTools)
#include "tst_editor_tools.moc"
