// Source pages to SourceMaterial: the two saved store pages whole, then the rules one at a time
// on small pages.
#include <QtTest>

#include "core/html/dom.h"
#include "core/submission/source_document.h"
#include "submission_helper.h"

using namespace source_document;
using subtest::failureOf;

namespace {

// An address outside the store, for the general rules; it is also the base for relative addresses
// and the default of page().
const QString other = QStringLiteral("https://works.example.com/item/1");
// A DLsite address, which switches the parser to the store's own choice of description and to its
// own failure messages.
const QString store = QStringLiteral("https://www.dlsite.com/maniax/work/=/product_id/RJ01000001.html");

// The head is empty, so title and cover cannot come from there; tests that need head elements
// build their own document.
Json page(const QString& body, const QString& address = other) {
  return parseSourceDocument(
      QStringLiteral("<!DOCTYPE html><html><head></head><body>") + body + QStringLiteral("</body></html>"),
      address);
}

// The added paragraph gives the page a description. Without one, a body of facts alone could end
// in the 422 failure before its facts can be read.
QString factsOf(const QString& body) { return api::text(page(body + QStringLiteral("<p>x</p>"))["facts"]); }

QString dumpBlocks(const Json& material) {
  QStringList out;
  for (const Json& block : material["blocks"]) {
    const QString kind = api::text(block["kind"]);
    // Images and videos carry an address and the other kinds a text, so each block becomes
    // "kind:value" with whichever it has.
    out.append(kind + QLatin1Char(':') +
               api::text(kind == QLatin1String("image") || kind == QLatin1String("video") ? block["url"]
                                                                                          : block["text"]));
  }
  return out.join(QStringLiteral(" | "));
}

// An img element with these attributes, as the page's description holds it.
QString imageOf(const QString& attributes) {
  // The fragment owns the element passed on in the next line, so it needs a name that keeps it
  // alive during the call.
  const auto fragment = html::parseFragment(QStringLiteral("<img ") + attributes + QLatin1Char('>'));
  return sourceImage(*fragment->firstElementChild(), QStringLiteral("https://works.example.com/item/1"));
}

}  // namespace

class SourceDocumentTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void storePage() {
    const QString html = QString::fromUtf8(subtest::fixture(QStringLiteral("dlsite_store.html")));
    const Json material = parseSourceDocument(
        html, QStringLiteral("https://www.dlsite.com/maniax/work/=/product_id/RJ01122334.html"));
    // Both sides are dumped with the same indentation, so the comparison covers key order and
    // number kinds, and a mismatch shows as readable text.
    QCOMPARE(material.dump(2), subtest::fixtureJson(QStringLiteral("dlsite_store.material.json")).dump(2));
  }

  void steamApplication() {
    const Json answer = subtest::fixtureJson(QStringLiteral("steam_appdetails.json"));
    // The saved answer is keyed by the application id; the parser takes only the inner data
    // object, and the address is passed separately.
    const Json material = parseSteamSource(answer["2468100"]["data"],
                                           QStringLiteral("https://store.steampowered.com/app/2468100/"));
    QCOMPARE(material.dump(2),
             subtest::fixtureJson(QStringLiteral("steam_appdetails.material.json")).dump(2));
  }

  void steamTypes_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("kind");
    for (const char* t : {"game", "dlc", "demo"}) QTest::newRow(t) << t << "game";
    QTest::newRow("music") << "music"
                           << "music";
    for (const char* t : {"video", "episode", "series"}) QTest::newRow(t) << t << "movie";
    // A known type without a matching kind becomes "other", while the unknown type in the last row
    // gives an empty kind. The two must stay distinct.
    QTest::newRow("advertising") << "advertising"
                                 << "other";
    QTest::newRow("software") << "software"
                              << "software";
    QTest::newRow("unknown") << "hardware"
                             << "";
  }
  void steamTypes() {
    QFETCH(QString, type);
    QFETCH(QString, kind);
    // The description is there because the parser fails without it, as the next test shows. Name,
    // type and description add no facts, hence the empty text below.
    const Json data{{"type", type.toStdString()}, {"name", "n"}, {"detailed_description", "<p>介绍</p>"}};
    const Json material = parseSteamSource(data, QStringLiteral("https://store.steampowered.com/app/1/"));
    QCOMPARE(api::text(material["work_type"]), kind);
    QCOMPARE(api::text(material["facts"]), QString());
  }

  void steamWithoutDescription() {
    QCOMPARE(failureOf([] {
               parseSteamSource(Json{{"name", "n"}}, QStringLiteral("https://store.steampowered.com/app/1/"));
             }),
             QStringLiteral("422 未读取到作品详细介绍，请粘贴原文"));
  }

  void facts_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("facts");
    // Together with the rows below, these mark the limits: a key of 59 characters is kept and one
    // of 60 drops its row; for values the limit lies between 499 and 500.
    const QString key59(59, QLatin1Char('k'));
    const QString value499(499, QLatin1Char('v'));
    QTest::newRow("one cell") << "<table><tr><td>只有一格</td></tr></table>"
                              << "";
    // The first cell is the key, and the others are joined with " / ". Runs of white space, line
    // breaks included, shrink to one space and the ends are trimmed.
    QTest::newRow("three cells") << "<table><tr><th> 发售 \n 日期 </th><td>a</td><td> b  c </td></tr></table>"
                                 << "发售 日期：a / b c";
    QTest::newRow("key 59 taken, 60 skipped") << "<table><tr><th>" + key59 + "</th><td>v</td></tr><tr><th>" +
                                                     key59 + "k</th><td>v</td></tr></table>"
                                              << key59 + "：v";
    QTest::newRow("value 499 taken, 500 skipped")
        << "<table><tr><th>a</th><td>" + value499 + "</td></tr><tr><th>b</th><td>" + value499 +
               "v</td></tr></table>"
        << "a：" + value499;
    // The same pair found in a table and again in a definition list is listed once.
    QTest::newRow("table and list repeat once")
        << "<table><tr><th>声优</th><td>花宫</td></tr></table><dl><dt>声优</dt><dd>花宫</dd></dl>"
        << "声优：花宫";
    // A dd counts only when it directly follows its dt; the paragraph between them breaks the
    // pair.
    QTest::newRow("dt, p, dd adds nothing") << "<dl><dt>a</dt><p>b</p><dd>c</dd></dl>"
                                            << "";
    // An empty dd still makes a line, unlike the single table cell above, which has no partner at
    // all.
    QTest::newRow("empty dd allowed") << "<dl><dt> 键 </dt><dd></dd></dl>"
                                      << "键：";
    // Labels may end in a plain or a full-width colon, or in none; the output has exactly one
    // full-width colon. Several links are joined with " / ", and the last row gives nothing
    // because a span is no label.
    QTest::newRow("store rows")
        << "<div class=\"dev_row\"><div class=\"subtitle\">开发者:</div><div class=\"summary\"> 某社 "
           "</div></div>"
           "<div class=\"release_date\"><b>发行日期：</b><span class=\"date\">2024</span></div>"
           "<div class=\"dev_row\"><b>发行商</b><a>甲</a><a> 乙 </a></div>"
           "<div class=\"dev_row\"><span>无标签</span><a>丙</a></div>"
        << "开发者：某社\n发行日期：2024\n发行商：甲 / 乙";
    // Only the first maker name is taken, under a fixed label that does not come from the page.
    QTest::newRow("maker name")
        << "<span class=\"maker_name\"> 社团 </span><span class=\"maker_name\">第二</span>"
        << "サークル名：社团";
  }
  void facts() {
    QFETCH(QString, body);
    QFETCH(QString, facts);
    QCOMPARE(factsOf(body), facts);
  }

  void factsKeepTheFirstHundred() {
    QString rows;
    // The rows run from 0 to 100, so 键100 is the one dropped. Too many facts are cut silently,
    // whereas too many blocks make the whole page fail.
    for (int i = 0; i < 101; ++i) rows += QStringLiteral("<tr><th>键%1</th><td>值</td></tr>").arg(i);
    const QStringList lines =
        factsOf(QStringLiteral("<table>") + rows + QStringLiteral("</table>")).split('\n');
    QCOMPARE(lines.size(), 100);
    QCOMPARE(lines.last(), QStringLiteral("键99：值"));
  }

  void titleAndCover_data() {
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("cover");
    // The heading wins over og:title, and og:title over the title element, wherever they stand in
    // the head.
    QTest::newRow("heading first") << "<title>页</title><meta property=\"og:title\" content=\"og\">"
                                   << "<h1> 作品 </h1>"
                                   << "作品"
                                   << "";
    // A heading that is present but blank still decides: the title stays empty and does not fall
    // back to 页.
    QTest::newRow("empty heading stays empty") << "<title>页</title>"
                                               << "<h1> </h1><p>x</p>"
                                               << ""
                                               << "";
    QTest::newRow("og title") << "<meta property=\"og:title\" content=\" og \"><title>页</title>"
                              << ""
                              << "og"
                              << "";
    // An og:title without content does not count as present, so the title element is used.
    QTest::newRow("og without content") << "<meta property=\"og:title\"><title> 页 </title>"
                                        << ""
                                        << "页"
                                        << "";
    QTest::newRow("og image relative") << "<meta property=\"og:image\" content=\"/c.jpg\">"
                                       << ""
                                       << ""
                                       << "https://works.example.com/c.jpg";
    // An address over plain http leaves the cover empty; the page itself still parses.
    QTest::newRow("og image refused")
        << "<meta property=\"og:image\" content=\"http://works.example.com/c.jpg\">"
        << ""
        << ""
        << "";
  }
  void titleAndCover() {
    QFETCH(QString, head);
    QFETCH(QString, body);
    QFETCH(QString, title);
    QFETCH(QString, cover);
    // The fixed paragraph supplies the description, so rows with an empty body do not fail for
    // want of one.
    const Json material = parseSourceDocument(QStringLiteral("<html><head>") + head +
                                                  QStringLiteral("</head><body><p>介绍</p>") + body +
                                                  QStringLiteral("</body></html>"),
                                              other);
    QCOMPARE(api::text(material["title"]), title);
    QCOMPARE(api::text(material["cover"]), cover);
  }

  void blocks_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("blocks");
    // h1 is lowered to h2 in the blocks, and br becomes a line break inside its paragraph.
    QTest::newRow("heading, paragraph with break, list") << "<h1>A</h1><p>B<br>C</p><ul><li>D</li></ul>"
                                                         << "h2:A | p:B\nC | li:D";
    // The image ends the paragraph and a new one starts after it, so one p element yields three
    // blocks in reading order.
    QTest::newRow("image splits a paragraph") << "<p>前 <img src=\"https://img.example.com/a.jpg\"> 后</p>"
                                              << "p:前 | image:https://img.example.com/a.jpg | p:后";
    // Heading levels are folded: h5 becomes h3. h7 is no HTML heading, so its text is kept as a
    // plain paragraph.
    QTest::newRow("headings and quotes") << "<h2>a</h2><h5>b</h5><blockquote>c</blockquote><h7>d</h7>"
                                         << "h2:a | h3:b | quote:c | p:d";
    // Each table row becomes one paragraph, and its cells are joined without a separator: a and b
    // give "ab".
    QTest::newRow("cells run together") << "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>"
                                        << "p:ab | p:c";
    // Spaces, tabs and form feeds shrink to one space, while a line break in the source survives
    // without the blanks around it. The ideographic space counts as blank, so its paragraph gives
    // no block.
    QTest::newRow("white space") << "<p> a \t\f b \n  c </p><p>\u3000</p>"
                                 << "p:a b\nc";
    QTest::newRow("ordinary link stays text")
        << "<p>看 <a href=\"https://works.example.com/page\">这里</a> 吧</p>"
        << "p:看 这里 吧";
    // The extension is recognised in capitals and in spite of the query after it. The link turns
    // into a block of its own, and its text 预告 is lost.
    QTest::newRow("media link is a video")
        << "<p>看 <a href=\"https://cdn.example.com/v.MP4?sig=1\">预告</a> 吧</p>"
        << "p:看 | video:https://cdn.example.com/v.MP4?sig=1 | p:吧";
    // This address has no file extension; the host alone makes it a video.
    QTest::newRow("video host link") << "<p><a href=\"https://youtu.be/abc\">预告</a></p>"
                                     << "video:https://youtu.be/abc";
    // The refused video leaves nothing behind, not even its fallback text, and does not split the
    // paragraph: a and b join up.
    QTest::newRow("video without source goes")
        << "<p>a<video src=\"http://x.example.com/v.mp4\">旧浏览器</video>b</p>"
        << "p:ab";
    QTest::newRow("unwanted elements")
        << "<p>a<script>s</script><button>b</button><svg><text>t</text></svg>c</p>"
           "<nav>n</nav><header>h</header><footer>f</footer><noscript>x</noscript>"
        << "p:ac";
    // The attribute turns any such element into a video, and its inner text is not read as
    // description.
    QTest::newRow("data-mp4 element")
        << "<div data-mp4=\"https://cdn.example.com/a.mp4\" title=\"片段\">不读</div>"
        << "video:https://cdn.example.com/a.mp4";
  }
  void blocks() {
    QFETCH(QString, body);
    QFETCH(QString, blocks);
    QCOMPARE(dumpBlocks(page(body)), blocks);
  }

  void videoBlock() {
    // The iframe's plain http poster is refused and the relative data-poster is used in its place.
    // The second video has no address of its own and takes it from the nested source element.
    const Json material = page(QStringLiteral(
        "<iframe data-src=\"https://www.bilibili.com/video/BV1\" poster=\"http://x.example.com/p.jpg\" "
        "data-poster=\"/p.jpg\"></iframe><video><source "
        "data-src=\"https://cdn.example.com/v.webm\"></video>"));
    // The title is the default for a video that names none, and source_url is the page's address,
    // not the player's.
    QCOMPARE(material["blocks"][0].dump(), Json({{"kind", "video"},
                                                 {"url", "https://www.bilibili.com/video/BV1"},
                                                 {"embed", true},
                                                 {"poster", "https://works.example.com/p.jpg"},
                                                 {"title", "作品视频"},
                                                 {"source_url", other.toStdString()}})
                                               .dump());
    QCOMPARE(api::text(material["blocks"][1]["url"]), QStringLiteral("https://cdn.example.com/v.webm"));
    QCOMPARE(material["blocks"][1]["embed"], false);
    QCOMPARE(api::text(material["text"]), QString());
  }

  // An empty address column means that the image is refused. Most rows differ from an accepted
  // address in one respect, so a failing row points at its rule.
  void imageAddresses_data() {
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("address");
    QTest::newRow("http") << "src=\"http://img.example.com/a.jpg\""
                          << "";
    QTest::newRow("ip address") << "src=\"https://93.184.216.34/a.jpg\""
                                << "";
    QTest::newRow("ipv6") << "src=\"https://[2001:4860::1]/a.jpg\""
                          << "";
    QTest::newRow("local name") << "src=\"https://nas.local/a.jpg\""
                                << "";
    // With the final dot the name still refers to the same host, so it has to be refused like the
    // row above.
    QTest::newRow("local name, final dot") << "src=\"https://nas.local./a.jpg\""
                                           << "";
    QTest::newRow("test name") << "src=\"https://a.b.test/a.jpg\""
                               << "";
    QTest::newRow("undotted host") << "src=\"https://intranet/a.jpg\""
                                   << "";
    QTest::newRow("port 8443") << "src=\"https://img.example.com:8443/a.jpg\""
                               << "";
    // Naming the standard https port is allowed, and the address comes back as written, with the
    // port still in it.
    QTest::newRow("port 443") << "src=\"https://img.example.com:443/a.jpg\""
                              << "https://img.example.com:443/a.jpg";
    QTest::newRow("user info") << "src=\"https://u@img.example.com/a.jpg\""
                               << "";
    // The file name marks a loading placeholder, whatever its capitals.
    QTest::newRow("placeholder") << "src=\"https://img.example.com/img/Loading.gif\""
                                 << "";
    QTest::newRow("lazy first")
        << "src=\"https://img.example.com/b.jpg\" data-lazy-src=\"https://img.example.com/a.jpg\""
        << "https://img.example.com/a.jpg";
    // A placeholder does not end the search; the next candidate is tried and resolved against the
    // page's address.
    QTest::newRow("placeholder then real") << "data-src=\"/spacer.gif\" src=\"/real.jpg\""
                                           << "https://works.example.com/real.jpg";
    // The last srcset entry is taken and its descriptor 2x is cut off before the address is
    // resolved.
    QTest::newRow("srcset last entry") << "srcset=\"a.jpg 1x, /img/b.jpg 2x\""
                                       << "https://works.example.com/img/b.jpg";
    QTest::newRow("protocol-relative") << "src=\"//cdn.example.com/a.jpg\""
                                       << "https://cdn.example.com/a.jpg";
    // A candidate that is no valid address is passed over, and the page still parses.
    QTest::newRow("broken escape skipped") << "data-src=\"https://img.example.com/%zz.jpg\" src=\"/ok.jpg\""
                                           << "https://works.example.com/ok.jpg";
    QTest::newRow("only a broken escape") << "src=\"https://img.example.com/%zz.jpg\""
                                          << "";
  }
  void imageAddresses() {
    QFETCH(QString, attributes);
    QFETCH(QString, address);
    QCOMPARE(imageOf(attributes), address);
  }

  void brokenAddressDoesNotAbortThePage() {
    // The same broken address as in the rows above, now inside a page: the image gives no block,
    // and the paragraphs on both sides remain.
    const Json material =
        page(QStringLiteral("<p>a</p><img src=\"https://img.example.com/%zz.jpg\"><p>b</p>"));
    QCOMPARE(dumpBlocks(material), QStringLiteral("p:a | p:b"));
  }

  void descriptionRoot_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("result");  // the blocks, or the failure
    const QString part = QStringLiteral("<div class=\"work_parts_container\"><p>%1</p></div>");
    // The nested part 内 appears once, as content of the part around it, and is not collected again
    // by itself. The summary outside the parts is left out.
    QTest::newRow("store: three outer parts in order")
        << store
        << "<p>摘要</p>" + part.arg("一") + "<div class=\"work_parts_container\"><p>二</p>" + part.arg("内") +
               "</div>" + part.arg("三")
        << "p:一 | p:二 | p:内 | p:三";
    QTest::newRow("store: one part, selectors decide")
        << store << "<p>摘要</p><div class=\"work_parts_container\" itemprop=\"description\"><p>一</p></div>"
        << "p:一";
    // The words in the box decide: they turn the missing description into a message about the
    // region instead of the general one in the next row.
    QTest::newRow("store: region box")
        << store << "<div class=\"error_box_work\">この作品はお住まいの国・地域ではご購入いただけません</div>"
        << "422 来源网站限制了当前网络出口地区，请检查代理出口或粘贴原文；未读取到详细介绍";
    // On the store, the rest of the body never stands in for the description, so a lone summary is
    // a failure. Another site falls back to its body, as the row "other site: body" shows.
    QTest::newRow("store: nothing") << store << "<p>摘要</p>"
                                    << "422 未读取到DLsite详细介绍，请重试或粘贴原文；不会用网页摘要代替";
    QTest::newRow("other site: region box ignored without its words")
        << other << "<div class=\"error_box_work\">暂不可用</div><p>正文</p>"
        << "p:暂不可用 | p:正文";
    QTest::newRow("other site: body") << other << "<p>正文</p>"
                                      << "p:正文";
    // A candidate without content is passed over, and article is then chosen before main.
    QTest::newRow("blank part passed over")
        << other << "<div id=\"work_description\"> </div><article><p>文</p></article><main>m</main>"
        << "p:文";
    // An image alone counts as content, so the search stops here and the article's text is not
    // used.
    QTest::newRow("part with only an image")
        << other
        << "<div id=\"game_area_description\"><img "
           "src=\"https://img.example.com/a.jpg\"></div><article>文</article>"
        << "image:https://img.example.com/a.jpg";
    // The image is refused for its http address and the script is ignored, which leaves no block
    // at all.
    QTest::newRow("nothing readable")
        << other << "<img src=\"http://img.example.com/a.jpg\"> <script>x</script>"
        << "422 未读取到作品详细介绍，请粘贴原文";
  }
  void descriptionRoot() {
    QFETCH(QString, address);
    QFETCH(QString, body);
    QFETCH(QString, result);
    QString got;
    // A failing parse throws before got is assigned, so either got or failure carries the outcome
    // of the row.
    const QString failure = failureOf([&] { got = dumpBlocks(page(body, address)); });
    QCOMPARE(failure.isEmpty() ? got : failure, result);
  }

  void tooManyBlocks() {
    QString body;
    for (int i = 0; i < 2000; ++i) body += QStringLiteral("<p>段</p>");
    // Exactly 2000 blocks pass. One more makes the parse fail with 413 instead of returning a
    // shortened description.
    QCOMPARE(int(page(body)["blocks"].size()), 2000);
    QCOMPARE(failureOf([&] { page(body + QStringLiteral("<p>多一段</p>")); }),
             QStringLiteral("413 介绍过长，未截断；请分次导入"));
  }

  void workTypeCodes() {
    // The code is the path segment after work_type, so the trailing /x is ignored. The options
    // link and the link without a code add nothing, RPG is listed once although two links name it,
    // and links outside the box do not count.
    const Json material =
        page(QStringLiteral("<div id=\"category_type\"><a href=\"/fsr/=/work_type/RPG/x\">a</a><a "
                            "href=\"/fsr/=/options/REV\">b</a>"
                            "<a href=\"/fsr/=/work_type/SOU\">c</a><a href=\"/x/work_type/RPG\">d</a><a "
                            "href=\"work_type/\">e</a></div>"
                            "<a href=\"/fsr/=/work_type/MNG\">outside</a>"));
    QCOMPARE(material["work_type_codes"].dump(), std::string(R"(["RPG","SOU"])"));
  }

  void desktopAddresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("desktop");
    QTest::newRow("maniax") << "https://www.dlsite.com/maniax-touch/work/=/product_id/RJ1.html"
                            << "https://www.dlsite.com/maniax/work/=/product_id/RJ1.html";
    // The host works without www too, and the query survives the change.
    QTest::newRow("bare host, books") << "https://dlsite.com/books-touch/work/x?y=1"
                                      << "https://dlsite.com/books/work/x?y=1";
    QTest::newRow("other host") << "https://m.example.com/maniax-touch/work/x"
                                << "https://m.example.com/maniax-touch/work/x";
    QTest::newRow("not first segment") << "https://www.dlsite.com/a/maniax-touch/x"
                                       << "https://www.dlsite.com/a/maniax-touch/x";
    // Only certain section names are rewritten; a -touch ending by itself is not enough.
    QTest::newRow("unknown section") << "https://www.dlsite.com/girls-touch/x"
                                     << "https://www.dlsite.com/girls-touch/x";
  }
  void desktopAddresses() {
    QFETCH(QString, address);
    QFETCH(QString, desktop);
    QCOMPARE(desktopSourceUri(address), desktop);
  }

  void plainText() {
    // Paragraphs are split at blank lines, and a line of spaces, tabs or an ideographic space is
    // blank. The single break after 一 stays inside its paragraph, and the spaces around the texts
    // are kept.
    const Json blocks = sourceTextBlocks(QStringLiteral(" 一\n二\n \t\n\n 三 \n\u3000\n"));
    QCOMPARE(blocks.dump(), std::string(R"([{"kind":"p","text":" 一\n二"},{"kind":"p","text":" 三 "}])"));
    // Text blocks are joined with an empty line between them; the image adds neither text nor an
    // extra gap.
    QCOMPARE(sourceBlockText(
                 Json::array({Json{{"kind", "p"}, {"text", "a"}}, Json{{"kind", "image"}, {"url", "u"}},
                              Json{{"kind", "li"}, {"text", "b"}}})),
             QStringLiteral("a\n\nb"));
    // A blank address gives an empty result. Resolved as a relative reference, an empty one would
    // yield the page's own address.
    QCOMPARE(sourceMediaUrl(QStringLiteral(" \t"), other), QString());
  }
};

QTEST_GUILESS_MAIN(SourceDocumentTest)
#include "tst_source_document.moc"
