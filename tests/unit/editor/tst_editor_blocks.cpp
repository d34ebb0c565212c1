// The block builders and extra-block rules: what they write, what they escape and what they
// refuse.
#include <QtTest>

#include "base/failure.h"
#include "core/editor/editor_extra_rules.h"
#include "core/editor/editor_templates.h"

using namespace editor_extra_rules;
using editor_templates::DownloadCard;

namespace {

// Returns the message of the FormatError that the step throws, or an empty string when the step
// finishes. A rule that stops refusing therefore shows up as an empty string against the expected
// message. Exceptions of other types pass through to the test.
QString refusal(const std::function<void()>& step) {
  try {
    step();
  } catch (const FormatError& error) {
    return error.message();
  }
  return {};
}

DownloadCard card(QString title, QList<editor_templates::DownloadLink> links) {
  DownloadCard c;
  c.title = std::move(title);
  c.links = std::move(links);
  return c;
}

// Builds form input that passes the rules, so that a test changes just the field it is about. The
// untrimmed title, the blank image addresses and the empty date strings are deliberate input for
// the trimming and null handling checked in pollPayloads.
Json poll(Json overrides) {
  Json raw = {{"title", " 主题 "},
              {"options", Json::array({Json{{"id", 7}, {"text", " a "}, {"image", ""}},
                                       Json{{"text", "b"}, {"image", ""}}})},
              {"image_mode", false},
              {"multi_select", false},
              {"max_select", ""},
              {"start_at", ""},
              {"end_at", ""}};
  // Each override replaces the whole value under its key: an options override discards both
  // default options instead of merging with them. A key missing from the defaults, such as id, is
  // added.
  for (auto& [key, value] : overrides.items()) raw[key] = value;
  return raw;
}

}  // namespace

// The expected strings are compared character for character, so attribute order, spacing and
// escaping are part of what is pinned here. Refusals are compared by their full message through
// refusal.
class TestEditorBlocks : public QObject {
  Q_OBJECT

 private slots:
  void downloadCards() {
    // The square brackets in the title are expected back as full-width ones, because the card is
    // itself written in bracket syntax and a plain closing bracket would end the tag early.
    DownloadCard c =
        card(" [标题] ", {{"网盘", "https://pan.example/s/1"}, {"磁力", "magnet:?xt=urn:btih:abc"}});
    c.code = "ab12";
    c.password = " pw ";
    c.time = "2024";
    c.source = "自购";
    QCOMPARE(editor_templates::downloadTemplate(c),
             "[dlbox title=\"【标题】\" time=\"2024\" info=\"提取：ab12 / 密码：pw\" from=\"自购\" "
             "link1=\"网盘|https://pan.example/s/1\" link2=\"磁力|magnet:?xt=urn:btih:abc\"][/dlbox]");

    // Re-editing keeps other attributes after the links and drops old link attributes.
    DownloadCard edited = card("t", {{"", "aliyunpan://x"}});
    // With no code or password set, the info attribute takes this existing text, and its quote
    // must be escaped to stay inside the attribute.
    edited.existingInfo = "说\"明";
    // Of these three, only size survives: title is already written from the card's own field, and
    // link3 would bring back a link that is no longer in the list.
    edited.extraAttributes = {{"title", "old"}, {"size", "1 GB"}, {"link3", "x|https://y"}};
    const QString written = editor_templates::downloadTemplate(edited);
    QCOMPARE(written,
             "[dlbox title=\"t\" time=\"\" info=\"说&quot;明\" from=\"\" link1=\"|aliyunpan://x\" size=\"1 "
             "GB\"][/dlbox]");
    // Reading the written card back must undo the escaping. Index 2 is info, which follows title
    // and time.
    const auto read = editor_templates::cardAttributes(written);
    QCOMPARE(read[2].second, "说\"明");

    QCOMPARE(refusal([] {
               editor_templates::downloadTemplate(card(" ", {{"a", "https://x"}}));
             }),
             "请填写下载链接标题");
    QCOMPARE(refusal([] { editor_templates::downloadTemplate(card("t", {})); }), "请填写下载链接");
    // A link with a name but a blank address counts as no link, so the message is the one for an
    // empty list.
    QCOMPARE(refusal([] { editor_templates::downloadTemplate(card("t", {{"a", " "}})); }), "请填写下载链接");
    QCOMPARE(refusal([] {
               editor_templates::downloadTemplate(card("t", {{"a", "ftp://x"}}));
             }),
             "请输入有效下载地址");
    QCOMPARE(refusal([] {
               // The bar separates name from address inside a link attribute, so a name containing
               // one could not be split back correctly.
               editor_templates::downloadTemplate(card("t", {{"a|b", "https://x"}}));
             }),
             "链接名称与地址不能包含竖线");
    QCOMPARE(refusal([] { editor_templates::shortcodeAttribute("a\nb"); }), "字段不能包含换行");
    // An ampersand is escaped even when it already starts a reference; otherwise the literal text
    // &amp; would read back as a bare ampersand.
    QCOMPARE(editor_templates::shortcodeAttribute("&amp;\""), "&amp;amp;&quot;");
  }

