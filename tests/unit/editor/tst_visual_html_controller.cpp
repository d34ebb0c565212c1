// The visual controller over real sources: what it shows, where offsets map, and the source that
// each visible edit writes.
#include <QRandomGenerator>
#include <QtTest>

#include "core/editor/visual_html_controller.h"
#include "core/reader/html_cleanup.h"

namespace {

QString visible(const QString& source) {
  VisualHtmlController controller;
  controller.load(source);
  return controller.value().text;
}

// Replaces `removed` visible units at `at` by `typed`, as the field would, and returns the source.
QString edited(VisualHtmlController& controller, qsizetype at, qsizetype removed, const QString& typed) {
  VisualHtmlController::Value next = controller.value();
  next.text = next.text.left(at) + typed + next.text.mid(at + removed);
  next.base = next.extent = at + typed.size();
  controller.setValue(next);
  return controller.source();
}

const QString obj(QChar(0xFFFC));

// Pieces of markup that random sources are made of: text, references, tags that open and close
// blocks and styles, comments, objects, code, and halves of a reference.
const QStringList kPieces{"a",
                          "b",
                          "&amp;",
                          "<b>",
                          "</b>",
                          "<p>",
                          "</p>",
                          "\n",
                          "<br>",
                          "<!--c-->",
                          "<img src=\"https://i\">",
                          "[poll id=\"1\"][/poll]",
                          "<i>",
                          "</i>",
                          " ",
                          QString::fromUcs4(U"\U0001F600"),
                          "<div>",
                          "</div>",
                          "<pre>",
                          "</pre>",
                          "&am",
                          "p;"};
// Pieces whose coming or going changes how far-off markup reads: a comment, a shortcode or a
// raw block left open, a quote inside a tag, a link around a picture, joined paragraphs.
const QStringList kEditPieces{"<!--",
                              "-->",
                              "[poll]",
                              "[/poll]",
                              "<table>",
                              "</table>",
                              "<a href=\"x\">",
                              "</a>",
                              "<img src=\"y\">",
                              "\"",
                              "<",
                              ">",
                              "</p>\n<p>",
                              "<code>",
                              "</code>",
                              "[",
                              "]",
                              "&lt;",
                              "<span style=\"color:#abc;line-height:2\">",
                              "</span>",
                              "  "};

QString randomSource(QRandomGenerator& random, int count) {
  QString source;
  for (int i = 0; i < count; ++i) source += kPieces[int(random.bounded(kPieces.size()))];
  return source;
}

// The first difference between two layouts, or an empty text. Checkpoints (whose styles are a
// parser's own numbers) are compared for layouts made by one parser
// that places them alike (one after every token): the same state at the same offsets, and a
// reach never short of the true one.
QString layoutDifference(const VisualLayout& mine, const VisualLayout& theirs, bool checkpoints) {
  if (mine.visible != theirs.visible) return QStringLiteral("visible text");
  if (mine.trimmedEnd != theirs.trimmedEnd) return QStringLiteral("trimmed end");
  if (mine.runs.size() != theirs.runs.size()) return QStringLiteral("run count");
  for (std::size_t i = 0; i < mine.runs.size(); ++i) {
    const VisualRun &x = mine.runs[i], &y = theirs.runs[i];
    if (x.vstart != y.vstart || x.start != y.start || x.length != y.length ||
        x.sourceLength != y.sourceLength || x.kind != y.kind || x.object != y.object ||
        !(mine.styles[std::size_t(x.style)] == theirs.styles[std::size_t(y.style)]))
      return QStringLiteral("run %1").arg(i);
  }
  if (mine.objects.size() != theirs.objects.size()) return QStringLiteral("object count");
  for (std::size_t i = 0; i < mine.objects.size(); ++i)
    if (mine.objects[i].src != theirs.objects[i].src || mine.objects[i].label != theirs.objects[i].label)
      return QStringLiteral("object %1").arg(i);
  if (!checkpoints) return {};
  if (mine.checkpoints.size() != theirs.checkpoints.size()) return QStringLiteral("checkpoint count");
  for (std::size_t i = 0; i < mine.checkpoints.size(); ++i) {
    const VisualCheckpoint &x = mine.checkpoints[i], &y = theirs.checkpoints[i];
    if (x.pos != y.pos || x.runs != y.runs || x.visible != y.visible || x.objects != y.objects ||
        !x.sameState(y) || x.reach < y.reach)
      return QStringLiteral("checkpoint %1 at %2").arg(i).arg(y.pos);
  }
  return {};
}

}  // namespace

