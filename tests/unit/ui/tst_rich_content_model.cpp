// The block model of rendered site HTML: fixtures of article-shaped HTML and the edge cases of
// the client's own views.
#include <QtTest>

#include "core/media/image_dimensions.h"

#include "core/config/deployment.h"
#include "ui/rich_content_model.h"

using rich_content::Block;
using rich_content::Run;

namespace {

// The site origin has to be installed before the rules are made, because several rows treat
// harbek.example as the client's own site. The static initialiser does that on the first call and
// later calls skip it. The rules come back by value, so a test can change its own copy without
// touching another's.
rich_content::Rules rules() {
  static const bool once = [] {
    // Starts from the defaults so that the origin is the one setting the tests replace.
    Deployment site = deployment::defaults();
    site.siteOrigin = QStringLiteral("https://harbek.example");
    deployment::setCurrent(site);
    return true;
  }();
  Q_UNUSED(once);
  return rich_content::Rules::standard();
}

// Builds with the standard rules as they are. Tests that need the renderer's options set them on a
// copy and call rich_content::build directly. Without a sourceUrl, a video that names no page of
// its own reads as "source=" with nothing after it.
std::vector<Block> build(const QString& html, const QString& sourceUrl = QString()) {
  return rich_content::build(html, sourceUrl, rules());
}

// One line per block and run, so a fixture's whole model reads as text.
QString describe(const std::vector<Block>& blocks) {
  // An empty list of blocks joins to an empty string, while a paragraph without runs would still
  // read "paragraph". An expected value of "" therefore proves that no block was made at all. The
  // rows compare this text exactly, so a change of format here means changing them and the
  // .expected fixtures too.
  QStringList lines;
  for (const Block& b : blocks) {
    switch (b.kind) {
      case Block::Paragraph:
        lines << "paragraph";
        for (const Run& r : b.runs) {
          switch (r.kind) {
            case Run::Html:
              lines << "  html " + r.html;
              break;
            case Run::Sticker:
              lines << "  sticker " + r.url + " alt=" + r.alt;
              break;
            case Run::Spoiler:
              lines << "  spoiler " + r.html;
              break;
            case Run::Rainbow:
              lines << "  rainbow " + r.html;
              break;
          }
        }
        break;
      case Block::Image:
        // The arguments go in together in a single arg() call, so a percent sign inside a value,
        // such as the width "50%" or a %20 in an address, is not taken for a placeholder.
        lines << QString("image %1 w=%2 h=%3%4").arg(b.url, b.widthSpec, b.heightSpec, b.blur ? " blur" : "");
        break;
      case Block::Video:
        lines << QString("video %1 poster=%2 title=%3 source=%4 key=%5")
                     .arg(b.url, b.poster, b.title, b.sourcePage, b.key);
        break;
      case Block::Lottery:
        // Chained because the id is a number; the key goes in last, so nothing it contains can be
        // replaced afterwards.
        lines << QString("lottery %1 key=%2").arg(b.lotteryId).arg(b.key);
        break;
      case Block::Details:
        // The section's body is printed as markup and not built further.
        // nestedVideoLosesSourcePage shows how its inner blocks come about, by a second build of
        // this html.
        lines << QString("details \"%1\"%2 %3").arg(b.summary, b.open ? " open" : "", b.html);
        break;
      case Block::Box:
        lines << QString("box %1 %2").arg(b.boxKind, b.html);
        break;
    }
  }
  return lines.join(u'\n');
}

// Needs LYRANO_SOURCE_DIR to name the source tree. If it is unset the path begins at /tests, the
// open fails and qFatal ends the whole test program, not just the one test.
QString fixture(const QString& name) {
  QFile file(qEnvironmentVariable("LYRANO_SOURCE_DIR") + "/tests/unit/ui/fixtures/" + name);
  if (!file.open(QIODevice::ReadOnly)) qFatal("fixture missing");
  return QString::fromUtf8(file.readAll());
}

}  // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name
// ending in _data, so the two must be renamed together and agree on column names and types.
class TestRichContentModel : public QObject {
  Q_OBJECT