  void externalAndRapidLinks() {
    QCOMPARE(editor_templates::externalTemplate(" https://v.example/1 "),
             "[iframe]https://v.example/1[/iframe]");
    // The refused inputs cover a wrong scheme, square brackets that would clash with the
    // surrounding shortcode, a script address and an address with a user name.
    for (const char* bad : {"magnet:?xt=1", "https://x/[1]", "javascript:alert(1)", "https://u@x/"})
      QCOMPARE(refusal([&] { editor_templates::externalTemplate(bad); }), "请输入有效的 HTTP/HTTPS 外部链接");
    // The link text is encoded as Base64 of its UTF-8 bytes: 61 0A 62 gives YQpi, so the inner
    // line feed is kept. The flag selects which address prefix is used.
    QCOMPARE(editor_templates::rapidDownloadLink("a\nb", false), "https://pan.baidu.com/#bdlink=YQpi");
    QCOMPARE(editor_templates::rapidDownloadLink("码", true),
             "https://www.aliyundrive.com/drive/#alink=56CB");
    QCOMPARE(refusal([] { editor_templates::rapidDownloadLink("  ", true); }), "请输入秒传链接");
    // The web address is found in the middle of the text and in capitals, so the check is neither
    // anchored to the start nor case-sensitive.
    QCOMPARE(refusal([] { editor_templates::rapidDownloadLink("x HTTPS://y", true); }),
             "普通分享链接请直接填写到下载地址，不需要秒传转换");
  }

  void wrappersAndShortcodes() {
    QCOMPARE(extraEscape("&<>\"'/"), "&amp;&lt;&gt;&quot;&#39;/");
    // The inline, line-height and font wrappers take content that is already HTML and leave it
    // unescaped, unlike extraCollapse below, which escapes its plain text.
    QCOMPARE(extraInline("text-rainbow", "<b>x</b>"), "<span class=\"text-rainbow\"><b>x</b></span>");
    QCOMPARE(refusal([] { extraInline("other", "x"); }), "样式无效");
    QCOMPARE(extraLineHeight("1.5", "x"), "<div style=\"line-height: 1.5;\">x</div>");
    QCOMPARE(refusal([] { extraLineHeight("1.4", "x"); }), "行高无效");
    QCOMPARE(extraFont(0, "x"), "x");
    // The font name's quotes are written as references because the style attribute is itself
    // delimited by double quotes.
    QCOMPARE(extraFont(3, "x"),
             "<span style=\"font-family: &quot;Microsoft YaHei&quot;, sans-serif;\">x</span>");
    QCOMPARE(refusal([] { extraFont(12, "x"); }), "字体无效");
    // The title gets full-width brackets as well as HTML escaping, and the CRLF in the content
    // becomes a single line break, not two.
    QCOMPARE(
        extraCollapse("[a]<", "1\r\n<2>", true),
        "<p>[collapse title=\"【a】&lt;\" show=\"true\"]</p>\n<p>1<br>&lt;2&gt;</p>\n<p>[/collapse]</p>");
    QCOMPARE(refusal([] { extraCollapse(" ", "x", false); }), "请填写标题和内容");
    QCOMPARE(extraReference("lottery", 12), "[lottery id=\"12\"][/lottery]");
    QCOMPARE(refusal([] { extraReference("poll", 0); }), "引用编号无效");
    QCOMPARE(refusal([] { extraReference("vote", 3); }), "引用编号无效");
    const QString name = extraRandomName();
    // 8 characters for the bracketed prefix, 2 for EX and 9 digits make 19.
    QCOMPARE(name.size(), 19);
    QVERIFY(QRegularExpression("^\\[Vormel\\]EX\\d{9}$").match(name).hasMatch());
  }

