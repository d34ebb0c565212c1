// The reader conversion, one small fixture per step and per edge that matters, and the empty
// markup cleanup that the editor and workbench share.
#include <QElapsedTimer>
#include <QtTest>

#include "core/reader/html_cleanup.h"
#include "core/reader/reader_document.h"
#include "ui/rich_content_model.h"

namespace {

// The conversion writes slashes in attribute values as &#47;, so expected addresses must be
// spelled that way too.
const QString kVideoLink =
    QStringLiteral("<a href=\"https:&#47;&#47;v.example&#47;a.mp4\">▶ 查看作品视频</a>");

// All five values go in with one arg call, so a percent sign inside a title or link is not taken
// for a marker.
QString card(const QString& title, const QString& time, const QString& from, const QString& info,
             const QString& links = {}) {
  return QStringLiteral(
             "<div class=\"lyrano-download\"><h3>%1</h3><p>上传时间：%2<br>文件来源：%3<br>文件信息：%4</p>"
             "<p>下载链接</p>%5</div>")
      .arg(title, time, from, info, links);
}

// A card past the body's limit, as it stands in the text: a title and no details or links.
QString cardText(const QString& title) {
  // Drops the class from the outer div and keeps everything else, including the heading above the
  // links, which stays even when there are none.
  return card(title, "未知", "未知", "未知").replace("<div class=\"lyrano-download\">", "<div>");
}

}  // namespace

