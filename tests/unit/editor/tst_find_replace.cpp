// Find and replace over the body: plain, case-sensitive matches without overlap; in the visual
// view only visible text, written back into the source as typing over each match would be. The
// one-pass replace-all is checked against the edit-by-edit reference on many small bodies.
#include <QtTest>

#include "base/failure.h"
#include "core/editor/find_replace.h"
#include "core/reader/html_cleanup.h"

using find_replace::occurrences;

class TestFindReplace : public QObject {
  Q_OBJECT

 private slots:
  void matching() {
    QCOMPARE(occurrences(QStringLiteral("aaaa"), QStringLiteral("aa")), (QList<qsizetype>{0, 2}));
    QVERIFY(occurrences(QStringLiteral("abc Abc"), QStringLiteral("Abc")) == QList<qsizetype>{4});
    QVERIFY(occurrences(QStringLiteral("abc"), QString()).isEmpty());
    // Searching goes on after the selection and wraps round to the first match.
    QCOMPARE(find_replace::nextOccurrence(QStringLiteral("ab ab ab"), QStringLiteral("ab"), 3), 3);
    QCOMPARE(find_replace::nextOccurrence(QStringLiteral("ab ab ab"), QStringLiteral("ab"), 7), 0);
    QCOMPARE(find_replace::nextOccurrence(QStringLiteral("ab"), QStringLiteral("x"), 0), std::nullopt);
  }

  void lengthLimit() {
    find_replace::checkReplacedLength(999'998, 1, 1, 3);  // exactly 1,000,000
    try {
      find_replace::checkReplacedLength(999'998, 1, 1, 4);
      QFAIL("accepted 1,000,001 characters");
    } catch (const FormatError& error) {
      QCOMPARE(error.message(), QStringLiteral("替换结果超过100万字符，请缩小范围"));
    }
  }

  void visibleText_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("count");
    QTest::newRow("markup is never matched") << "<p class=\"class\">a class</p>"
                                             << "class"
                                             << "k"
                                             << "<p class=\"class\">a k</p>" << 1;
    QTest::newRow("case matters") << "<p>Abc abc</p>"
                                  << "Abc"
                                  << "x"
                                  << "<p>x abc</p>" << 1;
    QTest::newRow("without overlap") << "<p>aaaa</p>"
                                     << "aa"
                                     << "b"
                                     << "<p>bb</p>" << 2;
    QTest::newRow("across inline tags") << "<p><b>ab</b>cd</p>"
                                        << "bc"
                                        << "X"
                                        << "<p><b>aX</b>d</p>" << 1;
    QTest::newRow("typed markup is escaped") << "<p>a+b</p>"
                                             << "+"
                                             << "<&>"
                                             << "<p>a&lt;&amp;&gt;b</p>" << 1;
    QTest::newRow("a reference is one character") << "<p>R&amp;D</p>"
                                                  << "&"
                                                  << "and"
                                                  << "<p>RandD</p>" << 1;
    QTest::newRow("inside a component refused") << "<p>poll [poll id=\"1\"][/poll]</p>"
                                                << "poll"
                                                << "vote"
                                                << "<p>vote [poll id=\"1\"][/poll]</p>" << 1;
    QTest::newRow("a table stays whole") << "<table><tr><td>ab</td></tr></table><p>ab</p>"
                                         << "ab"
                                         << "c"
                                         << "<table><tr><td>ab</td></tr></table><p>c</p>" << 1;
    QTest::newRow("emptied markup goes") << "<p>x<b>ab</b>y</p>"
                                         << "ab"
                                         << ""
                                         << "<p>xy</p>" << 1;
    QTest::newRow("no match") << "<p>abc</p>"
                              << "z"
                              << "y"
                              << "<p>abc</p>" << 0;
    QTest::newRow("a shared prefix stays in its tag") << "<p><b>ab</b>c</p>"
                                                      << "abc"
                                                      << "aX"
                                                      << "<p><b>aX</b></p>" << 1;
  }
  void visibleText() {
    QFETCH(QString, body);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(QString, result);
    QFETCH(int, count);
    const auto fast = find_replace::replaceVisible(body, find, replacement);
    const auto reference = find_replace::replaceVisibleByEdits(body, find, replacement);
    QCOMPARE(reference.source, result);
    QCOMPARE(fast.source, result);
    QCOMPARE(fast.count, count);
  }

  // The one-pass replacement gives what one edit per match gives, over bodies built from pieces
  // that exercise the visual controller's atoms: styles, references, line breaks, blocks,
  // components, images, surrogate pairs and comments.
  void sameAsOneEditAtATime() {
    const QStringList pieces{"ab",
                             "<b>ab</b>",
                             "a<i>b</i>",
                             "&amp;",
                             "<br>",
                             "</p><p>",
                             "[poll id=\"2\"][/poll]",
                             "<img src=\"https://x/a.png\" alt=\"ab\">",
                             "😀",
                             "<!-- ab -->",
                             "ba",
                             "<span style=\"color:#fff\">b</span>",
                             " ",
                             "aab",
                             "&#x1F600;",
                             "<u>a</u>b"};
    const QList<QPair<QString, QString>> swaps{{"ab", "x"}, {"ab", ""},     {"b", "yz"}, {"ab", "ba"},
                                               {"a", "😀"},  {"😀", "c"},     {"&", "+"},  {"ab", "cb"},
                                               {"aa", "b"}, {"ab", "a\nb"}, {"b", "b"},  {"ba", "q"}};
    quint32 seed = 12345;
    const auto next = [&seed](quint32 bound) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % bound;
    };
    int compared = 0;
    for (int round = 0; round < 400; ++round) {
      QString body = QStringLiteral("<p>");
      const int length = 2 + int(next(10));
      for (int i = 0; i < length; ++i) body += pieces[int(next(quint32(pieces.size())))];
      body += QStringLiteral("</p>");
      // Where the first removal's cleanup takes visible atoms with it (an empty paragraph holding
      // a line break), the edit-by-edit path misplaces every later edit; see emptiedLines.
      if (html_cleanup::removeEmptyEditingMarkup(body) != body) continue;
      for (const auto& [find, replacement] : swaps) {
        const auto fast = find_replace::replaceVisible(body, find, replacement);
        const auto reference = find_replace::replaceVisibleByEdits(body, find, replacement);
        if (fast.source != reference.source || fast.count != reference.count)
          QFAIL(qPrintable(QStringLiteral("%1 / %2 -> %3: %4 != %5")
                               .arg(body, find, replacement, fast.source, reference.source)));
        ++compared;
      }
    }
    QVERIFY(compared > 200 * 12);
  }

  // An empty paragraph with a line break shows a line, and the cleanup after the first removal
  // takes it away: the matches found before still land on their own text.
  void emptiedLines() {
    const auto replaced = find_replace::replaceVisible(QStringLiteral("<p><br></p><p>abab</p>"),
                                                       QStringLiteral("ab"), QStringLiteral("x"));
    QCOMPARE(replaced.source, QStringLiteral("<p>xx</p>"));
    QCOMPARE(replaced.count, 2);
  }
};

QTEST_GUILESS_MAIN(TestFindReplace)
#include "tst_find_replace.moc"
