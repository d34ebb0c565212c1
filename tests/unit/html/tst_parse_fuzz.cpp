// Site HTML is outside input, and gumbo 0.10 aborts the whole process on some malformed pages.
// The parser steers around the known traps; this drives it with seeded random pages built from
// those traps, the markup that hides them from a careless reading of the page (comment forms,
// quoted values, processing instructions, raw text, SVG and MathML breakouts) and tag soup, and
// with byte-level mutations of them. A regression aborts the test program.
#include <QRandomGenerator>
#include <QtTest>

#include "base/failure.h"
#include "core/html/dom.h"

namespace {

// Lists are drawn from by index, so a change to any of the three, even of order alone, gives other
// pages for the same seed.
const QList<QByteArray> traps{
    "<table><svg><foreignObject><![CDATA[x]]>\"'",
    "<svg><html><foreignObject><template>",
    "<math><head><mi><table>",
    "<math><plaintext><head><mtext><template>",
    "<table><math><select><annotation-xml encoding=\"text/html\"><select><tr>",
    "<table><![CDATA[--><math><select><ms><select><tr>",
};

// Many entries open a comment, a quoted value or raw text without ending it, so the pieces that
// follow fall inside until a later one happens to close it. Others, such as "-->" or a lone quote,
// are the closing halves.
const QList<QByteArray> hiders{
    "<!-->",
    "<!--->",
    "<!--x--!>",
    "<!--",
    "-->",
    "--!>",
    "<!x>",
    "<?x",
    "<?x <!-- >",
    "</ ",
    "<a b= \"",
    "<a b =\"x>",
    "\"",
    "'",
    ">",
    "<![CDATA[",
    "]]>",
    "<![CDATA[--",
    "<script>\"<!--\"",
    "</script>",
    "<style>",
    "</style>",
    "<textarea>",
    "</textarea>",
    "<title>",
    "</title>",
    "<svg><p>",
    "<svg><b>",
    "<math><font color=1>",
    "<p><svg><foreignObject><div>",
    "<svg><desc>",
    "<math><mi>",
    "<annotation-xml encoding=text/html>",
    "<annotation-xml>",
    "<svg/>",
    "<plaintext>",
    "<xmp>",
    "<noembed>",
    "<iframe>",
    "<noframes>",
    "</scriptx>",
    "<script><!--<script>",
};

// The last entry is one Chinese character as three UTF-8 bytes, which the byte edits in page() can
// cut apart.
const QList<QByteArray> soup{"<table>",
                             "</table>",
                             "<tr>",
                             "<td>",
                             "</td>",
                             "<caption>",
                             "<colgroup>",
                             "<col>",
                             "<tbody>",
                             "<svg>",
                             "</svg>",
                             "<math>",
                             "</math>",
                             "<foreignObject>",
                             "</foreignObject>",
                             "<mtext>",
                             "<ms>",
                             "<select>",
                             "</select>",
                             "<option>",
                             "<template>",
                             "</template>",
                             "<html>",
                             "<head>",
                             "<body>",
                             "</body>",
                             "<frameset>",
                             "<frame>",
                             "<p>",
                             "</p>",
                             "<b>",
                             "</b>",
                             "<a>",
                             "</a>",
                             "<nobr>",
                             "<div>",
                             "</div>",
                             "<form>",
                             "</form>",
                             "<input>",
                             "<button>",
                             "<li>",
                             "<h1>",
                             "<br>",
                             "</br>",
                             "<image>",
                             "<isindex>",
                             "<keygen>",
                             "<hr>",
                             "<dd>",
                             "<ruby>",
                             "<rt>",
                             "<mglyph>",
                             "<malignmark>",
                             "x",
                             " ",
                             "\n",
                             "&amp;",
                             "\xe6\x96\x87"};

// The upper bound is exclusive, so the index is in range for any list that is not empty.
QByteArray pick(QRandomGenerator& random, const QList<QByteArray>& from) {
  return from[int(random.bounded(from.size()))];
}

// Joins 1 to 23 random pieces, then applies up to three edits to the bytes of the result. All
// choices come from the caller's generator, so its state on entry decides the page.
QByteArray page(QRandomGenerator& random) {
  QByteArray out;
  const int parts = int(random.bounded(1, 24));
  for (int i = 0; i < parts; ++i) {
    const quint32 roll = random.bounded(10);
    // Of ten equally likely rolls, 0 and 1 take a trap, 2 to 5 a hider and 6 to 9 soup, so traps
    // make up about a fifth of the pieces.
    out += roll < 2 ? pick(random, traps) : roll < 6 ? pick(random, hiders) : pick(random, soup);
  }
  // A few byte edits: cut, repeat or replace a short span.
  const int edits = int(random.bounded(4));
  // A cut can remove the last byte of a short page. The loop then has to stop, as an empty page
  // has no position to draw.
  for (int e = 0; e < edits && !out.isEmpty(); ++e) {
    const qsizetype at = qsizetype(random.bounded(quint32(out.size())));
    // The span is 1 to 5 bytes and never runs past the end: with 10 bytes, a start at 8 and a
    // drawn length of 5, it is cut to 2. A start is at most the last byte, so at least one byte is
    // left.
    const qsizetype length = std::min<qsizetype>(qsizetype(random.bounded(1, 6)), out.size() - at);
    switch (random.bounded(3)) {
      case 0:
        out.remove(at, length);
        break;
      case 1:
        // mid() returns a copy, so the inserted bytes do not change while the page is growing. In
        // "<p>", a span of one byte at 1 gives "<pp>".
        out.insert(at, out.mid(at, length));
        break;
      default:
        // The new piece is often longer than the span it replaces, so the page size is read afresh
        // for each edit.
        out.replace(at, length, pick(random, hiders));
        break;
    }
  }
  return out;
}

}  // namespace

// An abort cannot be caught or compared here: it ends the program, and that is the failure signal.
// The checks in the slot cover only what comes back when the parser does return or throw.
class ParseFuzzTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void randomPagesNeverAbort() {
    // One generator serves all rounds, so a page depends on every draw before it. To get the page
    // of a given round again, the run has to start from the seed.
    QRandomGenerator random(20261221);
    for (int round = 0; round < 6000; ++round) {
      // Byte edits can leave invalid UTF-8. The decoder replaces it with U+FFFD, so the parser
      // still receives a valid string.
      const QString source = QString::fromUtf8(page(random));
      for (bool fragment : {true, false}) {
        // The try block is inside both loops, so a refusal ends only this mode of this round,
        // whichever of the two parses threw it.
        try {
          const auto parsed = fragment ? html::parseFragment(source) : html::parseDocument(source);
          // The parser's own output is fed back to it, because markup repaired on the first pass
          // is a new input that could hold a trap of its own.
          const QString once = fragment ? parsed->innerHtml() : parsed->outerHtml();
          const auto again = fragment ? html::parseFragment(once) : html::parseDocument(once);
          QVERIFY(again);
        } catch (const FormatError& error) {
          // Only the documented refusals (too large, nested too deep) may come back.
          QVERIFY2(error.message().contains(u"无法解析"), qPrintable(error.message()));
        }
      }
    }
  }
};

QTEST_GUILESS_MAIN(ParseFuzzTest)
#include "tst_parse_fuzz.moc"
