// The workbench's local tools on small bodies: labelled facts, the translation check, the two
// local commands, the share-text splitter, duplicate queries, the extra preflight notes, the
// habits, and the change handed back.
#include <QtTest>

#include "core/submission/workbench_change.h"
#include "core/submission/workbench_commands.h"
#include "core/submission/workbench_downloads.h"
#include "core/submission/workbench_habits.h"
#include "core/submission/workbench_sources.h"
#include "submission_helper.h"

using subtest::failureOf;

namespace {

// A source has no number of its own; its position in the array given to the tool becomes the
// source_id of the facts found in it.
Json source(const char* facts, const char* text = "") { return Json{{"facts", facts}, {"text", text}}; }

// Writes a fact as label=value@source so that order, label and origin are compared at once. The
// evidence is left out and has its own test.
QStringList factLines(const Json& items) {
  QStringList out;
  for (const Json& item : items)
    out << QString::fromStdString(item["label"].get<std::string>() + "=" + item["value"].get<std::string>() +
                                  "@" + std::to_string(item["source_id"].get<int>()));
  return out;
}

}  // namespace

class WorkbenchToolsTest : public QObject {
  Q_OBJECT

 private slots:
  void structuredFields_data() {
    QTest::addColumn<Json>("sources");
    QTest::addColumn<QStringList>("facts");
    // Both labels are reported under one name, 作者, and since the value is the same the second is
    // dropped.
    QTest::newRow("same author under two labels")
        << Json::array({source("作者：Alice\nAuthor: Alice\n社团: Moon")})
        << QStringList{"作者=Alice@0", "社团=Moon@0"};
    // Labels match without regard to case, and cv is reported as 声优. The second line has a plain
    // space after its label, which does not count as a separator.
    QTest::newRow("lower-case cv, no separator")
        << Json::array({source("cv: Rin\n声优 Sora")}) << QStringList{"声优=Rin@0"};
    // The first source names the circle in its text and not in its facts, so both fields are
    // searched. Its entry wins over the repeat in source 1, which still supplies the version. A
    // tab separates label and value where a plain space would not.
    QTest::newRow("circle in two sources keeps the first")
        << Json::array({source("", "Circle: Moon"), source("サークル名：Moon\nVersion\t1.2")})
        << QStringList{"社团=Moon@0", "版本=1.2@1"};
    // Nothing follows the colon on its own line, so the value is read from the line below.
    QTest::newRow("label alone takes the next line")
        << Json::array({source("发行日期：\n2024-05-01")}) << QStringList{"发行日期=2024-05-01@0"};
    QTest::newRow("nothing labelled") << Json::array({source("just prose")}) << QStringList{};
  }
  void structuredFields() {
    QFETCH(Json, sources);
    QFETCH(QStringList, facts);
    QCOMPARE(factLines(submission_workbench::structuredSourceFields(sources)), facts);
  }

  // The value is cut to 200 characters, and the evidence stops at the same place. The evidence
  // also starts with the line break before the label, so it is the matched stretch of text and not
  // just the line.
  void structuredFieldEvidenceAndLength() {
    const std::string longValue(300, 'x');
    const Json items = submission_workbench::structuredSourceFields(
        Json::array({source(("intro\nFormat: " + longValue).c_str())}));
    QCOMPARE(items.size(), 1u);
    QCOMPARE(items[0]["value"].get<std::string>(), std::string(200, 'x'));
    QCOMPARE(items[0]["evidence"].get<std::string>(), "\nFormat: " + std::string(200, 'x'));
  }

