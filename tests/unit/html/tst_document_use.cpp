// The document operations that the page and post parsers build on, over a store-shaped page,
// and a seeded run of random markup through parse, serialise and parse again.
#include <QRandomGenerator>
#include <QtTest>

#include "core/html/dom.h"

using html::Node;

namespace {

// An unset LYRANO_SOURCE_DIR leaves a path that begins at /tests, so the open normally fails.
// qFatal then ends the whole program at once, instead of letting an empty page reach checks that
// dereference what querySelector finds.
QString fixture(const QString& name) {
  QFile file(qEnvironmentVariable("LYRANO_SOURCE_DIR") + "/tests/unit/html/fixtures/" + name);
  if (!file.open(QIODevice::ReadOnly)) qFatal("fixture missing");
  return QString::fromUtf8(file.readAll());
}

QString simplified(const QString& text) { return text.simplified(); }

}  // namespace

// The two slots share no state. The first knows its page and compares exact values; the second
// cannot know what its random pages should give, so it only compares a tree with its own clone.
class TestDocumentUse : public QObject {
  Q_OBJECT

 private slots:
  void storePage() {
    // doc owns the tree; each raw Node pointer taken from it below is valid only while doc lives.
    const auto doc = html::parseDocument(fixture("store_page.html"));
    QCOMPARE(doc->querySelector(u"#work_name,h1")->textContent().trimmed(), u"作品タイトル & 副題"_qs);
    QCOMPARE(doc->querySelector(u"meta[property=\"og:image\"]")->attribute(u"content"),
             "https://img.store.example/cover.jpg");
    QCOMPARE(doc->querySelector(u"title")->textContent(), u"作品タイトル"_qs);

    // Table rows with at least two cells.
    QStringList facts;
    for (Node* row : doc->querySelectorAll(u"tr")) {
      const auto cells = row->querySelectorAll(u"th,td");
      // cells[1] exists only from two cells on, so shorter rows are passed over; a third or later
      // cell is ignored. U+FF1A, the full-width colon, joins label and value.
      if (cells.size() >= 2)
        facts << simplified(cells[0]->textContent()) + QChar(0xFF1A) + simplified(cells[1]->textContent());
    }
    QCOMPARE(facts, (QStringList{u"販売日：2024年01月01日"_qs, u"作品形式：RPG 音声検索"_qs}));

    // A dt counts only when its next element sibling is a dd.
    QStringList pairs;
    for (Node* dt : doc->querySelectorAll(u"dt")) {
      // Text between the two elements, such as a line break, is skipped by nextElementSibling. It
      // gives null for the last element, so the null test has to come before is().
      Node* next = dt->nextElementSibling();
      if (next && next->is(u"dd")) pairs << dt->textContent() + QChar(0xFF1A) + next->textContent();
    }
    QCOMPARE(pairs, QStringList{u"作者：山田"_qs});

    QStringList codes;
    // Section -2 counts from the end, where the part after a closing slash is empty. For a link
    // ending in "work_type/RPG/" part -1 is "" and part -2 is "RPG"; without the closing slash the
    // same call would give "work_type".
    for (Node* a : doc->querySelectorAll(u"#category_type a[href*=\"work_type/\"]"))
      codes << a->attribute(u"href").section(u'/', -2, -2);
    QCOMPARE(codes, (QStringList{"RPG", "SND"}));

    // Outermost containers: no ancestor element with the class.
    std::vector<Node*> outermost;
    for (Node* el : doc->querySelectorAll(u".work_parts_container")) {
      // The search starts at the parent because closest() tests the node it is called on first:
      // asked of el itself, it would find el each time and no container would count as outermost.
      Node* up = el->parent();
      if (!up || !up->isElement() || !up->closest(u".work_parts_container")) outermost.push_back(el);
    }
    QCOMPARE(outermost.size(), size_t(3));
    // root is a detached element that receives clones. Appending the nodes themselves would take
    // them out of doc, and the later checks on doc would fail.
    auto root = Node::makeElement("div");
    for (Node* el : outermost) root->appendChild(el->clone());
    for (Node* el : root->querySelectorAll(u"script,style,nav,header,footer,noscript,form,button,svg"))
      el->remove();
    QVERIFY(!root->querySelector(u"script"));
    QCOMPARE(root->querySelectorAll(u"p").size(), size_t(2));
    QCOMPARE(root->querySelector(u"img")->attribute(u"data-src"), "https://img.store.example/a.png");
    QCOMPARE(root->querySelector(u"video")->attribute(u"poster"), "https://img.store.example/p.jpg");
    // The page itself is untouched by the edits of the copy.
    QCOMPARE(doc->querySelectorAll(u".work_parts_container script").size(), size_t(1));
    QCOMPARE(doc->querySelector(u".work_parts_container[itemprop=description]")->innerHtml(),
             u"<h2>第二部</h2><ul><li>特典</li></ul>"_qs);
    // The script's text stays raw, its markup is no element.
    QCOMPARE(doc->querySelector(u"head script")->textContent(), "window.dataLayer = [{\"a\": \"<div>\"}];");
    QCOMPARE(doc->querySelectorAll(u"head div").size(), size_t(0));
  }

