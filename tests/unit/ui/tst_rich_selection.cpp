// The text of one selection over a rich content's blocks: ranges in either direction, across
// pictures and empty paragraphs, inside runs with several paragraphs, and word picking.
#include <QTextDocument>
#include <QtTest>

#include "ui/rich/rich_selection.h"

using rich_selection::Spot;
// A `QTest` column stores its values in `QVariant`, so `Spot` has to be a known metatype before
// `addColumn<Spot>` and `QFETCH` can use it.
Q_DECLARE_METATYPE(rich_selection::Spot)

namespace {

// The content sits under `html` for each kind of run, so the spoiler's plain word is passed the
// same way as markup.
QVariantMap run(const char* kind, const QString& html) {
  return {{"kind", QString::fromLatin1(kind)}, {"html", html}};
}
QVariantMap paragraph(const QVariantList& runs) {
  return {{"kind", QStringLiteral("paragraph")}, {"runs", runs}};
}

// 0 第一段的文字 · 1 a picture · 2 Second paragraph · 3 an empty paragraph ·
// 4 "ab c" and "d" in one run, a spoiler, "tail" · 5 a sticker between two words
QVariantList blocks() {
  // The order matters: the first number of a `Spot` is an index into this list and the second an
  // index into that block's `runs`. The picture has no `runs`, while the empty paragraph has one
  // run with no content, so two different ways of having no text are covered.
  return {
      paragraph({run("html", QStringLiteral("<p>第一段的文字</p>"))}),
      QVariantMap{{"kind", QStringLiteral("image")}, {"url", QStringLiteral("https://harbek.example/a.png")}},
      paragraph({run("html", QStringLiteral("<h2>Second paragraph</h2>"))}),
      paragraph({run("html", QString())}),
      paragraph({run("html", QStringLiteral("<p>a<b>b</b>&nbsp;c</p><p>d</p>")),
                 run("spoiler", QStringLiteral("secret")), run("html", QStringLiteral("<p>tail</p>"))}),
      paragraph(
          {run("html", QStringLiteral("<p>hi<img src=\"image://rich-sticker/x\" width=\"20\">there</p>"))}),
  };
}

}  // namespace

class RichSelectionTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void assemble_data() {
    QTest::addColumn<Spot>("from");
    QTest::addColumn<Spot>("to");
    QTest::addColumn<QString>("text");
    // A range takes in its start offset and leaves out its end: offsets 1 to 3 of 第一段的文字 give
    // characters 1 and 2.
    QTest::newRow("inside one run") << Spot{0, 0, 1} << Spot{0, 0, 3} << QStringLiteral("一段");
    QTest::newRow("collapsed") << Spot{2, 0, 3} << Spot{2, 0, 3} << QString();
    // The ends are put in document order first, so the text still reads forwards: block 0 from
    // offset 3, then the first six characters of block 2.
    QTest::newRow("anchor after focus") << Spot{2, 0, 6} << Spot{0, 0, 3} << QStringLiteral("的文字\nSecond");
    QTest::newRow("across a picture") << Spot{0, 0, 4} << Spot{2, 0, 6} << QStringLiteral("文字\nSecond");
    // Block 2 gives its text from offset 7, block 3 adds neither text nor newline, and block 4
    // gives three characters, its non-breaking space turned into a plain one.
    QTest::newRow("an empty paragraph leaves no blank line")
        << Spot{2, 0, 7} << Spot{4, 0, 3} << QStringLiteral("paragraph\nab ");
    // Offset 6 is the length of the first block's text, so that block contributes nothing and no
    // newline may precede "Sec".
    QTest::newRow("from the very end of a run") << Spot{0, 0, 6} << Spot{2, 0, 3} << QStringLiteral("Sec");
    // Runs of one block join without a separator: "ab c\nd" from run 0 is followed directly by
    // "ta" from run 2. The newline comes from the two paragraphs inside run 0.
    QTest::newRow("paragraphs inside a run, spoiler left out")
        << Spot{4, 0, 0} << Spot{4, 2, 2} << QStringLiteral("ab c\ndta");
    // An end offset of `INT_MAX` lies far past the text and means up to the end of the run.
    QTest::newRow("sticker pictures left out")
        << Spot{5, 0, 0} << Spot{5, 0, INT_MAX} << QStringLiteral("hithere");
    QTest::newRow("everything") << rich_selection::kStart << rich_selection::kEnd
                                << QStringLiteral("第一段的文字\nSecond paragraph\nab c\ndtail\nhithere");
    // Block 9 does not exist, so the range runs through the last block. It starts at offset 2,
    // right after "hi".
    QTest::newRow("past the last block") << Spot{5, 0, 2} << Spot{9, 0, 0} << QStringLiteral("there");
  }
  void assemble() {
    QFETCH(Spot, from);
    QFETCH(Spot, to);
    QFETCH(QString, text);
    QCOMPARE(rich_selection::assemble(blocks(), from, to), text);
  }

  // The positions of runText are the ones of a text cursor in the same rich text.
  void positionsMatchTheTextCursor() {
    const QString html =
        QStringLiteral("<p>a<a href=\"x\">bc</a></p><ul><li>d</li></ul><p>e<br>f&nbsp;g</p>");
    QTextDocument document;
    // The document is built from the same styled markup so that both sides count alike.
    // `characterCount` includes the final paragraph separator, hence the minus one: 12 against the
    // 11 characters expected below.
    document.setHtml(rich_selection::styledHtml(html));
    const QString text = rich_selection::runText(html);
    QCOMPARE(text.size(), document.characterCount() - 1);
    QCOMPARE(text, QStringLiteral("abc\nd\ne\nf g"));
  }

  // The rich copy holds the same text, one paragraph per block.
  void html() {
    QTextDocument copy;
    copy.setHtml(rich_selection::assembleHtml(blocks(), Spot{0, 0, 4}, Spot{2, 0, 6}));
    QCOMPARE(copy.toPlainText(), QStringLiteral("文字\nSecond"));
    // A collapsed range must give an empty string, not markup without text.
    QVERIFY(rich_selection::assembleHtml(blocks(), Spot{2, 0, 3}, Spot{2, 0, 3}).isEmpty());
  }

  // `begin` and `end` form a half-open range: offset 8 in "hello world" lies in the word that
  // covers 6 to 11.
  void word_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("begin");
    QTest::addColumn<int>("end");
    QTest::newRow("latin word") << QStringLiteral("hello world") << 8 << 6 << 11;
    QTest::newRow("at a word's start") << QStringLiteral("hello world") << 6 << 6 << 11;
    // A space belongs to no word, so the range is empty and stays at the offset asked for.
    QTest::newRow("on a space") << QStringLiteral("hello world") << 5 << 5 << 5;
    // Offset 5 equals the length and has no character of its own, so the word ending there is
    // picked.
    QTest::newRow("past the end") << QStringLiteral("hello") << 5 << 0 << 5;
    // Neighbouring Han characters count as one word up to the punctuation at index 4, without
    // splitting into dictionary words.
    QTest::newRow("a run of Han characters") << QStringLiteral("今天天气，很好") << 1 << 0 << 4;
    QTest::newRow("after the comma") << QStringLiteral("今天天气，很好") << 6 << 5 << 7;
  }
  void word() {
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(int, begin);
    QFETCH(int, end);
    QCOMPARE(rich_selection::wordAt(text, offset), std::pair(begin, end));
  }

  // New blocks clear the selection; select-all covers what is there.
  void controller() {
    RichSelection selection;
    selection.setBlocks(blocks());
    QVERIFY(!selection.hasSelection());
    selection.selectAll();
    QVERIFY(selection.hasSelection());
    // A fully covered run is reported as 0 to `INT_MAX`, not with its real length, so users of the
    // range must accept an end beyond the text.
    QCOMPARE(selection.rangeOf(2, 0), (QVariantList{0, INT_MAX}));
    QVERIFY(selection.selectedText().startsWith(QStringLiteral("第一段的文字\nSecond")));
    // The old selection covered six blocks and the new list has one, so keeping it would leave
    // positions that no longer fit.
    selection.setBlocks({paragraph({run("html", QStringLiteral("<p>new</p>"))})});
    QVERIFY(!selection.hasSelection());
    QVERIFY(selection.rangeOf(0, 0).isEmpty());
    QCOMPARE(selection.selectedText(), QString());
  }
};

QTEST_MAIN(RichSelectionTest)
#include "tst_rich_selection.moc"