  void translationChecks_data() {
    QTest::addColumn<Json>("sources");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("notes");
    // Three blocks but two different addresses: the first picture is repeated so that a count of
    // blocks and a count of addresses give different results.
    const Json pictures =
        Json::array({Json{{"text", "图"},
                          {"blocks", Json::array({Json{{"kind", "image"}, {"url", "https://i/1.jpg"}},
                                                  Json{{"kind", "image"}, {"url", "https://i/2.jpg"}},
                                                  Json{{"kind", "image"}, {"url", "https://i/1.jpg"}}})}}});
    // Text of spaces counts as no source, and this note then stands alone because there is nothing
    // to compare the body with.
    QTest::newRow("no source text") << Json::array({Json{{"text", "  "}}}) << QStringLiteral("<p>译文</p>")
                                    << QStringList{QStringLiteral(
                                           "请提供原文资料后复核；仅凭译文无法判断是否漏译。")};
    // The source gives 1.2, 2024, 05 and 01. The body has the first two, so the note lists 05 and
    // 01 in source order, with their leading zeros kept.
    QTest::newRow("numbers missing")
        << Json::array({Json{{"text", "Version 1.2, released 2024-05-01"}}})
        << QStringLiteral("<p>版本 1.2，2024 年发布</p>")
        << QStringList{
               QStringLiteral("以下原文数字未在译文中找到，请逐项核对：05、01（中文数字表达可能误报）。")};
    // The body shows picture 2, so of the two addresses one is missing, not two of three blocks. A
    // picture is not text, so the body also counts as empty, and that note comes second.
    QTest::newRow("pictures missing and empty body")
        << pictures << QStringLiteral("<p><img src=\"https://i/2.jpg\"></p>")
        << QStringList{QStringLiteral("有 1 张来源介绍图片尚未出现在正文中。"),
                       QStringLiteral("译文正文为空。")};
    // A clean result is still reported by a note; the list is not empty when nothing is missing.
    QTest::newRow("all present") << Json::array({Json{{"text", "Track 3"}}})
                                 << QStringLiteral("<p>第 3 首</p>")
                                 << QStringList{QStringLiteral(
                                        "数字与介绍图片基础检查未发现缺失；语义准确性可继续交给 AI 复核。")};
  }
  void translationChecks() {
    QFETCH(Json, sources);
    QFETCH(QString, body);
    QFETCH(QStringList, notes);
    QCOMPARE(submission_workbench::translationChecks(sources, body), notes);
  }

