// CSS selector queries over parsed HTML.
#include <QtTest>

#include "base/failure.h"
#include "core/html/dom.h"
#include "core/html/selector.h"

namespace {

// The fixture is found through the source directory in the environment. With the variable unset
// the path starts at "/tests", the open fails and qFatal ends the whole run instead of failing one
// row.
QString page() {
  QFile file(qEnvironmentVariable("LYRANO_SOURCE_DIR") + "/tests/unit/html/fixtures/selector_page.html");
  if (!file.open(QIODevice::ReadOnly)) qFatal("selector fixture missing");
  return QString::fromUtf8(file.readAll());
}

// Keeps the order and any repeats of the nodes, so comparing the result with an expected list
// checks document order and duplicates as well as membership.
QStringList ids(const std::vector<html::Node*>& nodes) {
  QStringList out;
  for (const html::Node* node : nodes) out << node->attribute(u"id");
  return out;
}

}  // namespace

class TestSelector : public QObject {
  Q_OBJECT

 private slots:
  // Each row pairs a selector with the ids it must find in selector_page.html, in document order.
  // An empty list means the selector is well formed but matches nothing; selectors that must be
  // refused belong in malformed_data.
  void queries_data() {
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QStringList>("expected");
    // The selector text doubles as the row's name, so a failing row shows which selector broke.
    // fromUtf8 keeps the non-ASCII class names intact.
    auto row = [](const char* selector, QStringList expected) {
      QTest::newRow(selector) << QString::fromUtf8(selector) << expected;
    };
    row("p", {"p1", "p2"});
    row("DIV", {"root", "inner"});
    row("#inner > *", {"p2", "i1"});
    row(".work_parts_container", {"root", "inner"});
    row(".work_parts_container[itemprop=description]", {"inner"});
    row("[itemprop=\"description\"]", {"inner"});
    row("#work_name,h1", {"t"});
    row("td, th", {"c1", "c2"});  // document order, not selector order
    row("tr > th , tr > td", {"c1", "c2"});
    row(".lead.intro", {"p1"});
    row(".lead.missing", {});
    row(".Lead", {});  // classes are case-sensitive
    row("[data-x]", {"p1"});
    row("[DATA-X=a-b]", {"p1"});
    row("[class~=intro]", {"p1"});
    row("[class~=intr]", {});
    // An empty value matches nothing for ~= and *=, although every string contains the empty
    // string. A plain substring search would wrongly accept it.
    row("[class~='']", {});
    row("[href^=https]", {"a1"});
    row("[href$='/']", {"a1"});
    row("a[href*=\"work_type/\"]", {"a1"});
    row("[href*='']", {});
    // The |= operator takes the whole value or a prefix followed by a hyphen: "en" and "en-US"
    // both find p1, while "e" stops in the middle of a subtag and finds nothing.
    row("[lang|=en]", {"p1"});
    row("[lang|=en-US]", {"p1"});
    row("[lang|=e]", {});
    row("[lang=en-us]", {});  // values are case-sensitive
    row("[title='say \"hi\" & go']", {"p2"});
    // After the C++ escapes the selector reads [title="say \"hi\" & go"], so the parser must undo
    // the CSS backslashes before it compares the value.
    row("[title=\"say \\\"hi\\\" & go\"]", {"p2"});
    row("#root > p", {"p1"});
    row("#root > p a", {"a1"});
    row("#root > #inner > p", {"p2"});
    row("#root p", {"p1", "p2"});
    row("div p", {"p1", "p2"});
    row("#root > img", {});
    row("div div img", {"i1"});
    row("p:not(.lead)", {"p2"});
    row("img:not([src^=http])", {"i1"});
    // The space is a descendant combinator before a compound that has no tag name. Without it the
    // :not would apply to #inner itself.
    row("#inner :not(p)", {"i1"});
    row("*:not(div):not(p)[id^=d]", {"dt1", "dd1"});
    row("meta[property=\"og:title\"]", {"m1"});
    row("#category_type a", {});
    // These are CSS hex escapes for the two characters of the next row's class. The second
    // backslash ends the first escape, so no space is needed between them.
    row(".\\4e2d\\6587", {"e1"});
    row(".中文", {"e1"});
    // The escaped colon belongs to the class name; bare, it would start a pseudo-class.
    row(".x\\:y", {"e1"});
    row("table tr td", {"c2"});  // the implied tbody sits between table and tr
    row("table > tr", {});
  }