  void rolesAndAddresses() {
    // A role may be a plain string or an object with a name. The same word under permissions
    // grants nothing, and a null user is refused without throwing.
    QVERIFY(extraLotteryAllowed(Json{{"roles", {"editor"}}}));
    QVERIFY(extraLotteryAllowed(Json{{"roles", {Json{{"name", "administrator"}}}}}));
    QVERIFY(!extraLotteryAllowed(Json{{"permissions", {"editor"}}}));
    QVERIFY(!extraLotteryAllowed(Json()));
    QCOMPARE(extraWeb(" https://x.example/a "), "https://x.example/a");
    // The second argument makes the address optional: an empty string then comes back empty, while
    // the loop below expects it to be refused by default.
    QCOMPARE(extraWeb("", true), "");
    for (const char* bad : {"", "ftp://x", "https://", "https://u:p@x/", "https://x/\"", "/relative"})
      QCOMPARE(refusal([&] { extraWeb(bad); }), "请输入完整 http/https 地址");
  }

  void dimensionsAndStyles() {
    QCOMPARE(extraTableDimension(" 600 "), "600px");
    QCOMPARE(extraTableDimension("80%"), "80%");
    QCOMPARE(extraTableDimension("9999px"), "9999px");
    // A bare or px value runs from 1 to 9999, with the unit in lower case. 101% has an acceptable
    // form, so it gets its own message below.
    for (const char* bad : {"0", "10000", "600PX", "12em"})
      QCOMPARE(refusal([&] { extraTableDimension(bad); }), "表格宽高为像素或百分比，例如 600 或 100%");
    QCOMPARE(refusal([] { extraTableDimension("101%"); }), "百分比不能大于 100");
    QCOMPARE(extraStyleValue("color: red; WIDTH : 5px ;", "width"), "5px");
    // The property name must match as a whole: a search for width inside max-width would return
    // the wrong value.
    QCOMPARE(extraStyleValue("max-width: 5px", "width"), "");
    // Rebuilding the style also drops the empty declaration and the piece without a colon.
    QCOMPARE(extraWithoutStyle(" color: red; width: 1px;;bad ", {"width"}), "color: red");
  }