// The data rows go through ReaderDocument::parse and compare the whole html, so a change in any
// step shows in the final text. Cards are checked twice: as html, and as the ResourceBox list that
// parse fills beside it. The emptyMarkup rows call the cleanup directly, without the conversion
// around it.
class ReaderDocumentTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void conversion_data() {
    QTest::addColumn<QString>("body");
    // False leaves a numbered line such as "◇ 资源 1" in the html and the details in resources();
    // true writes the full card into the html.
    QTest::addColumn<bool>("inlineResources");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain text stays")
        << "<p>你好 [poll id=\"3\"][/poll]</p>" << false << "<p>你好 [poll id=\"3\"][/poll]</p>";
    // Guards
    QTest::newRow("guard text in the input stays")
        << "<p>LYRANO_PROTECTED_CODE_0_END LYRANO_EMPTY_GUARD_0_END</p><pre>x</pre>" << false
        << "<p>LYRANO_PROTECTED_CODE_0_END LYRANO_EMPTY_GUARD_0_END</p><pre>x</pre>";
    // Removing the empty <b></b> joins the two halves into text that reads exactly like a stored
    // block's placeholder. It must stay text, in the paragraph and in the title alike, and must
    // not be swapped for the pre block.
    QTest::newRow("a placeholder assembled by a later step is not one")
        << "<pre>[dlbox]</pre><p>LYRANO_PROTECTED_CODE<b></b>_0_END</p>"
           "[collapse title=\"LYRANO_PROTECTED_CODE<b></b>_0_END\"]x[/collapse]"
        << false
        << "<pre>[dlbox]</pre><p>LYRANO_PROTECTED_CODE_0_END</p>"
           "<details><summary>LYRANO_PROTECTED_CODE_0_END</summary>x</details>";
    // The same trap for the cleanup's own placeholder: here removing <i> </i> does the joining.
    QTest::newRow("an empty-markup placeholder assembled by removal is not one")
        << "<code>k</code>LYRANO_EMPTY_GUARD<i> </i>_0_END" << false
        << "<code>k</code>LYRANO_EMPTY_GUARD_0_END";
    QTest::newRow("shortcodes inside pre stay literal")
        << "<pre>[dlbox title=\"a\"][collapse]b[/collapse]</pre>" << false
        << "<pre>[dlbox title=\"a\"][collapse]b[/collapse]</pre>";
    // Unlike pre, inline code does not shield its shortcodes from the card step.
    QTest::newRow("a card inside inline code is converted")
        << "<code>[dlbox]</code>" << false << "<code><p>◇ 资源 1</p></code>";
    // Empty markup
    QTest::newRow("empty editing markup goes, content stays")
        << "<p>&nbsp;</p><p><br/></p><div><p> </p></div><p><img "
           "src=\"x.png\"></p><table><tr><td></td></tr></table>"
        << false << "<p><img src=\"x.png\"></p><table><tr><td></td></tr></table>";
    // The same empty paragraph would go in a plain body, as in the row above. The section also
    // shows the default title, since none is given.
    QTest::newRow("an empty paragraph inside a folding section stays")
        << "[collapse]<p></p>[/collapse]" << false << "<details><summary>折叠内容</summary><p></p></details>";
    // Videos
    QTest::newRow("video element")
        << "<video src=\"https://v.example/a.mp4\" poster=\"https://v.example/p.jpg\" title=\"预告\" "
           "data-source-url=\"https://shop.example/w\"><source src=\"https://x\"></video>"
        << false
        << "<div class=\"lyrano-video\" data-url=\"https:&#47;&#47;v.example&#47;a.mp4\" "
           "data-poster=\"https:&#47;&#47;v.example&#47;p.jpg\" "
           "data-original=\"https:&#47;&#47;shop.example&#47;w\" "
           "data-title=\"预告\">" +
               kVideoLink + "</div>";
    // With no src on the element the first source counts and the second is ignored. Missing poster
    // and original become empty attributes, and the title falls back to its default.
    QTest::newRow("video from its first source")
        << "<video><source src=\"https://v.example/a.mp4\"><source src=\"https://y\"></video>" << false
        << "<div class=\"lyrano-video\" data-url=\"https:&#47;&#47;v.example&#47;a.mp4\" data-poster=\"\" "
           "data-original=\"\" data-title=\"作品视频\">" +
               kVideoLink + "</div>";
    // A video element needs https and otherwise goes with everything inside it. In the iframe row
    // below, plain http is still accepted as an external link.
    QTest::newRow("http video removed with its content")
        << "a<video src=\"http://v.example/a.mp4\">t</video>b" << false << "ab";
    // The bracket of the IPv6 host is never closed, so the address has no valid form. Only this
    // element is lost; the paragraph and the lottery after it come through.
    QTest::newRow("an unparsable video address is removed, the rest converts")
        << "<video src=\"https://[::1/a.mp4\"></video><p>ok</p>[lottery id=\"5\"][/lottery]" << false
        << "<p>ok</p><div class=\"lyrano-lottery\" data-id=\"5\">抽奖活动</div>";
    // Lotteries
    QTest::newRow("lottery with mixed quotes")
        << "[lottery id='42\" ] [/lottery]" << false
        << "<div class=\"lyrano-lottery\" data-id=\"42\">抽奖活动</div>";
    // Each of the three breaks the strict form in one way, and a shortcode that does not fit is
    // left exactly as typed.
    QTest::newRow("lottery leading zero, text inside, extra attribute stay")
        << "[lottery id=\"042\"][/lottery][lottery id=\"4\"]x[/lottery][lottery id=\"4\" a=\"1\"][/lottery]"
        << false
        << "[lottery id=\"042\"][/lottery][lottery id=\"4\"]x[/lottery][lottery id=\"4\" a=\"1\"][/lottery]";
    // Download cards
    QTest::newRow("card without attributes, default form") << "[dlbox]" << false << "<p>◇ 资源 1</p>";
    QTest::newRow("card without attributes, inline form")
        << "[dlbox][/dlbox]" << true << card("资源下载", "未知", "未知", "未知");
    // The first card takes its text up to the nearest [/dlbox] and no further, so " mid "
    // survives. The second has no closing and needs none.
    QTest::newRow("two cards, body dropped up to the first end")
        << "[dlbox title=\"A\"]dropped[/dlbox] mid [dlbox title='B']" << false
        << "<p>◇ 资源 1</p> mid <p>◇ 资源 2</p>";
    // Links 1 and 2 share a label, so the second becomes 盘（2）, with the spaces around its address
    // trimmed. Links 3 and 4 have no label and get the default, again numbered from the second on.
    // Links 5 to 7 fall away for their scheme or for the name before the @. In the title, tags are
    // removed and the ampersand is escaped again.
    QTest::newRow("card links, labels made unique, unsafe dropped")
        << "[dlbox title=\"a &amp; <b>b</b>\" time=\"2024\" link1=\"盘|https://p.example/1\" link2=\"盘| "
           "https://p.example/2 \" "
           "link3=\"|magnet:?xt=1\" link4=\"|https://p.example/4\" link5=\"javascript:alert(1)\" "
           "link6=\"ftp://f.example\" "
           "link7=\"x|https://u@p.example\"][/dlbox]"
        << true
        << card("a &amp; b", "2024", "未知", "未知",
                "<p><a href=\"https:&#47;&#47;p.example&#47;1\">盘</a></p>"
                "<p><a href=\"https:&#47;&#47;p.example&#47;2\">盘（2）</a></p>"
                "<p><a href=\"magnet:?xt=1\">打开资源</a></p>"
                "<p><a href=\"https:&#47;&#47;p.example&#47;4\">打开资源（2）</a></p>");
    // External content
    QTest::newRow("external: video host, media path, http, magnet, link text")
        << "[iframe]https://www.youtube.com/watch?v=1[/iframe][iframe]https://c.example/A.MP4[/iframe]"
           "[iframe]http://c.example/A.MP4[/iframe][iframe]magnet:?xt=1[/iframe]"
           "[iframe]<a "
           "href=\"https://no.example\">https://yes.example</a>[/iframe][iframe]https://[bad[/iframe]"
        << false
        << "<div class=\"lyrano-video\" data-url=\"https:&#47;&#47;www.youtube.com&#47;watch?v=1\" "
           "data-title=\"作品视频\">"
           "<a href=\"https:&#47;&#47;www.youtube.com&#47;watch?v=1\">▶ 查看作品视频</a></div>"
           "<div class=\"lyrano-video\" data-url=\"https:&#47;&#47;c.example&#47;A.MP4\" "
           "data-title=\"作品视频\">"
           "<a href=\"https:&#47;&#47;c.example&#47;A.MP4\">▶ 查看作品视频</a></div>"
           "<div class=\"lyrano-external\"><p><strong>外部内容</strong></p><p><a "
           "href=\"http:&#47;&#47;c.example&#47;A.MP4\">"
           "http:&#47;&#47;c.example&#47;A.MP4</a></p><p>在系统浏览器打开</p></div>"
           "<p>外部链接无效</p>"
           "<div class=\"lyrano-external\"><p><strong>外部内容</strong></p><p><a "
           "href=\"https:&#47;&#47;yes.example\">"
           "https:&#47;&#47;yes.example</a></p><p>在系统浏览器打开</p></div>"
           "<p>外部链接无效</p>";
    // Folding sections, code and layout shortcodes, unsafe elements
    QTest::newRow("folding section with an escaped title, shown")
        << "[collapse title='a &amp; b' show='true']x[/collapse][/collapse]" << false
        << "<details open><summary>a &amp; b</summary>x</details></details>";
    // The tags and their attributes vanish, the content stays, and line breaks keep the pieces
    // apart.
    QTest::newRow("code and layout shortcodes")
        << "[code lang=\"js\"]x[/code][spoiler]y[/spoiler][tip type=\"a\"]z[/tip]" << false
        << "x<br>y<br><br>z<br>";
    // Removal works on pairs: the closed elements go with their content, while the last script has
    // no closing and is kept. unclosedElementsKeptAreNeverDrawn covers what the renderer makes of
    // that.
    QTest::newRow("unsafe elements removed, unclosed ones stay")
        << "a<script>alert(1)</script><style>p{}</style><object>o</object><form><input></form>b<script>c"
        << false << "ab<script>c";
  }

  void conversion() {
    QFETCH(QString, body);
    QFETCH(bool, inlineResources);
    QFETCH(QString, expected);
    QCOMPARE(ReaderDocument::parse(body, inlineResources).html(), expected);
  }

  void resourceCards() {
    const QString body = QStringLiteral(
        "[dlbox title=\"\" info=\"2 GB\" from=\"<i>官网</i>\" time=\"t1\" info=\"3 GB\" "
        "link=\"https://a.example\"]"
        "[dlbox title=\"B\" link2=\"盘|https://b.example\" link1=\"盘|https://c.example\"]");
    const ReaderDocument doc = ReaderDocument::parse(body);
    QCOMPARE(doc.resources().size(), 2);
    const ResourceBox& first = doc.resources()[0];
    // An empty title that was written stays empty; the default title is for a missing attribute.
    QCOMPARE(first.title, QString());
    // The attribute is given twice, and the later value replaces "2 GB".
    QCOMPARE(first.info, QStringLiteral("3 GB"));
    // The lines follow a fixed order, time, source, size, though the attributes stand in another.
    // The tags around the source are gone.
    QCOMPARE(first.details(), QStringLiteral("上传时间：t1\n文件来源：官网\n文件信息：3 GB"));
    QCOMPARE(first.links, (QList<QPair<QString, QString>>{{"打开资源", "https://a.example"}}));
    // Map order is the order the attributes stand in.
    const ResourceBox& second = doc.resources()[1];
    // link2 stands before link1 in the body, so it comes first and keeps the plain label. The
    // numbers in the attribute names do not sort anything.
    QCOMPARE(second.links,
             (QList<QPair<QString, QString>>{{"盘", "https://b.example"}, {"盘（2）", "https://c.example"}}));
    // Unset fields give no line at all, whereas the inline card prints 未知 for them.
    QCOMPARE(ResourceBox{}.details(), QString());
    // The same body twice: the same text and equal cards.
    const ReaderDocument again = ReaderDocument::parse(body);
    QCOMPARE(again.html(), doc.html());
    // Card numbers start again with each parse, so nothing may carry over from the first run.
    QVERIFY(again.resources() == doc.resources());
  }

  // A body of more cards than any post holds: the first ones are cards, the rest their text in
  // place, links kept, in either form of the conversion.
  void cardsPastTheLimitStandAsText() {
    // Built from the limit itself, so the test keeps 50 cards too many if the limit changes.
    const int count = int(reader::kMaxCards) + 50;
    QString body;
    for (int n = 1; n <= count; ++n)
      body += QStringLiteral("<p>x</p>[dlbox title=\"卡%1\" link1=\"盘|https://a.example/%1\"]").arg(n);
    for (const bool inlineResources : {false, true}) {
      const ReaderDocument doc = ReaderDocument::parse(body, inlineResources);
      QCOMPARE(doc.resources().size(), reader::kMaxCards);
      // The last kept card is the one with the limit's own number, so the cards kept are the first
      // ones and not a later selection.
      QCOMPARE(doc.resources().last().title, QStringLiteral("卡%1").arg(reader::kMaxCards));
      // Cards past the limit stand in a plain div, so the class counts real cards only, and the
      // form not asked for must not appear at all.
      QCOMPARE(doc.html().count("lyrano-download"), inlineResources ? reader::kMaxCards : 0);
      QCOMPARE(doc.html().count("◇ 资源"), inlineResources ? 0 : reader::kMaxCards);
      // Carried from one search to the next, so each card's text must stand at or after the one
      // before it, which checks their order too.
      qsizetype from = 0;
      for (int n = int(reader::kMaxCards) + 1; n <= count; ++n) {
        const QString text =
            card(QStringLiteral("卡%1").arg(n), "未知", "未知", "未知",
                 QStringLiteral("<p><a href=\"https:&#47;&#47;a.example&#47;%1\">盘</a></p>").arg(n))
                .replace("<div class=\"lyrano-download\">", "<div>");
        // The paragraph that stood before the card is part of the search, so the text must
        // directly follow its own place in the body. Labels are made unique per card, so 盘 gets no
        // number here.
        from = doc.html().indexOf("<p>x</p>" + text, from);
        QVERIFY2(from >= 0, qPrintable(text));
      }
    }
  }

  // The $1 and $& must come back letter for letter, even if a substitution puts the block back.
  // The middle paragraph turns into placeholder text once <b></b> is gone, and a count of one
  // shows that it did not bring in a second copy of the first block.
  void preBlocksComeBackOnceWhereTheyStood() {
    const QString body =
        QStringLiteral("<pre>a$1$&</pre><p>LYRANO_PROTECTED_CODE<b></b>_0_END</p><pre>b</pre>");
    const QString html = ReaderDocument::parse(body).html();
    QCOMPARE(html.count(QStringLiteral("<pre>a$1$&</pre>")), 1);
    QVERIFY(html.startsWith(QStringLiteral("<pre>a$1$&</pre>")));
    QVERIFY(html.endsWith(QStringLiteral("<pre>b</pre>")));
  }

  void emptyMarkup_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // The > inside the quoted class must not end the tag, and the entity counts in capitals too.
    // The span goes first, which empties the paragraph, which then empties the div.
    QTest::newRow("nested empties from the inside out")
        << "<div class=\"a>b\"><p><span>&NBSP;</span></p></div>x"
        << "x";
    // Besides spaces, the zero width space, the byte order mark, both numeric forms of the
    // no-break space and a line break all count as nothing.
    QTest::newRow("zero width space and entities") << "<b>\u200b&#160;&#xa0;\ufeff<br /></b>y"
                                                   << "y";
    QTest::newRow("element not in the list stays") << "<td> </td><label></label>"
                                                   << "<td> </td><label></label>";
    // A comment, a code element or a poll counts as content, so the paragraph around it is not
    // empty, and an empty paragraph inside a poll is left alone.
    QTest::newRow("kept regions") << "<p><!-- c --></p><p><code></code></p>[poll id=\"1\"]<p></p>[/poll]"
                                  << "<p><!-- c --></p><p><code></code></p>[poll id=\"1\"]<p></p>[/poll]";
    QTest::newRow("mismatched tags stay") << "<p> </b>"
                                          << "<p> </b>";
    QTest::newRow("a character keeps it") << "<p> a </p>"
                                          << "<p> a </p>";
  }

  void emptyMarkup() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(html_cleanup::removeEmptyEditingMarkup(input), expected);
  }

  void longSpaceRunsStayLinear() {
    // Runs that used to double the work with every further space, and a long attribute list.
    for (const QString& space : {QStringLiteral("\u00a0"), QStringLiteral("\ufeff"), QStringLiteral(" ")}) {
      // The letter after 5000 blanks makes the paragraph fail the emptiness test at its very end,
      // which is where a backtracking pattern would try every shorter run again.
      const QString body = QStringLiteral("<p>") + space.repeated(5000) + QStringLiteral("a</p>");
      QCOMPARE(html_cleanup::removeEmptyEditingMarkup(body), body);
      // The counterpart that does match: the same run without the letter is removed whole.
      const QString empty = QStringLiteral("<p>") + space.repeated(5000) + QStringLiteral("</p>b");
      QCOMPARE(html_cleanup::removeEmptyEditingMarkup(empty), QStringLiteral("b"));
    }
    // One opening tag of about 640,000 characters with double-quoted, unquoted and single-quoted
    // values. The paragraph is still empty, so only the c is left.
    const QString wide = QStringLiteral("<p style=\"") + QStringLiteral("x").repeated(200000) +
                         QStringLiteral("\" ") + QStringLiteral("a=b ").repeated(50000) +
                         QStringLiteral("c=\"1\" d='2' ").repeated(20000) + QStringLiteral("></p>c");
    QCOMPARE(html_cleanup::removeEmptyEditingMarkup(wide), QStringLiteral("c"));
  }

  // Openings without their closing, each repeated through a body of about 560 KB: every step
  // finds what its pattern would (nothing to convert here, so the body comes back as it was
  // apart from the shortcodes that stand alone), and gives up once an opening has no closing
  // after it instead of searching to the end once per opening (minutes before).
  void unclosedOpeningsStayLinear_data() {
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("converted");  // the unit as the conversion leaves it
    QTest::addColumn<QString>("pastCards");  // likewise once the body has its most cards, if other
    QTest::newRow("<video") << "<video src=https://v.example/a.mp4>x"
                            << "<video src=https://v.example/a.mp4>x" << QString();
    QTest::newRow("<pre") << "<pre>x"
                          << "<pre>x" << QString();
    QTest::newRow("<pre without >") << "<pre x"
                                    << "<pre x" << QString();
    QTest::newRow("<script") << "<script>x"
                             << "<script>x" << QString();
    QTest::newRow("<!--") << "<!--x"
                          << "<!--x" << QString();
    QTest::newRow("[iframe]") << "[iframe]https://x.example/"
                              << "[iframe]https://x.example/" << QString();
    QTest::newRow("[collapse without ]") << "[collapse title=x "
                                         << "[collapse title=x " << QString();
    QTest::newRow("[code without ]") << "[code x "
                                     << "[code x " << QString();
    // A card needs no closing, so every repetition converts and its x survives. %1 stands for the
    // card's running number.
    QTest::newRow("[dlbox]") << "[dlbox title=\"a\"]x"
                             << "<p>◇ 资源 %1</p>x" << cardText("a") + "x";
    // Without the closing bracket it is not a shortcode at all, so neither a card nor a number is
    // used up.
    QTest::newRow("[dlbox without ]") << "[dlbox a"
                                      << "[dlbox a" << QString();
    // The unit is 2008 characters long, so it is repeated only 285 times. The long name is no
    // known attribute, and the card gets its default title.
    QTest::newRow("[dlbox a long name]") << "[dlbox " + QString(2000, u'a') + "]"
                                         << "<p>◇ 资源 %1</p>" << cardText("资源下载");
  }
  void unclosedOpeningsStayLinear() {
    QFETCH(QString, unit);
    QFETCH(QString, converted);
    QFETCH(QString, pastCards);
    // Longer units are repeated less often, which keeps every body near the same length: "<pre>x"
    // gives 573440 / 6 = 95573 repetitions.
    const int count = int(560 * 1024 / unit.size());
    const ReaderDocument doc = ReaderDocument::parse(unit.repeated(count) + "<p>尾</p>");
    QString expected;
    // Numbers start at 1 as the cards do. arg is called only where the marker exists, since on
    // other text it would just print a warning, tens of thousands of times.
    for (int n = 1; n <= count; ++n)
      expected += !pastCards.isEmpty() && n > reader::kMaxCards ? pastCards
                  : converted.contains("%1")                    ? converted.arg(n)
                                                                : converted;
    // The paragraph at the end shows that the text after the last opening is still reached.
    QCOMPARE(doc.html(), expected + "<p>尾</p>");
    // A closing at the very end still pairs with the last opening, as the pattern would.
    const ReaderDocument closed = ReaderDocument::parse(QString("<pre>a").repeated(20000) + "</pre>b");
    // Whatever is set aside as a pre block returns unchanged, so the whole body must come back as
    // it went in.
    QCOMPARE(closed.html(), QString("<pre>a").repeated(20000) + "</pre>b");
  }

  void unclosedElementsKeptAreNeverDrawn() {
    // The conversion keeps an unclosed script, iframe or form; the renderer shows none of it.
    for (const QString& tail :
         {QStringLiteral("<script>alert(1)"), QStringLiteral("<iframe src=\"https://x.example\">"),
          QStringLiteral("<form action=\"https://x.example\"><input name=\"q\">")}) {
      const QString html = ReaderDocument::parse(QStringLiteral("<p>前文</p>") + tail).html();
      // Makes sure the conversion really kept the element; otherwise the checks on the drawn text
      // would prove nothing.
      QVERIFY(html.contains(tail.left(5)));
      const auto blocks = rich_content::build(html, QString(), rich_content::Rules::standard());
      // Collects the html of all runs of all blocks, the text the renderer would draw.
      QString shown;
      for (const auto& block : blocks)
        for (const auto& run : block.runs) shown += run.html;
      // Without this an empty result would pass the loop below.
      QVERIFY2(shown.contains(QStringLiteral("前文")), qPrintable(shown));
      // Covers tag names, the script's text and the address in the attributes, so neither the
      // elements nor their content may leak into a run.
      for (const char* bad : {"alert", "script", "iframe", "form", "input", "x.example"})
        QVERIFY2(!shown.contains(QLatin1String(bad)), qPrintable(shown));
    }
  }
};

QTEST_GUILESS_MAIN(ReaderDocumentTest)
#include "tst_reader_document.moc"
