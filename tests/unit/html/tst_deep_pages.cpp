// Pages crafted to make gumbo's tree builder keep tens of thousands of elements open: every one
// is parsed or refused with a message, never left to run for minutes, and the parser goes on
// serving the next page. Not timed: the wall-clock budget is the benchmark's (bench_deep_pages).
#include <QtTest>
#include <chrono>

#include "core/html/dom.h"
#include "core/net/api.h"
#include "deep_pages.h"

using namespace std::chrono_literals;

namespace {

int depthOf(const html::Node& root) {
  int deepest = 0;
  std::vector<std::pair<const html::Node*, int>> pending{{&root, 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    for (const auto& child : node->children()) pending.emplace_back(child.get(), depth + 1);
  }
  return deepest;
}

const QStringList refusals{u"网页嵌套层级过深（超过 1024 层），无法解析"_qs, u"网页结构过于复杂，无法解析"_qs,
                           u"网页无法解析"_qs};

}  // namespace

class TestDeepPages : public QObject {
  Q_OBJECT

 private slots:
  // The shapes that once took gumbo 46 s and 137 s, and pages of the seeded generator.
  void parsedOrRefused_data() {
    QTest::addColumn<QString>("page");
    QTest::newRow("<div/> x 100,000") << QString("<div/>").repeated(100000);
    QTest::newRow("<li><section> x 64,000") << QString("<li><section>").repeated(64000);
    QTest::newRow("object boundaries") << QString("<object><li>").repeated(40000);
    QTest::newRow("double-escaped script") << QString("<div><script><!--<script>x</script>").repeated(20000);
    for (unsigned seed = 1; seed <= 24; ++seed)
      QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << test::deepPage(seed, 256 * 1024);
  }
  void parsedOrRefused() {
    QFETCH(QString, page);
    for (bool fragment : {true, false}) {
      try {
        const auto tree = fragment ? html::parseFragment(page) : html::parseDocument(page);
        QVERIFY(depthOf(*tree) <= html::kMaxDepth + 1);
      } catch (const FormatError& error) {
        QVERIFY2(refusals.contains(error.message()), qPrintable(error.message()));
      }
    }
    QCOMPARE(html::parseFragment("<p>下一页</p>")->innerHtml(), "<p>下一页</p>");
  }

  // Small pages that amplify: formatting elements, each distinct, left open in a paragraph and
  // reconstructed in every paragraph after it. What the parse would make, not the page's size or the clock,
  // refuses them, small or not.
  void amplifyingPagesRefused_data() {
    QTest::addColumn<QString>("page");
    const auto amplifier = [](int formatting, int paragraphs) {
      QString page = QStringLiteral("<p>");
      for (int n = 0; n < formatting; ++n) page += QStringLiteral("<b class=%1>").arg(n);
      return page + QString("<p>x").repeated(paragraphs);
    };
    QTest::newRow("8 KB") << amplifier(400, 620);
    QTest::newRow("16 KB") << amplifier(700, 1400);
    QTest::newRow("1 MB") << amplifier(700, 250000);
  }
  void amplifyingPagesRefused() {
    QFETCH(QString, page);
    for (bool fragment : {true, false}) {
      try {
        fragment ? html::parseFragment(page) : html::parseDocument(page);
        QFAIL("an amplifying page was parsed");
      } catch (const FormatError& error) {
        QCOMPARE(error.message(), u"网页结构过于复杂，无法解析"_qs);
      }
    }
  }

  // A sound page of several megabytes is parsed whole, however loaded the machine.
  void largeFlatPageParsed() {
    QString page;
    for (int n = 0; n < 20000; ++n)
      page += QStringLiteral("<div class=\"post\"><h3>第 %1 节</h3><p>这是一段正常的文字，").arg(n) +
              QString("内容平平。").repeated(20) +
              QStringLiteral("<a href=\"https://example.org/%1\">链接</a><b>粗</b></p></div>\n").arg(n);
    QVERIFY(page.toUtf8().size() > 7 * 1024 * 1024);
    const auto tree = html::parseFragment(page);
    QCOMPARE(tree->querySelectorAll(u"p").size(), size_t(20000));
  }

  // A parse past its budget is abandoned wherever gumbo is, and the thread parses on afterwards.
  void budgetAbandonsTheParse() {
    // Deep enough to take gumbo far longer than the budget, shallow enough for the estimate.
    const QString slow = QString("<div/>").repeated(100000);
    try {
      html::parseFragment(slow, 150ms);
      QFAIL("a parse past its budget was kept");
    } catch (const FormatError& error) {
      QCOMPARE(error.message(), u"网页结构过于复杂，无法解析"_qs);
    }
    QCOMPARE(html::parseDocument("<title>后来</title>")->querySelector(u"title")->textContent(), "后来");
  }
};

QTEST_GUILESS_MAIN(TestDeepPages)
#include "tst_deep_pages.moc"