 private slots:
  // The head of a long body gives the whole build's first blocks, less the one the cut may have
  // shortened; a short body, and markup that multiplies its elements, give none.
  void headIsTheStartOfTheWhole_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("headChars");
    // 0 means no head may be given, and a positive number is the exact count.
    QTest::addColumn<int>("headBlocks");  // -1: some, fewer than the whole's
    // The 200 paragraphs come to about 13,000 characters. A cut at 2000 leaves plenty behind it
    // and gives a head, while the same body with a cut at 8000 counts as short and gives none.
    QString paragraphs;
    for (int i = 0; i < 200; ++i)
      paragraphs +=
          QStringLiteral("<p>第%1段 <b>山路</b>被薄雾笼罩，<a href=\"https://x.example/%1\">村落</a>。</p>")
              .arg(i);
    QTest::newRow("paragraphs") << paragraphs << 2000 << -1;
    QString quoted;
    // These twenty paragraphs and the picture after them are the 21 blocks expected. They and the
    // opening blockquote tag take about 260 characters and the quotation nearly 6000 more, so a
    // cut at 1000 lands inside it.
    for (int i = 0; i < 20; ++i) quoted += QStringLiteral("<p>前言%1</p>").arg(i);
    quoted += "<img src=\"https://x.example/a.jpg\"><blockquote>";
    for (int i = 0; i < 300; ++i) quoted += QStringLiteral("<p>引文%1，很长的一句话。</p>").arg(i);
    quoted += "</blockquote>" + paragraphs;
    // The cut falls inside the quotation: the quotation is left to the whole.
    QTest::newRow("quotation across the cut") << quoted << 1000 << 21;
    QTest::newRow("short") << paragraphs << 8000 << 0;
    QString multiplying = "<p>";
    // The b elements are never closed, so by the HTML parsing rules each later paragraph opens all
    // 200 again: 3000 paragraphs of one letter would become some 600,000 elements. The classes
    // must differ, since the parser reopens no more than three identical ones.
    for (int i = 0; i < 200; ++i) multiplying += QStringLiteral("<b class=c%1>").arg(i);
    multiplying += "</p>";
    for (int i = 0; i < 3000; ++i) multiplying += "<p>x</p>";
    QTest::newRow("multiplying markup") << multiplying << 4000 << 0;
  }
  void headIsTheStartOfTheWhole() {
    QFETCH(QString, html);
    QFETCH(int, headChars);
    QFETCH(int, headBlocks);
    // Head and whole are built with the same options; otherwise their blocks could not be compared
    // one by one.
    rich_content::Rules options = rules();
    options.paragraphPerBlock = true;  // as the renderer builds
    const std::vector<Block> head = rich_content::buildHead(html, QString(), options, headChars);
    if (headBlocks == 0) {
      QCOMPARE(head.size(), size_t(0));
      return;
    }
    const std::vector<Block> whole = rich_content::build(html, QString(), options);
    if (headBlocks > 0) QCOMPARE(int(head.size()), headBlocks);
    QVERIFY(!head.empty());
    // Strictly fewer, as a head equal to the whole would have left nothing out. This check also
    // keeps the iterator range below inside the whole, because a failed QVERIFY returns from the
    // test.
    QVERIFY(head.size() < whole.size());
    QCOMPARE(describe(head), describe({whole.begin(), whole.begin() + qsizetype(head.size())}));
  }

  void articleFixture() {
    // Both sides are trimmed, so a final newline in the .expected file makes no difference.
    const QString model =
        describe(build(fixture("article.html"), "https://harbek.example/archives/5")).trimmed();
    const QString expected = fixture("article.expected").trimmed();
    // Printed in full because QCOMPARE shortens long strings in its message. Without quoting, the
    // lines come out in the form the .expected file holds.
    if (model != expected) qWarning().noquote() << model;
    QCOMPARE(model, expected);
  }

  // Real-world-shaped markup: stickers, spoilers, nested sections, scripts and frames, unsafe
  // links, pictures of odd sizes, reader blocks.
  void worldFixture() {
    // The fixture writes {origin} where the site's address belongs. It must be filled in before
    // the build, and with the origin set in rules(), for those addresses to count as the site's
    // own.
    const QString html = fixture("rich_world.html").replace("{origin}", "https://harbek.example");
    const QString model = describe(build(html, "https://harbek.example/archives/9")).trimmed();
    const QString expected = fixture("rich_world.expected").trimmed();
    if (model != expected) qWarning().noquote() << model;
    QCOMPARE(model, expected);
    // Checked apart from the expected text, so that an .expected file renewed from a wrong model
    // would still fail here.
    for (const char* gone :
         {"evil.example", "window.location", "<script", "<iframe", "<form", "旧插件", "onclick", "position:"})
      QVERIFY2(!model.contains(QLatin1String(gone)), gone);
  }

  void cases_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("sourceUrl");
    QTest::addColumn<QString>("expected");
    const QString article = "https://harbek.example/archives/5";
    // An id of 0, or one that is no number, leaves no block and no empty paragraph either.
    QTest::newRow("lottery id 0") << "<div class=lyrano-lottery data-id=0></div>"
                                  << ""
                                  << "";
    QTest::newRow("lottery id not a number") << "<lottery data-id=x></lottery>"
                                             << ""
                                             << "";
    // Spaces around the id are trimmed, and the element's own text does not become a paragraph
    // beside the block.
    QTest::newRow("lottery id 12") << "<lottery data-id=\" 12 \">抽奖</lottery>"
                                   << ""
                                   << "lottery 12 key=article-lottery:12";
    // The fallback text inside the element goes with the video.
    QTest::newRow("http video dropped") << "<video src=http://v.example/a.mp4>回退</video>"
                                        << ""
                                        << "";
    // The address may come from a source child. With no title the default 作品视频 is used, and with
    // no page of its own the video takes the sourceUrl given to the build.
    QTest::newRow("https video defaults")
        << "<video><source src=https://v.example/a.mp4></video>" << article
        << "video https://v.example/a.mp4 poster= title=作品视频 source=" + article +
               " key=article-video:https://v.example/a.mp4";
    // Pins the precedence: data-url before src, data-title before title, and the video's own page
    // before the article's. The empty data-original does not count as a page, so data-source-url
    // is taken.
    QTest::newRow("video own source page")
        << "<div class=lyrano-video data-url=https://v.example/a.m3u8 src=https://x.example/b "
           "data-title=标题 title=t poster=https://v.example/p.jpg data-original=\"\" "
           "data-source-url=https://src.example/w></div>"
        << article
        << "video https://v.example/a.m3u8 poster=https://v.example/p.jpg title=标题 "
           "source=https://src.example/w key=article-video:https://v.example/a.m3u8";
    QTest::newRow("video with user info dropped") << "<video src=https://u:p@v.example/a.mp4></video>"
                                                  << ""
                                                  << "";
    // Unlike a refused video, a refused picture leaves a visible text in its place, as an ordinary
    // html run and not as an Image block.
    QTest::newRow("image without scheme") << "<img src=//cdn.example/a.png>"
                                          << ""
                                          << "paragraph\n  html [不支持的图片]";
    QTest::newRow("image with user name") << "<img src=https://me@cdn.example/a.png>"
                                          << ""
                                          << "paragraph\n  html [不支持的图片]";
    // The text replaces the picture where it stood, so the paragraph is not split.
    QTest::newRow("image without src") << "<p>a<img>b</p>"
                                       << ""
                                       << "paragraph\n  html <p>a[不支持的图片]b</p>";
    QTest::newRow("image with other scheme") << "<img src=\"javascript:alert(1)\">"
                                             << ""
                                             << "paragraph\n  html [不支持的图片]";
    // The host is matched without regard to case and written out in lower case. No alt attribute
    // is given, so the alt text falls back to [表情].
    QTest::newRow("site sticker")
        << "<img class=emoji src=https://HARBEK.example/images/stickers/qq/7.gif>"
        << ""
        << "paragraph\n  sticker https://harbek.example/images/stickers/qq/7.gif alt=[表情]";
    // The emoji class is not enough by itself: this row has the right path on another host, the
    // next one the right host with another path, and both become plain pictures.
    QTest::newRow("emoji of another host")
        << "<img class=emoji src=https://cdn.example/images/stickers/qq/7.gif>"
        << ""
        << "image https://cdn.example/images/stickers/qq/7.gif w= h=";
    QTest::newRow("emoji outside the stickers path")
        << "<img class=emoji src=https://harbek.example/images/a.gif>"
        << ""
        << "image https://harbek.example/images/a.gif w= h=";
    // The marker class makes a sticker on any host. An alt that is present but empty stays empty;
    // the fallback is for a missing one.
    QTest::newRow("marked sticker keeps empty alt")
        << "<img class=lyrano-site-sticker src=https://x.example/s.gif alt=\"\">"
        << ""
        << "paragraph\n  sticker https://x.example/s.gif alt=";
    QTest::newRow("details without summary") << "<details><p>x</p></details>"
                                             << ""
                                             << "details \"折叠内容\" <p>x</p>";
    // The summary need not come first. Its markup is flattened to text, so 标<i>题</i> reads 标题, and
    // a second summary stays in the body.
    QTest::newRow("details open, first summary taken")
        << "<details open=\"\"><b>a</b><summary>标<i>题</i></summary><summary>二</summary></details>"
        << ""
        << "details \"标题\" open <b>a</b><summary>二</summary>";
    // With no summary as a direct child, one further down is taken out of its parent. Text is
    // escaped again on the way out, so &lt;1&gt; does not turn into a tag. The newline right after
    // <pre> is gone because HTML parsing ignores it.
    QTest::newRow("details, summary held deeper, text and comments kept")
        << "<details>t &lt;1&gt;<!--c--><div><summary>深</summary><p>p</p></div><pre>\n x</pre></details>"
        << ""
        << "details \"深\" t &lt;1&gt;<!--c--><div><p>p</p></div><pre> x</pre>";
    QTest::newRow("details, summary a child, text and comments kept")
        << "<details>t &lt;1&gt;<!--c--><summary>浅</summary><p>p</p><pre>\n x</pre></details>"
        << ""
        << "details \"浅\" t &lt;1&gt;<!--c--><p>p</p><pre> x</pre>";
    // These elements go with all their contents; even the ordinary paragraph inside the form is
    // not kept.
    QTest::newRow("dropped elements") << "<script>x</script><iframe src=https://a.example/></iframe>"
                                         "<form><p>f</p></form><object>o</object><embed><style>s</style>"
                                      << ""
                                      << "";
    // The run holds what was inside the span, without the span itself.
    QTest::newRow("rainbow wins over forbidden")
        << "<span class=\"text-forbidden text-rainbow\">彩<b>虹</b></span>"
        << ""
        << "paragraph\n  rainbow 彩<b>虹</b>";
    // The open elements around the spoiler are closed before it and opened again after it, so each
    // html run is complete markup; the spoiler's own run carries neither the p nor the b.
    QTest::newRow("spoiler splits the paragraph")
        << "<p><b>前<span class=text-forbidden>密</span>后</b></p>"
        << ""
        << "paragraph\n  html <p><b>前</b></p>\n  spoiler 密\n  html <p><b>后</b></p>";
    QTest::newRow("site article link kept for the link hook")
        << "<a href=\"https://harbek.example/archives/12\">文章</a>"
        << ""
        << "paragraph\n  html <a href=\"https://harbek.example/archives/12\" "
           "style=\"color:#9671de\">文章</a>";
    // Unknown elements are unwrapped and their contents kept. Of the style, the color declaration
    // alone remains, its name in lower case.
    QTest::newRow("unknown and styled elements")
        << "<x-card onclick=\"evil()\"><mark>重点</mark><span style=\"COLOR: red;position:fixed;"
           "background:url(https://t.example/x)\">红</span></x-card>"
        << ""
        << "paragraph\n  html 重点<span style=\"color:red\">红</span>";
    // Sizes from outside reach Qt bounded (the first is a 139-byte body that crashed Qt's glyph
    // loading); units Qt does not read are left out, keywords stay.
    QTest::newRow("font sizes bounded")
        << "<p><span style=\"font-size:999999px\">大</span></p><p><span "
           "style=\"font-size:30000px\">字</span></p>"
           "<p><span style=\"font-size:1px\">小</span><span style=\"font-size:900pt\">点</span>"
           "<span style=\"font-size:3em;font-size:x-large\">词</span><span "
           "style=\"font-size:1e999px\">溢</span></p>"
        << ""
        << "paragraph\n  html <p><span style=\"font-size:72px\">大</span></p><p><span "
           "style=\"font-size:72px\">字</span></p><p><span style=\"font-size:8px\">小</span><span "
           "style=\"font-size:54pt\">点</span><span style=\"font-size:x-large\">词</span><span>溢</span></p>";
    // Numbers above a bound are cut to it, so weight 99999 gives 900, border 500 gives 32 and
    // width 250% gives 100%. The rowspan is too large for 32 bits and must still end at 1000. The
    // cellpadding is no number and is left out. The tbody comes from the HTML parser, and
    // attributes appear in alphabetical order whatever order they were written in.
    QTest::newRow("weights and attributes bounded")
        << "<b style=\"font-weight:99999\">粗</b><font size=\"99\" color=red>大</font><font "
           "size=\"+9\">加</font>"
           "<table width=\"999999\" border=\"500\" cellpadding=x><tr><td colspan=\"100000\" "
           "rowspan=\"99999999999\" width=\"250%\">格</td></tr></table>"
        << ""
        << "paragraph\n  html <b style=\"font-weight:900\">粗</b><font color=\"red\" size=\"7\">大</font>"
           "<font size=\"+4\">加</font><table border=\"32\" width=\"4096\"><tbody><tr><td colspan=\"100\" "
           "rowspan=\"1000\" width=\"100%\">格</td></tr></tbody></table>";
    // The dropped video leaves just the whitespace on either side of it, which must not turn into
    // a paragraph.
    QTest::newRow("whitespace between blocks makes no paragraph")
        << "\n  <video src=http://v.example/a.mp4></video>\n  "
        << ""
        << "";
    // A body nested too deep gives one paragraph with the reason, not an empty model.
    QTest::newRow("too deep to parse") << QString("<div>").repeated(5000) << ""
                                       << "paragraph\n  html 网页嵌套层级过深（超过 1024 层），无法解析";
  }

  void cases() {
    QFETCH(QString, html);
    QFETCH(QString, sourceUrl);
    QFETCH(QString, expected);
    QCOMPARE(describe(build(html, sourceUrl)), expected);
  }

  // The renderer's own options: each top-level text block its own paragraph (lists and tables
  // stay whole), stickers as markup inside the text.
  void rendererOptions_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    // A spoiler splits its paragraph into runs, not into blocks: the middle block has three runs,
    // and its neighbours stay whole.
    QTest::newRow("spoiler keeps to its block")
        << "<h3>标题</h3><p>剧透：<span class=text-forbidden>密</span>完</p><p>下一段</p>"
        << "paragraph\n  html <h3>标题</h3>\nparagraph\n  html <p>剧透：</p>\n  spoiler 密\n"
           "  html <p>完</p>\nparagraph\n  html <p>下一段</p>";
    QTest::newRow("list stays whole") << "<ol><li><p>一</p></li><li>二</li></ol>"
                                      << "paragraph\n  html <ol><li><p>一</p></li><li>二</li></ol>";
    // The wrapper is repeated around each piece, loose text included, so every block is complete
    // markup.
    QTest::newRow("wrapper div splits at its blocks")
        << "<div>前<p>中</p>后</div>"
        << "paragraph\n  html <div>前</div>\nparagraph\n  html <div><p>中</p></div>\nparagraph\n  html "
           "<div>后</div>";
    // What stickerMarkup returns goes into the html as it is. In cases(), where the hook is not
    // set, a sticker is a run of its own.
    QTest::newRow("sticker inside the text")
        << "<p>好<img class=lyrano-site-sticker src=https://x.example/s.gif>的</p>"
        << "paragraph\n  html <p>好<sticker https://x.example/s.gif [表情]>的</p>";
  }
  void rendererOptions() {
    QFETCH(QString, html);
    QFETCH(QString, expected);
    rich_content::Rules options = rules();
    options.paragraphPerBlock = true;
    options.stickerMarkup = [](const QString& url, const QString& alt) {
      return "<sticker " + url + " " + alt + ">";
    };
    QCOMPARE(describe(rich_content::build(html, QString(), options)), expected);
  }

  // A body of more of the client's views than any article: the first ones are made, the rest read
  // as their markup, their text kept in order.
  void componentsPastTheLimitReadAsText() {
    // Forty past the limit is ten of each of the four kinds below.
    const int count = int(rich_content::kMaxComponents) + 40;
    QString html;
    for (int n = 0; n < count; ++n) {
      const QString views[] = {
          QStringLiteral("<div class=lyrano-download><h3>盒%1</h3></div>"),
          QStringLiteral("<details><summary>节%1</summary><p>内</p></details>"),
          QStringLiteral("<div class=lyrano-video data-url=https://v.example/%1.mp4>影%1</div>"),
          QStringLiteral("<div class=lyrano-lottery data-id=%1>抽%1</div>"),
      };
      // Counted from 1 because a lottery with id 0 makes no block and would upset the count.
      html += views[n % 4].arg(n + 1);
    }
    const std::vector<Block> blocks = build(html);
    QString text;
    qsizetype views = 0;
    for (const Block& block : blocks) {
      views += block.kind != Block::Paragraph;
      for (const Run& run : block.runs) text += run.html;
    }
    QCOMPARE(views, rich_content::kMaxComponents);
    // Holds as long as kMaxComponents is a multiple of four: the last view made is then the fourth
    // kind. Reading it at views - 1 also requires that no paragraph stands among the made views.
    QCOMPARE(blocks[size_t(views) - 1].kind, Block::Lottery);
    qsizetype from = 0;
    for (int n = int(rich_content::kMaxComponents); n < count; ++n) {
      // Picks the character that marks the kind: n = 400 gives 盒 at index 0 and the text 盒401.
      // Searching on from the last hit checks the order as well as the presence.
      const QString shown = QString("盒节影抽").mid(n % 4, 1) + QString::number(n + 1);
      from = text.indexOf(shown, from);
      QVERIFY2(from >= 0, qPrintable(shown));
    }
  }

  // A long page whose sections stand in one element builds as many bounded blocks, their text in
  // order, as the same sections at the top level: no block carries the page whole into the text
  // item.
  void longSectionedPageBuildsBoundedBlocks_data() {
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("close");
    QTest::newRow("top level") << ""
                               << "";
    // The final comparison removes tags but not the text between them, so the title's 页 is
    // expected in the blocks too.
    QTest::newRow("document") << "<!DOCTYPE html><html><head><title>页</title></head><body>"
                              << "</body></html>";
    QTest::newRow("quotation") << "<blockquote>"
                               << "</blockquote>";
    QTest::newRow("table cell") << "<table><tr><td>"
                                << "</td></tr></table>";
    QTest::newRow("list item") << "<ul><li>"
                               << "</li></ul>";
  }
  void longSectionedPageBuildsBoundedBlocks() {
    QFETCH(QString, open);
    QFETCH(QString, close);
    QString page = open;
    // Each section is roughly 200 characters, which makes a page of over four million.
    for (int n = 0; n < 20000; ++n)
      page += QStringLiteral("<div class=\"post\"><h3>第 %1 节</h3><p>这是一段正常的文字，").arg(n) +
              QString("内容平平。").repeated(20) +
              QStringLiteral("<a href=\"https://example.org/%1\">链接</a><b>粗</b></p></div>\n").arg(n);
    page += close;
    rich_content::Rules options = rules();
    options.paragraphPerBlock = true;  // as the renderer builds
    const std::vector<Block> blocks = rich_content::build(page, QString(), options);
    QVERIFY(blocks.size() >= 200);
    QString shown;
    for (const Block& block : blocks) {
      QCOMPARE(block.kind, Block::Paragraph);
      qsizetype size = 0;
      for (const Run& run : block.runs) size += run.html.size();
      // The size counts markup as well as text, summed over the block's runs, with 1024 characters
      // allowed beyond the limit.
      QVERIFY2(size <= rich_content::kMaxBlockChars + 1024, qPrintable(QString::number(size)));
      for (const Run& run : block.runs) shown += run.html;
    }
    // Splitting repeats the wrapper's tags around each block, so only the text without tags and
    // whitespace can be compared. That works because the text itself has no angle brackets.
    // remove() changes both strings in place, so they are of no use after the comparison.
    static const QRegularExpression markup(QStringLiteral("<[^>]*>|\\s"));
    QCOMPARE(shown.remove(markup), page.remove(markup));
  }

  // A video inside a collapsible section gets no source page: the section's body is rendered by
  // a nested renderer, which passes an empty one.
  void nestedVideoLosesSourcePage() {
    const auto outer =
        build("<details><summary>s</summary><video src=https://v.example/a.mp4></video></details>",
              "https://harbek.example/archives/5");
    // Checked first, since outer[0] is read next.
    QCOMPARE(outer.size(), size_t(1));
    const auto inner = build(outer[0].html, QString());
    QCOMPARE(inner.size(), size_t(1));
    QCOMPARE(inner[0].kind, Block::Video);
    QCOMPARE(inner[0].sourcePage, QString());
  }

  void imageSizes_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<double>("width");  // -1: left to the picture
    QTest::addColumn<double>("height");
    // Sizes are worked out against the column of 600 that imageSizes() passes, so 50% is 300.
    QTest::newRow("style width 50%") << "<img src=https://c.example/a.png style=\"width: 50%\">" << 300.0
                                     << -1.0;
    QTest::newRow("width attribute 5000") << "<img src=https://c.example/a.png width=5000>" << 600.0 << -1.0;
    QTest::newRow("style wins over attribute")
        << "<img src=https://c.example/a.png style=\"max-width:10px;width:120px\" width=50>" << 120.0 << -1.0;
    QTest::newRow("max-width is not width")
        << "<img src=https://c.example/a.png style=\"max-width:10px\" width=50>" << 50.0 << -1.0;
    // em is not a unit the parser takes and 0 is no usable size, so both sides are left to the
    // picture.
    QTest::newRow("unusable sizes") << "<img src=https://c.example/a.png width=12em height=0>" << -1.0
                                    << -1.0;
    // Spaces and the case of the unit do not matter; 900 is then cut to the height bound of 520.
    QTest::newRow("height bounded") << "<img src=https://c.example/a.png height=\" 900PX \">" << -1.0
                                    << 520.0;
  }

  void imageSizes() {
    QFETCH(QString, html);
    QFETCH(double, width);
    QFETCH(double, height);
    const auto blocks = build(html);
    QCOMPARE(blocks.size(), size_t(1));
    // No width bound is passed, so maxWidth is the column's own 600.
    const auto box = rich_content::imageBox(blocks[0], 600, std::nullopt, 520.0);
    QCOMPARE(box.maxWidth, 600.0);
    // Usable sizes are positive, so -1 can stand for an absent one without being mistaken for a
    // size.
    QCOMPARE(box.width.value_or(-1), width);
    QCOMPARE(box.height.value_or(-1), height);
  }

  void imageDimension_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("limit");
    QTest::addColumn<double>("expected");  // -1: none
    const double inf = rich_content::kUnbounded;
    // A percentage is taken of the limit, 50% of 800 being 400, and whatever exceeds the limit is
    // cut to it.
    QTest::newRow("50%") << "50%" << 800.0 << 400.0;
    QTest::newRow("150%") << "150%" << 800.0 << 800.0;
    QTest::newRow("20000px") << "20000px" << 800.0 << 800.0;
    QTest::newRow("320PX spaced") << " 320PX " << 800.0 << 320.0;
    QTest::newRow("0") << "0" << 800.0 << -1.0;
    QTest::newRow("12em") << "12em" << 800.0 << -1.0;
    // A percentage of no bound has no meaning and gives none, while a plain number, as in the next
    // row, needs no bound.
    QTest::newRow("80% unbounded") << "80%" << inf << -1.0;
    QTest::newRow("80 unbounded") << "80" << inf << 80.0;
    QTest::newRow("limit 0") << "80" << 0.0 << -1.0;
    // A positive size below one pixel is raised to 1, unlike 0, which gives none.
    QTest::newRow("0.5") << "0.5" << 800.0 << 1.0;
    QTest::newRow("dot without digits") << "5." << 800.0 << -1.0;
  }

  void imageDimension() {
    QFETCH(QString, text);
    QFETCH(double, limit);
    QFETCH(double, expected);
    QCOMPARE(image_dimensions::imageDimension(text, limit).value_or(-1), expected);
  }

  // QML receives the kinds as strings. The sticker is the second run because the standard rules
  // split it from the text before it, and the lottery keeps the key that describe() prints.
  void variantForQml() {
    const QVariantList list = rich_content::toVariant(build(
        "<p>a<img class=lyrano-site-sticker src=https://x.example/s.gif></p><lottery data-id=3></lottery>"));
    QCOMPARE(list.size(), 2);
    const QVariantMap paragraph = list[0].toMap();
    QCOMPARE(paragraph["kind"].toString(), "paragraph");
    QCOMPARE(paragraph["runs"].toList()[1].toMap()["kind"].toString(), "sticker");
    QCOMPARE(list[1].toMap()["key"].toString(), "article-lottery:3");
  }
};

// Runs on a QCoreApplication, without a display, so tests that need GUI classes such as pixmaps do
// not belong here. The .moc include has to follow the class, whose Q_OBJECT stands in this source
// and not in a header.
QTEST_GUILESS_MAIN(TestRichContentModel)
#include "tst_rich_content_model.moc"