  // Random tag soup must parse, serialise, and parse again without a crash or an error other
  // than the documented refusals; the second serialisation parses to the same text once more.
  void randomMarkup() {
    // Pieces are joined without a separator, so each can change the meaning of those after it:
    // "<!--" swallows markup up to the next "-->", an open script turns tags into text, and
    // plaintext turns all the rest into text.
    const QStringList pieces{"<p>",
                             "</p>",
                             "<div class=\"a b\">",
                             "</div>",
                             "<b>",
                             "</b>",
                             "<i>",
                             "</i>",
                             "<a href='x&y'>",
                             "</a>",
                             "<table>",
                             "</table>",
                             "<tr>",
                             "<td>",
                             "</td>",
                             "<li>",
                             "<ul>",
                             "</ul>",
                             "<br/>",
                             "<img src=\"a\" alt='\"'>",
                             "<script>",
                             "</script>",
                             "<style>",
                             "</style>",
                             "<!--",
                             "-->",
                             "<svg><foreignObject>",
                             "</svg>",
                             "<textarea>",
                             "</textarea>",
                             "<pre>\n",
                             "</pre>",
                             "&amp;",
                             "&lt;",
                             "&#x1F600;",
                             "&bogus;",
                             "<",
                             ">",
                             "\"",
                             "'",
                             "文字",
                             " ",
                             "\n",
                             "<x-y z=1>",
                             "</x-y>",
                             "<select><option>",
                             "<template>",
                             "</template>",
                             "<math><mi>",
                             "<![CDATA[x]]>",
                             "<form>",
                             "</form>",
                             "<h1>",
                             "<h2>",
                             "<button>",
                             "<nobr>",
                             "<frameset>",
                             "<plaintext>"};
    // The fixed seed gives the same pages on each run, so a failure can be repeated. Adding,
    // removing or reordering pieces changes the pages that the seed stands for.
    QRandomGenerator random(20261221);
    for (int round = 0; round < 400; ++round) {
      QString source;
      // The upper bound is exclusive: a page has 1 to 119 pieces and is never empty.
      const int count = int(random.bounded(1, 120));
      for (int i = 0; i < count; ++i) source += pieces[int(random.bounded(pieces.size()))];
      for (bool fragment : {true, false}) {
        // There is no catch around these parses, so a FormatError on any of the pages fails the
        // slot as well.
        auto parse = [&](const QString& text) {
          return fragment ? html::parseFragment(text) : html::parseDocument(text);
        };
        const auto first = parse(source);
        // A document is written with its doctype and html element, so that the second parse gets a
        // whole page again; a fragment has only its children to write.
        const QString once = fragment ? first->innerHtml() : first->outerHtml();
        const auto second = parse(once);
        QVERIFY(second);
        const auto copy = second->clone();
        // The clone is held against the second tree, the one it was made from. The first tree
        // serves only to produce the markup for the second and is not compared with it.
        QCOMPARE(copy->outerHtml(), second->outerHtml());
        QCOMPARE(copy->textContent(), second->textContent());
      }
    }
  }
};

// Runs without a GUI application object, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDocumentUse)
#include "tst_document_use.moc"