  void localCommands_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("result");  // "-" for none, "!" + failure for a refusal
    // The picture gets a paragraph of its own directly before the card, with a line break on each
    // side. The text that shared its old paragraph stays in place.
    QTest::newRow("images before the download card")
        << QStringLiteral("<p>a<img src=\"https://i/1.jpg\"></p><p>b</p>[dlbox title=\"x\"][/dlbox]")
        << QStringLiteral("把介绍图片放到正文后")
        << QStringLiteral(
               "<p>a</p><p>b</p>\n<p><img src=\"https://i/1.jpg\"></p>\n[dlbox title=\"x\"][/dlbox]");
    // Without a card the pictures go to the end. The one inside the preformatted block is not
    // moved, and the paragraph that lost its picture stays behind empty.
    QTest::newRow("images at the end, code kept")
        << QStringLiteral("<p><img src=\"https://i/1.jpg\"></p><pre><img src=\"https://i/2.jpg\"></pre>")
        << QStringLiteral("配图移到最后")
        << QStringLiteral(
               "<p></p><pre><img src=\"https://i/2.jpg\"></pre>\n<p><img src=\"https://i/1.jpg\"></p>\n");
    // Proof pictures are not movable, and with no other picture the command is refused instead of
    // returning the body unchanged.
    QTest::newRow("only proof images")
        << QStringLiteral("<div data-lyrano-purchase-proof=\"1\"><img src=\"https://i/p.jpg\"></div>")
        << QStringLiteral("图片放到末尾") << QStringLiteral("!422 正文里没有可以移动的介绍图片");
    // A paragraph holding just a space or a line break is empty; one holding a picture is not,
    // even though it has no text.
    QTest::newRow("empty paragraphs")
        << QStringLiteral("<p> </p><p><br></p><p><img src=\"https://i/1.jpg\"></p><p>x</p>")
        << QStringLiteral("清理空段落") << QStringLiteral("<p><img src=\"https://i/1.jpg\"></p><p>x</p>");
    // The image move wins and the clean-up is not done as well: the result has two empty
    // paragraphs, the one that was there and the one the picture left.
    QTest::newRow("both words: an image move")
        << QStringLiteral("<p><img src=\"https://i/1.jpg\"></p><p></p>")
        << QStringLiteral("删除空段落，图片放到最后")
        << QStringLiteral("<p></p><p></p>\n<p><img src=\"https://i/1.jpg\"></p>\n");
    // An unrecognised request gives no value, which is different from a refusal and from an
    // unchanged body.
    QTest::newRow("anything else") << QStringLiteral("<p>x</p>") << QStringLiteral("修正错别字")
                                   << QStringLiteral("-");
  }
  void localCommands() {
    QFETCH(QString, body);
    QFETCH(QString, request);
    QFETCH(QString, result);
    // Refusal rows end here, because the call throws and there is no result to compare; the mark
    // is stripped before the failure text is checked.
    if (result.startsWith(u'!')) {
      QCOMPARE(failureOf([&] { submission_workbench::localSubmissionCommand(body, request); }),
               result.mid(1));
      return;
    }
    const std::optional<QString> out = submission_workbench::localSubmissionCommand(body, request);
    QCOMPARE(out.value_or(QStringLiteral("-")), result);
  }

  void splitDownloads_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("entries");  // name|url|code|password
    // Each link takes the code that follows it. The single password after both links belongs to
    // neither in particular and is given to both.
    QTest::newRow("two links, password shared and own")
        << QStringLiteral(
               "https://pan.baidu.com/s/1ab 提取码：abcd\nhttps://pan.quark.cn/s/2 提取码: "
               "wxyz\n解压密码：pw123")
        << QStringList{"百度网盘|https://pan.baidu.com/s/1ab|abcd|pw123",
                       "夸克网盘|https://pan.quark.cn/s/2|wxyz|pw123"};
    // A three-letter code is not accepted, so the first entry has none and does not borrow the
    // other link's. The second takes its code from the pwd parameter, which also stays in the
    // address.
    QTest::newRow("three-letter code, pwd in query")
        << QStringLiteral("https://www.alipan.com/s/a 提取码：abc。https://drive.google.com/x?pwd=qrst")
        << QStringList{"阿里云盘|https://www.alipan.com/s/a||",
                       "谷歌云盘|https://drive.google.com/x?pwd=qrst|qrst|"};
    // The closing bracket and full stop are trimmed before comparison, so the first two links are
    // one entry. A web link with user info before the host is dropped, while a magnet link is kept
    // under a fixed name.
    QTest::newRow("repeat, user info, trailing punctuation, magnet")
        << QStringLiteral(
               "https://mega.nz/f/1).\nhttps://mega.nz/f/1\nhttps://u@evil.example/x magnet:?xt=urn:btih:abc")
        << QStringList{"MEGA|https://mega.nz/f/1||", "磁力链接|magnet:?xt=urn:btih:abc||"};
    // The password before the first link differs from the one after it, so neither is shared. The
    // first link takes b2, which follows it, and the second has none. A host without a known name
    // is shown as it is.
    QTest::newRow("two different passwords are not shared")
        << QStringLiteral("password=a1 https://files.example.com/1 解压码 b2\nhttps://files.example.com/2")
        << QStringList{"files.example.com|https://files.example.com/1||b2",
                       "files.example.com|https://files.example.com/2||"};
    QTest::newRow("no link") << QStringLiteral("提取码 abcd") << QStringList{};
  }
  void splitDownloads() {
    QFETCH(QString, text);
    QFETCH(QStringList, entries);
    QStringList got;
    for (const DownloadMaterial& m : submission_workbench::splitDownloadMaterial(text))
      got << QStringList{m.name, m.url, m.code, m.password}.join(u'|');
    QCOMPARE(got, entries);
  }

  void downloadCards() {
    QCOMPARE(failureOf([] { submission_workbench::downloadCards("<p>x</p>", "T", "no links here"); }),
             QStringLiteral("400 没有识别到有效下载地址"));
    // A blank title falls back to the default one, and the empty paragraph at the end of the body
    // is removed before the card is added on a new line.
    const auto cards =
        submission_workbench::downloadCards(QStringLiteral("<p>x</p><p> </p>"), QStringLiteral(" "),
                                            QStringLiteral("https://pan.baidu.com/s/1 提取码：abcd"));
    QCOMPARE(cards.html,
             QStringLiteral("<p>x</p>\n[dlbox title=\"资源下载\" time=\"\" info=\"提取：abcd\" from=\"\" "
                            "link1=\"百度网盘|https://pan.baidu.com/s/1\"][/dlbox]"));
    // There is one note per download and then a closing note. The missing password is spelled out
    // here, whereas the card's info leaves it out.
    QCOMPARE(
        cards.notes,
        (QStringList{QStringLiteral("百度网盘\nhttps://pan.baidu.com/s/1\n提取码：abcd\n解压密码：未识别"),
                     QStringLiteral("以上信息只在本机拆分，不会调用 AI。请核对每个链接对应的密码。")}));
  }

  void duplicateQueries_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QStringList>("queries");
    // The id comes first, then the name with its bracketed parts removed; the circle in brackets
    // is not a query.
    QTest::newRow("circle, name, id") << QStringLiteral("[Moon Circle] 星之歌 [RJ01699082]") << QStringList{}
                                      << QStringList{"RJ01699082", "星之歌"};
    // The id is put in upper case. Nothing remains outside the brackets, so no name query is
    // added.
    QTest::newRow("only brackets") << QStringLiteral("[rj123456][Circle]") << QStringList{}
                                   << QStringList{"RJ123456"};
    // The second string yields two ids. With the title's own id that makes four, the limit, so the
    // word Name is no longer used as a query.
    QTest::newRow("ids of sources first, at most four")
        << QStringLiteral("Name RJ000001")
        << QStringList{"https://www.dlsite.com/maniax/work/=/product_id/RJ000002.html",
                       "https://www.dlsite.com/x/RJ000003 RJ000004"}
        << QStringList{"RJ000002", "RJ000003", "RJ000004", "RJ000001"};
  }
  void duplicateQueries() {
    QFETCH(QString, title);
    QFETCH(QStringList, urls);
    QFETCH(QStringList, queries);
    QCOMPARE(submission_workbench::duplicateQueries(title, urls), queries);
  }

  void extraPreflight() {
    // Two links have no address but the note appears once, so equal notes are not repeated. The
    // picture is faulted because its address is relative; the link with a full https address
    // passes.
    QCOMPARE(
        submission_workbench::extraPreflight(
            QStringLiteral("Work"),
            QStringLiteral("<p>TODO</p><a>x</a><img src=\"/uploads/a.jpg\"><a "
                           "href=\"https://ok.example/\">y</a><a>z</a>"),
            QString(), {QStringLiteral("https://www.dlsite.com/maniax/work/=/product_id/RJ01000001.html")}),
        (QStringList{QStringLiteral("尚未设置封面。"), QStringLiteral("正文可能仍有占位文字，请核对。"),
                     QStringLiteral("标题缺少来源作品编号 [RJ01000001]。"),
                     QStringLiteral("链接地址无效：空地址"),
                     QStringLiteral("图片地址无效：/uploads/a.jpg")}));
    // The id is matched without regard to case, so the lower-case form in the title satisfies the
    // upper-case one in the source address.
    QCOMPARE(submission_workbench::extraPreflight(
                 QStringLiteral("Work [rj01000001]"), QStringLiteral("<p>ok</p>"),
                 QStringLiteral("https://c/1.jpg"), {QStringLiteral("https://www.dlsite.com/RJ01000001")}),
             QStringList{});
  }

  void habits_data() {
    QTest::addColumn<Json>("habits");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("result");
    // The unclosed upper-case tag shows that the body is returned as it came, without passing
    // through the parser.
    QTest::newRow("empty map: unchanged")
        << Json::object() << QStringLiteral("<P>x") << QStringLiteral("<P>x");
    // The values that were not given fall back to 1.8 and 16px. The new style is joined to the old
    // with a semicolon, so an element without a style starts with one.
    QTest::newRow("font 30 clamped")
        << Json{{"font", 30}} << QStringLiteral("<p>x</p>")
        << QStringLiteral("<p style=\";font-size:24px;line-height:1.8;margin-bottom:16px\">x</p>");
    // Only the old size is taken out, which leaves the colour and its semicolon; joining adds
    // another, hence the doubled one. The line height is written with one decimal, and compact
    // halves the margin from 16 to 8.
    QTest::newRow("colour kept, old size dropped")
        << Json{{"font", 15}, {"lineHeight", 2.0}, {"compact", true}}
        << QStringLiteral("<p style=\"color:red;font-size:12px\">x</p>")
        << QStringLiteral("<p style=\"color:red;;font-size:15px;line-height:2.0;margin-bottom:8px\">x</p>");
    // A paragraph with just a picture gets no style and neither does the paragraph in the proof
    // block. The line height 9 is lowered to 2.4.
    QTest::newRow("pictures and proof left alone")
        << Json{{"font", 16}, {"lineHeight", 9}}
        << QStringLiteral(
               "<p><img src=\"a\"></p><div data-lyrano-purchase-proof=\"1\"><p>p</p></div><li>i</li>")
        << QStringLiteral(
               "<p><img src=\"a\"></p><div data-lyrano-purchase-proof=\"1\"><p>p</p></div>"
               "<li style=\";font-size:16px;line-height:2.4;margin-bottom:16px\">i</li>");
  }
  void habits() {
    QFETCH(Json, habits);
    QFETCH(QString, body);
    QFETCH(QString, result);
    QCOMPARE(submission_workbench::applySubmissionHabits(body, habits), result);
  }

  void storedHabits() {
    const SubmissionHabits none = SubmissionHabits::fromJson(Json::object());
    QCOMPARE(none.font, 17);
    QCOMPARE(none.lineHeight, 1.8);
    QVERIFY(!none.compact);
    // A number out of range is moved to the nearest limit, so 2 becomes 13. A value of the wrong
    // type gives the default instead, and the string true does not switch compact on.
    const SubmissionHabits odd =
        SubmissionHabits::fromJson(Json{{"font", 2}, {"lineHeight", "x"}, {"compact", "true"}});
    QCOMPARE(odd.font, 13);
    QCOMPARE(odd.lineHeight, 1.8);
    QVERIFY(!odd.compact);
    // Compared as text, so the order of the keys matters too. The enabled key is written although
    // it is not among the three values given.
    QCOMPARE(QString::fromStdString(SubmissionHabits{20, 1.4, true}.toJson().dump()),
             QStringLiteral(R"({"font":20,"lineHeight":1.4,"compact":true,"enabled":true})"));
  }

  void change() {
    const Json facts =
        Json::array({Json{{"label", "作者"}, {"value", "A&B"}}, Json{{"label", "x"}, {"value", "y"}},
                     Json{{"label", "发行日期"}, {"value", "2024"}}});
    // The last argument holds positions in facts: 0 and 2 are chosen, and the entry between them
    // must show up neither in the list nor in the metadata.
    const WorkbenchChange change = submission_workbench::workbenchChange(
        QStringLiteral("<p>old</p>"), QStringLiteral("<p>new</p>"), facts, {0, 2});
    QCOMPARE(change.organizedHtml, QStringLiteral("<p>new</p>\n<h3>作品资料</h3><ul><li>作者：A&amp;B</li>"
                                                  "<li>发行日期：2024</li></ul>"));
    QCOMPARE(change.metadata.size(), 2u);
    // An empty new body means no change of text, so the old one is kept; with no fact chosen the
    // section and its heading are left out.
    QCOMPARE(submission_workbench::workbenchChange(QStringLiteral("<p>old</p>"), QString(), facts, {})
                 .organizedHtml,
             QStringLiteral("<p>old</p>"));

    // Exactly one million characters still fit, so the limit is inclusive.
    const QString full(1000000, u'a');
    QCOMPARE(submission_workbench::workbenchChange(QString(), full, Json::array(), {}).organizedHtml.size(),
             1000000);
    // The body leaves room for 40 characters. The section for fact 0 takes 42 with its line break,
    // making 1,000,002. The ampersand counts in its escaped form, five characters; unescaped, the
    // section would need 38 and fit.
    QCOMPARE(
        failureOf([&] { submission_workbench::workbenchChange(QString(), full.left(999960), facts, {0}); }),
        QStringLiteral("413 修改后超出编辑器容量，原稿已保留"));
  }
};

QTEST_GUILESS_MAIN(WorkbenchToolsTest)
#include "tst_workbench_tools.moc"