  void tables() {
    // 6 columns by 30 rows is exactly the limit of 180 cells, as are 10 by 18 and 12 by 15 below.
    // One text is enough for the whole grid; the list need not fill it.
    const QString grid = extraTable("", "center", "solid", {"a"}, 6, "", 30, "100%");
    QVERIFY(
        grid.startsWith("<table style=\"border-collapse:collapse;text-align:center;border:1px solid #888;"
                        "width:100%;margin-left:auto;margin-right:auto;\">"));
    QCOMPARE(grid.count("<tr>"), 30);
    QVERIFY(!extraTable("", "left", "none", {}, 10, "", 18, "").isEmpty());
    QVERIFY(!extraTable("", "left", "none", {}, 12, "", 15, "").isEmpty());
    const QString limits = "表格为 1～30 行、1～12 列，总计最多 180 格";
    QCOMPARE(refusal([] { extraTable("", "left", "none", {}, 1, "", 31, ""); }), limits);
    QCOMPARE(refusal([] { extraTable("", "left", "none", {}, 13, "", 1, ""); }), limits);
    // 10 columns by 19 rows keeps within both single limits but makes 190 cells, so only the total
    // can refuse it.
    QCOMPARE(refusal([] { extraTable("", "left", "none", {}, 10, "", 19, ""); }), limits);
    QCOMPARE(refusal([] { extraTable("", "middle", "none", {}, 1, "", 1, ""); }), "表格样式无效");
    QCOMPARE(refusal([] {
               extraTable("<table><tr><td><table></table></td></tr></table>", "left", "none", {}, 1, "", 1,
                          "");
             }),
             "嵌套表格请在源码模式编辑");
    QCOMPARE(refusal([] {
               extraTable("<table><tr><td colspan=2>x</td></tr></table>", "left", "none", {}, 1, "", 1, "");
             }),
             "此表格包含合并单元格，请在源码模式编辑以保留结构");

    // 3 by 3 rebuilt as 2 by 4: the third row goes, each row gains a cell, an unchanged cell
    // keeps its markup; the old style keeps its colour and loses its layout.
    const QString old =
        "<table width=\"50\" class=\"fr-dotted-borders\" style=\"color:red;width:9px;margin-left:auto\">"
        "<tbody><tr><td><a href=\"u\">a</a></td><td>b</td><td>c</td></tr>"
        "<tr><td>d</td><td>e</td><td>f</td></tr><tr><td>g</td><td>h</td><td>i</td></tr></tbody></table>";
    // The texts are read row by row at the new width of 4: a, x, c and an empty cell, then d, e, f
    // and y. The old width attribute goes too, since the new width is written in the style.
    const QString rebuilt =
        extraTable(old, "left", "dashed", {"a", "x", "c", "", "d", "e", "f", "y"}, 4, "", 2, "600");
    QCOMPARE(rebuilt,
             "<table class=\"fr-dashed-borders\" style=\"color:red;border-collapse:collapse;text-align:left;"
             "border:1px dashed #888;width:600px;\"><tbody><tr><td><a "
             "href=\"u\">a</a></td><td>x</td><td>c</td><td></td></tr>"
             "<tr><td>d</td><td>e</td><td>f</td><td>y</td></tr></tbody></table>");
  }

  void images() {
    const QString lazy =
        "<img src=\"https://a/1.png\" data-src=\"https://a/l.png\" width=\"10\" "
        "style=\"height:5%;border:0\">";
    // The address is unchanged, so data-src stays. A percentage width goes into the style, and the
    // old width attribute and the height in the style are removed so that they cannot compete with
    // it.
    const QString same = extraUpdateImage(lazy, "说明", true, "", "", "https://a/1.png", "50%");
    QCOMPARE(same,
             "<img src=\"https://a/1.png\" data-src=\"https://a/l.png\" style=\"border:0;width:50%;\" "
             "alt=\"说明\" "
             "class=\"blur-img\">");
    // A new address drops data-src, which would still point to the old picture. Pixel sizes are
    // written as attributes without the unit, so 600px becomes 600.
    const QString moved = extraUpdateImage(lazy, "", false, "30", "https://l/", "https://a/2.png", "600px");
    QCOMPARE(moved,
             "<a href=\"https://l/\"><img src=\"https://a/2.png\" width=\"600\" style=\"border:0\" alt=\"\" "
             "height=\"30\"></a>");
    // An empty link address removes the anchor already around the image.
    QCOMPARE(extraUpdateImage("<a href=\"https://l/\"><img src=\"https://a/1\"></a>", "", false, "", "",
                              "https://a/1", ""),
             "<img src=\"https://a/1\" alt=\"\">");
    QCOMPARE(refusal([] { extraUpdateImage("<p>x</p>", "", false, "", "", "https://a", ""); }), "未找到图片");
    QCOMPARE(refusal([&] { extraUpdateImage(lazy, "", false, "", "javascript:x", "https://a/1.png", ""); }),
             "请输入完整 http/https 地址");
    QCOMPARE(extraToggleImageBlur("<img src=\"x\">", true), "<img src=\"x\" class=\"blur-img\">");
    QCOMPARE(extraToggleImageBlur("<img class=\"blur-img\" src=\"x\">", false), "<img src=\"x\">");
    QCOMPARE(refusal([] { extraToggleImageBlur("x", true); }), "未找到图片");
  }

