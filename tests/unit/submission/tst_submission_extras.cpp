// The purchase proof beside the download card, merged bodies, and DLsite product ids.
#include <QtTest>

#include "base/failure.h"
#include "core/submission/submission_extras.h"

using namespace submission_extras;

namespace {
// A valid address that every accepting test shares, so block below can be one fixed string.
const QString proof = QStringLiteral("https://img.example.com/p/1.png");
// The exact markup expected for proof. Every slash of the address is written as &#47; while the
// colon and dots stay as they are. The tests compare whole bodies, so a change to one attribute or
// to the caption shows up in nearly every placement row.
const QString block = QStringLiteral(
    "<div data-lyrano-purchase-proof=\"1\"><p>自购证明</p><p><img "
    "src=\"https:&#47;&#47;img.example.com&#47;p&#47;1.png\" "
    "alt=\"自购证明\"></p></div>");
}  // namespace

class SubmissionExtrasTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void proofPlacement_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");  // ¶ stands for the new block
    // Without a card the block is appended with a line break before and after it.
    QTest::newRow("no card: at the end") << "<p>介绍</p>"
                                         << "<p>介绍</p>\n¶\n";
    // Only white space stands between the paragraph's opening tag and the card, so the block goes
    // in front of the paragraph: a div inside a p would end the p early. The upper-case tag with a
    // class must be recognised too.
    QTest::newRow("card in its paragraph") << "<p>a</p><P class=\"x\">\n [dlbox url=\"u\"][/dlbox]</P>"
                                           << "<p>a</p>\n¶\n<P class=\"x\">\n [dlbox url=\"u\"][/dlbox]</P>";
    // Text before the card keeps the paragraph where it is, so the block lands directly before the
    // card.
    QTest::newRow("card after text") << "<p>a [dlbox][/dlbox]</p>"
                                     << "<p>a \n¶\n[dlbox][/dlbox]</p>";
    // Four lookalikes must be skipped before the last card is chosen. The closing tag with a
    // space, in upper case, still ends the pre; otherwise the real card after it would count as
    // hidden.
    QTest::newRow("cards hidden in comment, code, attribute")
        << "<!-- [dlbox] --><code>[dlbox]</code><a title=\"[dlbox]\">x</a><pre class=p>[DLBOX]</PRE >[dlbox "
           "id=2]"
        << "<!-- [dlbox] --><code>[dlbox]</code><a title=\"[dlbox]\">x</a><pre class=p>[DLBOX]</PRE "
           ">\n¶\n[dlbox id=2]";
    // Old proofs are removed before the card search, along with what they hold. The line breaks on
    // both sides of the old proof stay, which gives the empty line between x and y.
    QTest::newRow("card inside an old proof is no card")
        << "x\n<div data-lyrano-purchase-proof='1'>[dlbox]</div>\ny[dlbox]"
        << "x\n\ny\n¶\n[dlbox]";
    QTest::newRow("old proof anywhere replaced")
        << "<p>a</p>\n<div data-lyrano-purchase-proof=\"1\"><p>自购证明</p></div>\n<p>b</p>"
        << "<p>a</p>\n\n<p>b</p>\n¶\n";
    // With no closing div the extent of the old proof is unknown, so just its tag goes and the
    // text after it survives.
    QTest::newRow("unclosed proof loses its opening tag") << "<div data-lyrano-purchase-proof=\"1\"><p>x</p>"
                                                          << "<p>x</p>\n¶\n";
    QTest::newRow("section form stays")
        << "<section data-lyrano-purchase-proof=\"true\"><h3>自购证明</h3></section>"
        << "<section data-lyrano-purchase-proof=\"true\"><h3>自购证明</h3></section>\n¶\n";
    // The attribute's value decides, not its mere presence.
    QTest::newRow("proof value 2 is not ours") << "<div data-lyrano-purchase-proof=\"2\">k</div>"
                                               << "<div data-lyrano-purchase-proof=\"2\">k</div>\n¶\n";
  }
  void proofPlacement() {
    QFETCH(QString, body);
    QFETCH(QString, expected);
    // QFETCH makes a local copy, so replacing the sign in place leaves the row's data alone.
    QCOMPARE(placePurchaseProof(body, proof), expected.replace(QStringLiteral("¶"), block));
  }

  void proofAddressRefused_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("http") << "http://img.example.com/a.png";
    QTest::newRow("no host") << "https:///a.png";
    QTest::newRow("user info") << "https://u:p@img.example.com/a.png";
    // The user info is empty here but the @ is present, so a test for non-empty user info would
    // let it through.
    QTest::newRow("empty user info") << "https://@img.example.com/a.png";
    // A tolerant URL parser repairs a stray percent sign; this row needs the strict reading.
    QTest::newRow("broken escape") << "https://img.example.com/%zz.png";
    QTest::newRow("relative") << "/a.png";
  }
  void proofAddressRefused() {
    QFETCH(QString, address);
    try {
      placePurchaseProof(QStringLiteral("<p>x</p>"), address);
      // Reached when no exception came, so an accepted address cannot pass unnoticed.
      QFAIL("accepted");
    } catch (const ApiFailure& failure) {
      QCOMPARE(failure.code(), 400);
      QCOMPARE(failure.message(), QStringLiteral("请先上传有效的自购证明图片"));
    }
  }

  void merging() {
    const QString current = QStringLiteral("<p>旧</p>[dlbox]旧卡[/dlbox]");
    // The flag keeps the current body. Without a proof the new part simply follows it after a line
    // break, even when the current body ends in a card.
    QCOMPARE(mergeSubmissionBody(current, QStringLiteral("<p>新</p>"), true, std::nullopt),
             current + QStringLiteral("\n<p>新</p>"));
    // With a proof the generated part goes before the current card, the proof before the first
    // card of the merged body: here one from the generated HTML.
    QCOMPARE(mergeSubmissionBody(current, QStringLiteral("<p>新</p>[dlbox]新卡[/dlbox]"), true, proof),
             QStringLiteral("<p>旧</p>\n<p>新</p>\n") + block +
                 QStringLiteral("\n[dlbox]新卡[/dlbox]\n[dlbox]旧卡[/dlbox]"));
    // With the flag off the current body goes entirely, its card included.
    QCOMPARE(mergeSubmissionBody(current, QStringLiteral("<p>新</p>"), false, std::nullopt),
             QStringLiteral("<p>新</p>"));
    // An empty current body adds no leading line break.
    QCOMPARE(mergeSubmissionBody(QString(), QStringLiteral("<p>新</p>"), true, proof),
             QStringLiteral("<p>新</p>\n") + block + QLatin1Char('\n'));
    // A bad proof address fails the whole merge instead of being dropped silently.
    QVERIFY_THROWS_EXCEPTION(ApiFailure, mergeSubmissionBody(current, QStringLiteral("x"), true,
                                                             QStringLiteral("http://a.example.com/x.png")));
  }

  void titleIds_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("expected");
    // The id is in lower case here and must come out in upper case.
    const QString store = QStringLiteral("https://www.dlsite.com/maniax/work/=/product_id/rj01234567.html");
    QTest::newRow("appended") << "作品" << QStringList{store} << "作品 [RJ01234567]";
    // The id counts as present despite its case and inner spaces, and the title comes back
    // unchanged.
    QTest::newRow("already there") << "作品 [ rj01234567 ]" << QStringList{store} << "作品 [ rj01234567 ]";
    QTest::newRow("http") << "作品" << QStringList{QString(store).replace("https", "http")} << "作品";
    QTest::newRow("user info") << "作品" << QStringList{QString(store).replace("www.", "u@www.")} << "作品";
    // The real domain is only the front part of this host, so matching by prefix or substring
    // would wrongly accept it.
    QTest::newRow("other host") << "作品"
                                << QStringList{QString(store).replace("dlsite.com", "dlsite.com.example")}
                                << "作品";
    // The id may end at a slash as well as at .html. Ids follow the order of the addresses, each
    // once, after the trimmed title.
    QTest::newRow("bare domain, slash end, repeat")
        << " 作品 " << QStringList{"https://dlsite.com/x/product_id/RJ123456/", store, store}
        << "作品 [RJ123456] [RJ01234567]";
    // A blank title stays empty: ids are never the whole title.
    QTest::newRow("empty title") << "  " << QStringList{store} << "";
  }
  void titleIds() {
    QFETCH(QString, title);
    QFETCH(QStringList, addresses);
    QFETCH(QString, expected);
    QCOMPARE(withDlsiteIds(title, addresses), expected);
  }

  void collectedIds() {
    QCOMPARE(submission_workbench::dlsiteIds({QStringLiteral("RJ12345")}), QStringList());
    // Five digits are too few, as the line above shows; of these thirteen the first twelve are
    // taken. A letter directly before RJ does not prevent the match.
    QCOMPARE(submission_workbench::dlsiteIds({QStringLiteral("xRJ1234567890123")}),
             QStringList{"RJ123456789012"});
    // Repeats are found after upper-casing and across strings, and the first appearance sets the
    // order.
    QCOMPARE(
        submission_workbench::dlsiteIds({QStringLiteral("rj123456 与 RJ654321"), QStringLiteral("RJ123456")}),
        (QStringList{"RJ123456", "RJ654321"}));
  }
};

QTEST_GUILESS_MAIN(SubmissionExtrasTest)
#include "tst_submission_extras.moc"