class TestVisualHtmlController : public QObject {
  Q_OBJECT

 private slots:
  void showsTheVisibleText_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("shown");
    QTest::newRow("two paragraphs") << "<p>a</p>\n<p>b</p>"
                                    << "a\nb";
    QTest::newRow("list items") << "<li>a</li><li>b</li>"
                                << "a\nb";
    QTest::newRow("block ends in a row make one") << "<div><p>a</p></div><p>b</p>"
                                                  << "a\nb";
    QTest::newRow("last block makes no line") << "<p>a</p>\n\n"
                                              << "a";
    QTest::newRow("reference") << "a&amp;b&lt;"
                               << "a&b<";
    QTest::newRow("unknown reference stays") << "&nosuchthing;"
                                             << "&nosuchthing;";
    QTest::newRow("br") << "a<br>b"
                        << "a\nb";
    QTest::newRow("comment") << "a<!-- x -->b"
                             << "ab";
    QTest::newRow("image") << "a<img src=\"https://x/y.png\">b"
                           << "a" + obj + "b";
    QTest::newRow("shortcode") << "[dlbox title=\"t\"][/dlbox]x" << obj + "x";
    QTest::newRow("shortcode in code") << "<pre>[dlbox][/dlbox]</pre>"
                                       << "[dlbox][/dlbox]";
    QTest::newRow("table") << "<table><tr><td>a</td></tr></table>" << obj;
    QTest::newRow("lone table tag") << "<table border=1>a" << obj + "a";
    QTest::newRow("nameless tag") << "<!DOCTYPE html>a" << obj + "a";
    QTest::newRow("blanks between blocks") << "<p>a</p>\n  <p>b</p>"
                                           << "a\nb";
    QTest::newRow("blanks in pre") << "<pre>a\n  b</pre>"
                                   << "a\n  b";
    QTest::newRow("astral") << QString("x") + QString::fromUcs4(U"\U0001F600")
                            << "x" + QString::fromUcs4(U"\U0001F600");
    QTest::newRow("hr") << "a<hr>b"
                        << "a" + obj + "b";
    QTest::newRow("unclosed quote is text") << "a<b title=\"x>c"
                                            << "a<b title=\"x>c";
  }
  void showsTheVisibleText() {
    QFETCH(QString, source);
    QFETCH(QString, shown);
    QCOMPARE(visible(source), shown);
  }

  void writesTheSmallestSourceEdit_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    QTest::newRow("typing inside bold") << "<p><b>ab</b>c</p>" << 1 << 0 << "x"
                                        << "<p><b>axb</b>c</p>";
    QTest::newRow("typing after bold lands inside it") << "<p><b>ab</b>c</p>" << 2 << 0 << "x"
                                                       << "<p><b>abx</b>c</p>";
    QTest::newRow("typing at the start") << "<p><i>a</i></p>" << 0 << 0 << "x"
                                         << "<p><i>xa</i></p>";
    QTest::newRow("typed markup is text") << "<p>a</p>" << 1 << 0 << "<"
                                          << "<p>a&lt;</p>";
    QTest::newRow("enter is a line break") << "<p>a</p>" << 1 << 0 << "\n"
                                           << "<p>a<br></p>";
    QTest::newRow("joining paragraphs") << "<p>a</p>\n<p>b</p>" << 1 << 1 << ""
                                        << "<p>ab</p>";
    QTest::newRow("list block end comes back") << "<li>a</li><li>b</li>" << 1 << 1 << ""
                                               << "<li>a</li><li>b</li>";
    QTest::newRow("deleting across a tag boundary") << "<p>a<b>bc</b>d</p>" << 0 << 2 << ""
                                                    << "<p><b>c</b>d</p>";
    QTest::newRow("deleting a whole bold run") << "<p>a<b>bc</b>d</p>" << 1 << 2 << ""
                                               << "<p>ad</p>";
    QTest::newRow("deleting a reference") << "a&amp;b" << 1 << 1 << ""
                                          << "ab";
    QTest::newRow("deleting an image") << "a<img src=\"https://x/y.png\">b" << 1 << 1 << ""
                                       << "ab";
    QTest::newRow("deleting a linked image")
        << "a<a href=\"https://x\"> <img src=\"y\"> </a>b" << 1 << 1 << ""
        << "ab";
    QTest::newRow("deleting a table card") << "x<table><tr><td>a</td></tr></table>y" << 1 << 1 << ""
                                           << "xy";
    QTest::newRow("typing into an empty paragraph") << "<p></p>" << 0 << 0 << "x"
                                                    << "<p>x</p>";
    QTest::newRow("typing into an empty source") << "" << 0 << 0 << "x"
                                                 << "x";
    QTest::newRow("comments survive") << "a<!--c-->b" << 1 << 0 << "x"
                                      << "ax<!--c-->b";
    QTest::newRow("astral deleted whole") << "a" + QString::fromUcs4(U"\U0001F600") + "b" << 1 << 2 << ""
                                          << "ab";
    QTest::newRow("edit ending between halves widens")
        << "a" + QString::fromUcs4(U"\U0001F600") + "b" << 1 << 1 << ""
        << "ab";
    QTest::newRow("replacing an object by text keeps no object")
        << "a[poll id=\"1\"][/poll]b" << 1 << 1 << "z"
        << "azb";
    // A deletion drops the markup it left empty, nested and with white space, no-break spaces and
    // line breaks in it, across paragraphs; inside code and beside comments the cleanup keeps
    // what it keeps in the whole source; an element that was empty before, away from the
    // deletion, is not the deletion's to drop.
    QTest::newRow("emptied bold goes") << "<p>a<b>x</b>b</p>" << 1 << 1 << ""
                                       << "<p>ab</p>";
    QTest::newRow("emptied nest goes") << "<p>a<span> <b>x</b>&nbsp;<br></span>b</p>" << 2 << 1 << ""
                                       << "<p>ab</p>";
    QTest::newRow("emptied paragraph goes") << "<p>one</p><p><em>x</em></p><p>two</p>" << 4 << 1 << ""
                                            << "<p>one</p><p>two</p>";
    QTest::newRow("a selection across runs") << "<p>a<b>x</b><i>y</i>b</p>" << 1 << 2 << ""
                                             << "<p>ab</p>";
    QTest::newRow("kept inside code") << "<p>a<code><b>x</b></code>b</p>" << 1 << 1 << ""
                                      << "<p>a<code><b></b></code>b</p>";
    QTest::newRow("kept inside pre") << "<pre>a<b>x</b>b</pre>" << 1 << 1 << ""
                                     << "<pre>a<b></b>b</pre>";
    QTest::newRow("beside a comment") << "<p>a<!--c--><b>x</b>b</p>" << 1 << 1 << ""
                                      << "<p>a<!--c-->b</p>";
    QTest::newRow("beside a shortcode") << "<p>a[poll id=\"1\"][/poll]<b>x</b>b</p>" << 2 << 1 << ""
                                        << "<p>a[poll id=\"1\"][/poll]b</p>";
    QTest::newRow("empty before, away from it") << "<p><i></i>a</p><p>b<b>x</b>c</p>" << 3 << 1 << ""
                                                << "<p><i></i>a</p><p>bc</p>";
  }
  void writesTheSmallestSourceEdit() {
    QFETCH(QString, source);
    QFETCH(int, at);
    QFETCH(int, removed);
    QFETCH(QString, typed);
    QFETCH(QString, result);
    VisualHtmlController controller;
    controller.load(source);
    QCOMPARE(edited(controller, at, removed, typed), result);
  }

  // Typing "x" over the middle of a component's object character: the whole card goes; typing
  // next to it leaves its source alone.
  void componentsStayWhole() {
    VisualHtmlController controller;
    const QString card = "[dlbox title=\"a\" link1=\"b|https://c\"][/dlbox]";
    controller.load("<p>1" + card + "2</p>");
    QCOMPARE(edited(controller, 2, 0, "x"), "<p>1" + card + "x2</p>");
  }

  void offsetMaps() {
    VisualHtmlController controller;
    controller.load("<p><b>ab</b></p>\n<p>c</p>");
    // a b \n c
    QCOMPARE(controller.sourceOffset(0), 6);   // before a, inside <b>
    QCOMPARE(controller.sourceOffset(2), 8);   // after b, still inside <b>
    QCOMPARE(controller.sourceOffset(3), 20);  // after the joined block end: after the second <p>
    QCOMPARE(controller.sourceOffset(4), 21);
    QCOMPARE(controller.visibleOffset(0), 0);
    QCOMPARE(controller.visibleOffset(3), 0);   // inside <b>: before a
    QCOMPARE(controller.visibleOffset(9), 2);   // inside </b>: at the block end
    QCOMPARE(controller.visibleOffset(12), 2);  // at the joined block end: before it
    QCOMPARE(controller.visibleOffset(13), 3);  // inside it: after it
    QCOMPARE(controller.visibleOffset(26), 4);

    VisualHtmlController empty;
    empty.load("<p></p>");
    QCOMPARE(empty.sourceOffset(0), 3);
  }

  void loadMapsTheSelection() {
    VisualHtmlController controller;
    controller.load("<p>ab<img src=x>c</p>", 1, 6);  // inside the p and the img tag
    QCOMPARE(controller.value().base, 0);
    QCOMPARE(controller.value().extent, 3);
    controller.load("<p>ab</p><hr>", 12, 13);  // inside the trailing hr: after its atom
    QCOMPARE(controller.value().base, 4);
    QCOMPARE(controller.value().extent, 4);
    controller.load("ab<!--x-->", 5);
    QCOMPARE(controller.value().base, 2);  // no atom follows: the end of the visible text
  }

  void styles() {
    VisualHtmlController controller;
    controller.load(
        "<span style=\"color:#abc;font-size:100px;line-height:2em\">a</span><u><s>b</s></u>"
        "<span style=\"font-family: 'Noto Serif', serif\">c</span>");
    const auto atoms = controller.layout().atoms();
    const auto& styles = controller.layout().styles;
    const VisualStyle& a = styles[std::size_t(atoms[0].style)];
    QCOMPARE(a.color, std::optional<QRgb>(0xFFAABBCC));
    QCOMPARE(a.size, std::optional<double>(72));
    QVERIFY(!a.lineHeight);
    QCOMPARE(styles[std::size_t(atoms[1].style)].decoration, std::optional(TextDecoration::LineThrough));
    QCOMPARE(styles[std::size_t(atoms[2].style)].family, std::optional<QString>("Noto Serif"));
    QCOMPARE(styles[std::size_t(atoms[2].style)].fallbacks, QStringList{"serif"});
  }

  void imageAtoms() {
    VisualHtmlController controller;
    controller.load(
        "<a href=\"https://l\"><img class=\"x blur-img\" src=\"https://i\" style=\"width: 50%\" "
        "height=\"30\"></a>"
        "<img alt=\"说明\">");
    const auto atoms = controller.layout().atoms();
    QCOMPARE(atoms.size(), std::size_t(2));
    QCOMPARE(atoms[0].start, 0);
    QCOMPARE(atoms[0].object.src, std::optional<QString>("https://i"));
    QVERIFY(atoms[0].object.blurred);
    QCOMPARE(atoms[0].object.width, "50%");
    QCOMPARE(atoms[0].object.height, "30");
    QCOMPARE(atoms[0].object.label, "正文图片");
    QCOMPARE(atoms[1].object.label, "说明");
    QVERIFY(!atoms[1].object.src);
  }

  void refusesBodiesOverTheLimit() {
    VisualHtmlController controller;
    QString message;
    int changes = 0;
    controller.onMessage = [&](const QString& text) { message = text; };
    controller.onChanged = [&] { ++changes; };
    const QString body(VisualHtmlController::kMaxSource, u'a');
    controller.load(body);
    edited(controller, 5, 0, "b");
    QCOMPARE(message, "正文请控制在100万字符以内，已保留修改前的内容");
    QCOMPARE(changes, 0);
    QCOMPARE(controller.source(), body);
    QCOMPARE(controller.value().text, body);
  }

  void selectionOnlyChangesAreStored() {
    VisualHtmlController controller;
    int changes = 0;
    controller.onChanged = [&] { ++changes; };
    controller.load("<p>abc</p>");
    auto next = controller.value();
    next.base = 1;
    next.extent = 2;
    controller.setValue(next);
    QCOMPARE(controller.value().base, 1);
    QCOMPARE(changes, 0);
    QCOMPARE(controller.source(), "<p>abc</p>");
  }

  // Random sources from a small alphabet of markup pieces and random edits: the atoms cover the
  // visible text in source order without overlapping, the offset maps agree with the atoms, and
  // the source outside the edited window stays as it was.
  void propertiesHold() {
    QRandomGenerator random(25);
    QRandomGenerator toolRandom(52);  // its own, so the edits above stay the cases they were
    for (int round = 0; round < 4000; ++round) {
      const QString source = randomSource(random, int(random.bounded(1, 14)));
      VisualHtmlController controller;
      controller.load(source);
      const auto atoms = controller.layout().atoms();
      QString joined;
      qsizetype lastEnd = 0;
      for (const VisualAtom& atom : atoms) {
        joined += atom.text;
        QVERIFY2(atom.start >= lastEnd && atom.end >= atom.start, qPrintable(source));
        lastEnd = atom.end;
      }
      QCOMPARE(joined, controller.value().text);
      qsizetype v = 0;
      for (const VisualAtom& atom : atoms) {
        QCOMPARE(controller.visibleOffset(atom.start), v);
        v += atom.text.size();
        if (atom.end > atom.start) QCOMPARE(controller.sourceOffset(v), atom.end);
        QVERIFY(controller.visibleOffset(controller.sourceOffset(v)) == v || atom.end == atom.start);
      }

      const QString shown = controller.value().text;
      qsizetype at = shown.isEmpty() ? 0 : random.bounded(int(shown.size()));
      if (at > 0 && shown[at].isLowSurrogate()) --at;  // the field never puts its caret there
      const qsizetype removed =
          shown.isEmpty() ? 0 : random.bounded(int(std::min<qsizetype>(3, shown.size() - at) + 1));
      const QString before = controller.source();
      const qsizetype insertAt = controller.sourceOffset(at);
      static const QStringList typings{"z", " ", "字", "zq", ""};
      const QString typing = typings[int(random.bounded(typings.size()))];
      const QString after = edited(controller, at, removed, typing);
      // A deletion from a source with no empty markup leaves the source a cleanup of the whole
      // would: the removed atoms' source gone, and every element that left empty.
      if (typing.isEmpty() && removed > 0 && html_cleanup::removeEmptyEditingMarkup(before) == before) {
        const QString now = shown.left(at) + shown.mid(at + removed);
        qsizetype s = 0;
        while (s < now.size() && shown[s] == now[s]) ++s;
        qsizetype oe = shown.size(), ne = now.size();
        while (oe > s && ne > s && shown[oe - 1] == now[ne - 1]) --oe, --ne;
        // Atoms of one unit each, none of them half a pair: the stretch needs no widening.
        bool plain = true;
        QString uncleaned;
        qsizetype cursor = 0, v = 0;
        for (const VisualAtom& atom : atoms) {
          const qsizetype from = v;
          v += atom.text.size();
          if (v <= s || from >= oe) continue;
          if (atom.text.size() != 1 || atom.text[0].isSurrogate()) plain = false;
          if (atom.end == atom.start) continue;
          uncleaned += before.mid(cursor, atom.start - cursor);
          cursor = atom.end;
        }
        uncleaned += before.mid(cursor);
        if (plain)
          QVERIFY2(after == html_cleanup::removeEmptyEditingMarkup(uncleaned),
                   qPrintable(before + " -> " + after));
      }
      // However the edit was written (a quick insertion into text or a whole reparse), the atoms
      // are those of a fresh parse of the new source.
      {
        VisualHtmlController fresh;
        fresh.load(after);
        const auto mine = controller.layout().atoms(), theirs = fresh.layout().atoms();
        QCOMPARE(controller.value().text, fresh.value().text);
        QCOMPARE(mine.size(), theirs.size());
        for (std::size_t i = 0; i < mine.size(); ++i) {
          QCOMPARE(mine[i].start, theirs[i].start);
          QCOMPARE(mine[i].end, theirs[i].end);
          QCOMPARE(int(mine[i].kind), int(theirs[i].kind));
          QVERIFY(controller.layout().styles[std::size_t(mine[i].style)] ==
                  fresh.layout().styles[std::size_t(theirs[i].style)]);
        }
      }
      // A tool's edit and then undo load the controller again: the atoms are a fresh parse's.
      {
        const qsizetype point = toolRandom.bounded(int(after.size()) + 1);
        const QString tool =
            after.left(point) + kEditPieces[int(toolRandom.bounded(kEditPieces.size()))] + after.mid(point);
        for (const QString& loaded : {tool, before, after}) {
          VisualHtmlController fresh;
          fresh.load(loaded);
          VisualHtmlController again;
          again.load(controller.source());
          again.load(loaded);
          QVERIFY2(layoutDifference(again.layout(), fresh.layout(), false).isEmpty(),
                   qPrintable(controller.source() + " -> " + loaded));
          QCOMPARE(again.value().text, fresh.value().text);
        }
      }
      if (removed == 0) {
        // An insertion touches nothing but its own point.
        // (A blank typed beside a blank may land on either side of it.)
        if (typing != u" ") QCOMPARE(after, before.left(insertAt) + typing + before.mid(insertAt));
        continue;
      }
      // A deletion removes what was shown there and keeps everything else.
      QString expected = shown.left(at) + typing + shown.mid(at + removed);
      QString got = controller.value().text;
      if (at + removed < shown.size() && shown[at + removed].isLowSurrogate())
        expected.remove(at + typing.size(), 1);
      // White space aside: typed text next to the white space between blocks makes that visible,
      // and a typed blank there is as invisible as it.
      for (QString* text : {&expected, &got}) text->remove(QRegularExpression(QStringLiteral("\\s")));
      // (Brackets and stray "<" can turn into markup with their neighbours: not checked here.)
      const bool markupLike =
          before.contains(u'[') || before.count(u'<') != before.count(u'>') || before.contains("&am;");
      if (!markupLike) QVERIFY2(got == expected, qPrintable(before + " -> " + after));
    }
  }

  // Longer random sources changed again and again as tools, undo and typing change them: each
  // source parsed again around its change gives the layout of a parse of the whole, checkpoints
  // included, however far the change reaches (an opened comment or shortcode, a quote, joined
  // paragraphs, the end of the body).
  void reparsesOnlyAroundTheChange() {
    QRandomGenerator random(45);
    for (const qsizetype spacing : {1, 6, 60}) {
      for (int round = 0; round < 500; ++round) {
        VisualParser parser(spacing);
        QString source = randomSource(random, int(random.bounded(1, 120)));
        VisualLayout layout = parser.parse(source);
        for (int step = 0; step < 6; ++step) {
          const qsizetype at = random.bounded(int(source.size()) + 1);
          const qsizetype removed = random.bounded(int(std::min<qsizetype>(12, source.size() - at)) + 1);
          QString inserted;
          for (int k = int(random.bounded(3)); k > 0; --k)
            inserted += random.bounded(2) ? kEditPieces[int(random.bounded(kEditPieces.size()))]
                                          : kPieces[int(random.bounded(kPieces.size()))];
          const QString next = source.left(at) + inserted + source.mid(at + removed);
          const QString was = source;
          source = next;
          const VisualLayout before = layout;
          const VisualChange change = parser.reparse(layout, source, at, at + removed, at + inserted.size());
          const VisualLayout fresh = parser.parse(source);
          const QString difference = layoutDifference(layout, fresh, spacing == 1);
          QVERIFY2(difference.isEmpty(), qPrintable(difference + ": " + was + " -> " + source));
          // The change names every unit that draws differently.
          QCOMPARE(before.visible.left(change.from), fresh.visible.left(change.from));
          QCOMPARE(before.visible.mid(change.oldTo), fresh.visible.mid(change.newTo));
        }
      }
    }
  }

  // A tool's edit and its undo in a long body parse only around the change, and say which
  // stretch of the visible text to draw again.
  void editsOfALongBodyParseOnlyTheirStretch() {
    QString body;
    for (int i = 0; i < 2000; ++i)
      body +=
          QStringLiteral("<p>第%1段<strong>粗体</strong>与<span style=\"color:#8a6adb\">颜色</span>。</p>\n")
              .arg(i);
    VisualHtmlController controller;
    controller.load(body);
    const int parses = controller.wholeParses();
    const qsizetype middle = body.indexOf(QStringLiteral("第1000段"));
    const QString bold = body.left(middle) + QStringLiteral("<strong>加粗文字</strong>") + body.mid(middle);
    controller.load(bold, middle + 8, middle + 12);
    QCOMPARE(controller.wholeParses(), parses);
    QVERIFY(controller.lastChange().newTo - controller.lastChange().from < 200);
    QCOMPARE(controller.value().text, visible(bold));
    controller.load(body);  // undo
    QCOMPARE(controller.wholeParses(), parses);
    QCOMPARE(controller.value().text, visible(body));
    // A typed "<" (markup punctuation: no quick insertion) parses its stretch only too.
    VisualHtmlController::Value next = controller.value();
    const qsizetype v = controller.visibleOffset(middle + 5);
    next.text.insert(v, u'<');
    next.base = next.extent = v + 1;
    controller.setValue(next);
    QCOMPARE(controller.wholeParses(), parses);
    QVERIFY(controller.source().contains(QStringLiteral("&lt;")));
    QCOMPARE(controller.value().text, visible(controller.source()));
    // A key and a deletion in text: the model takes the field's new text as it is (no copy of the
    // body's visible text at each key), and the deletion's cleanup reads only around it.
    const QString typed = controller.source();
    for (const bool deletion : {false, true}) {
      VisualHtmlController::Value key = controller.value();
      const qsizetype at = controller.visibleOffset(middle + 4);
      if (deletion)
        key.text.remove(at, 1);
      else
        key.text.insert(at, u'字');
      key.base = key.extent = at + (deletion ? 0 : 1);
      controller.setValue(key);
      QCOMPARE(controller.value().text.constData(), key.text.constData());
    }
    QCOMPARE(controller.source(), typed);
    QCOMPARE(controller.wholeCleanups(), 0);
    QCOMPARE(controller.wholeParses(), parses);
  }
};

QTEST_GUILESS_MAIN(TestVisualHtmlController)
#include "tst_visual_html_controller.moc"