  void polls_data() {
    QTest::addColumn<QByteArray>("overrides");
    QTest::addColumn<QString>("message");
    QTest::newRow("blank title") << QByteArray(R"({"title":"  "})") << "投票主题需为 1～1000 个字符";
    // The 3 is not an option object and does not count, which leaves one option.
    QTest::newRow("one option") << QByteArray(R"({"options":[{"text":"a"}, 3]})") << "至少填写两个选项";
    QTest::newRow("repeat after trimming")
        << QByteArray(R"({"options":[{"text":"a"},{"text":" a "}]})") << "选项需为 1～255 个字符且不能重复";
    // The default options have blank images, so turning on image mode alone is enough to be
    // refused.
    QTest::newRow("image mode needs images")
        << QByteArray(R"({"image_mode":true})") << "请输入完整 http/https 地址";
    // The defaults hold two options, so the accepted limits are just 0 and 2; 1 and 5 fall on
    // either side.
    QTest::newRow("multiple of one") << QByteArray(R"({"multi_select":true,"max_select":"1"})")
                                     << "多选上限为 0（不限）或 2～选项数量";
    QTest::newRow("multiple over the options")
        << QByteArray(R"({"multi_select":true,"max_select":5})") << "多选上限为 0（不限）或 2～选项数量";
    QTest::newRow("multiple without a number")
        << QByteArray(R"({"multi_select":true,"max_select":"x"})") << "多选上限为 0（不限）或 2～选项数量";
    // This date has the right form but no such day exists, so it gets a different message from the
    // one-digit month below.
    QTest::newRow("30 February") << QByteArray(R"({"start_at":"2025-02-30 10:00:00"})") << "日期时间无效";
    QTest::newRow("hour 24") << QByteArray(R"({"start_at":"2025-02-03 24:00:00"})") << "日期时间无效";
    QTest::newRow("one-digit month") << QByteArray(R"({"end_at":"2025-2-03 10:00:00"})")
                                     << "时间格式：yyyy-MM-dd HH:mm:ss";
    QTest::newRow("end equal to start")
        << QByteArray(R"({"start_at":"2025-02-03 10:00:00","end_at":"2025-02-03 10:00:00"})")
        << "截止时间必须晚于开始时间";
  }
  void polls() {
    QFETCH(QByteArray, overrides);
    QFETCH(QString, message);
    QCOMPARE(refusal([&] { extraPollPayload(poll(Json::parse(overrides.toStdString()))); }), message);
  }

  void pollPayloads() {
    // The id arrives as text and leaves as a number, the limit 7 becomes 0 because multiple choice
    // is off, and the blank end time becomes null. The dump also pins the key order: id comes
    // first although poll adds it last.
    const Json single =
        extraPollPayload(poll(Json{{"id", "12"}, {"max_select", "7"}, {"start_at", "2025-02-03 10:00:00"}}));
    QCOMPARE(
        QString::fromStdString(single.dump()),
        R"({"id":12,"title":"主题","options":[{"id":7,"text":"a","image":""},{"text":"b","image":""}],)"
        R"("image_mode":false,"multi_select":false,"max_select":0,"start_at":"2025-02-03 10:00:00","end_at":null})");
    QCOMPARE(extraPollPayload(poll(Json{{"multi_select", true}, {"max_select", 2}}))["max_select"], 2);
    QCOMPARE(extraPollPayload(poll(Json{{"multi_select", true}, {"max_select", "0"}}))["max_select"], 0);
    // An id of 0 is left out of the payload instead of being sent.
    QVERIFY(!extraPollPayload(poll(Json{{"id", 0}})).contains("id"));
  }
};

QTEST_GUILESS_MAIN(TestEditorBlocks)
#include "tst_editor_blocks.moc"