  // Runs each row on the page parsed as a fragment and again as a full document. Both must give
  // the same ids, so the elements a full document adds around the content must not disturb a
  // match.
  void queries() {
    QFETCH(QString, selector);
    QFETCH(QStringList, expected);
    const auto fragment = html::parseFragment(page());
    QCOMPARE(ids(fragment->querySelectorAll(selector)), expected);
    html::Node* first = fragment->querySelector(selector);
    // The single query must agree with the head of the full list. value(0) gives an empty string
    // for an empty list, which pairs with the null node of a selector that finds nothing.
    QCOMPARE(first ? first->attribute(u"id") : QString(), expected.value(0));
    const auto doc = html::parseDocument(page());
    QCOMPARE(ids(doc->querySelectorAll(selector)), expected);
  }

  void matchesAndClosest() {
    const auto fragment = html::parseFragment(page());
    html::Node* a = fragment->querySelector(u"#a1");
    QVERIFY(a->matches(u"p a"));
    // One matching alternative of a list is enough: h1 fails here and the child chain holds.
    QVERIFY(a->matches(u"h1, #root > p > a"));
    QVERIFY(!a->matches(u"div > a"));
    QCOMPARE(a->closest(u"div")->attribute(u"id"), "root");
    // The search starts at the element itself and then climbs, so a link is its own closest link.
    // With no match up to the root the result is null, as for the table below.
    QCOMPARE(a->closest(u"a"), a);
    QCOMPARE(a->closest(u"table"), nullptr);
    QVERIFY(!fragment->matches(u"*"));  // a fragment container is no element
    // Queries from an element look at its descendants, combinators at the whole tree.
    html::Node* inner = fragment->querySelector(u"#inner");
    // #root lies outside the element queried but still counts for the combinator, while p1 is left
    // out because it is not below #inner. The next check shows that the starting element, itself a
    // div, is not among its own results.
    QCOMPARE(ids(inner->querySelectorAll(u"#root p")), QStringList{"p2"});
    QCOMPARE(ids(inner->querySelectorAll(u"div")), QStringList{});
  }

  // Mixes broken syntax with selectors that are valid CSS but not accepted here, such as sibling
  // combinators, :first-child and the i flag. Supporting one of them means moving its row to
  // queries_data.
  void malformed_data() {
    QTest::addColumn<QString>("selector");
    for (const char* text : {"",
                             " ",
                             "p >",
                             "> p",
                             "p,",
                             ",p",
                             "p,,a",
                             "[",
                             "[x",
                             "[x=]",
                             "[x='a]",
                             "[x~y]",
                             "[x=a b]",
                             "p + a",
                             "p ~ a",
                             ":first-child",
                             "p:hover",
                             ":not(p",
                             ":not(:not(p))",
                             ":not()",
                             "#",
                             ".",
                             "p!",
                             "a..b",
                             "[x=\"a\" i]",
                             "p >> a"})
      QTest::newRow(text) << QString::fromUtf8(text);
  }

  // Reaching QFAIL means the selector was compiled. The message must end with the selector exactly
  // as passed in, spaces included, so the " " row would catch trimming.
  void malformed() {
    QFETCH(QString, selector);
    const auto fragment = html::parseFragment("<p>x</p>");
    try {
      fragment->querySelectorAll(selector);
      QFAIL("accepted");
    } catch (const FormatError& error) {
      QCOMPARE(error.message(), u"无效的选择器："_qs + selector);
    }
  }

  // Equal text must give the same compiled object, whichever string type it came from. The first
  // handle is still held during the second call, so the equal addresses cannot come from reused
  // memory.
  void compiledOnce() {
    const auto one = html::Selector::compile(u"div > p.lead");
    const auto two = html::Selector::compile(QString("div > p.lead"));
    QCOMPARE(one.get(), two.get());
  }
};

QTEST_GUILESS_MAIN(TestSelector)
#include "tst_selector.moc"
