// A task assembled into the post: title, body to exact HTML, introduction, the editor's draft
// record, secrets kept out of what goes to AI, and the submission memory.
#include <QtTest>

#include "core/config/deployment.h"
#include "core/templates/post_assembly.h"
#include "core/templates/template_neighbours.h"
#include "templates_helper.h"

using namespace dynamic_templates;
using tpl::j;

namespace {

// A purchased game task with every section filled.
Json fullTask(const char* sections = "['metadata','description','proof','download','source']") {
  // The values are chosen to catch mistakes: spaces around the title, markup and a blank line in
  // the description, a script address among the sources, and a code that also occurs inside the
  // download address.
  Json task = tpl::gameTask();
  task["template"]["sections"] = j(sections);
  task["fields"] =
      j("{'purchased':true,'title':' 夜の森 ','description':'第一段 <b>\\n \\n第二段',"
        "'proof':'https://img.example.com/proof.png','cover':'https://img.example.com/c.jpg','tags':'a,b',"
        "'code':'k3y9',"
        "'source_urls':['https://www.dlsite.com/maniax/work/=/product_id/"
        "RJ01234567.html','javascript:alert(1)'],"
        "'downloads':[{'url':'https://pan.baidu.com/s/"
        "1k3y9zz','name':'百度网盘','code':'','password':'pw42'}]}");
  // One source is enough to make the metadata stub answer. Its block list is empty, so the
  // description has to come from the field.
  task["sources"] = j("[{'url':'https://www.dlsite.com/x','facts':'f','blocks':[]}]");
  return task;
}

// The blank line splits the text into two paragraphs, and the angle brackets are escaped instead
// of becoming a tag.
const QString description = QStringLiteral("<h3>作品介绍</h3>\n<p>第一段 &lt;b&gt;</p>\n<p>第二段</p>");
// Slashes in the picture address are written as entities, so a comparison with the plain address
// would fail.
const QString proof = QStringLiteral(
    "<section data-lyrano-purchase-proof=\"true\"><h3>自购证明</h3><p><img "
    "src=\"https:&#47;&#47;img.example.com&#47;proof.png\" "
    "alt=\"自购证明\"></p></section>");
// The info joins the task's code with the password of the download entry. Name and address share
// one attribute, separated by a vertical bar, and the address is not escaped here.
const QString card = QStringLiteral(
    "[dlbox title=\"资源下载\" time=\"\" info=\"提取：k3y9 / 密码：pw42\" from=\"自购\" "
    "link1=\"百度网盘|https://pan.baidu.com/s/1k3y9zz\"][/dlbox]");
// The task has two source addresses, but only the https one is listed; the script address is
// dropped.
const QString sources = QStringLiteral(
    "<h3>资料来源</h3><ul><li><a "
    "href=\"https:&#47;&#47;www.dlsite.com&#47;maniax&#47;work&#47;=&#47;product_id&#47;RJ01234567.html\">"
    "https:&#47;&#47;www.dlsite.com&#47;maniax&#47;work&#47;=&#47;product_id&#47;RJ01234567.html</a></li></"
    "ul>");
// Only the label and the value of a metadata row are shown, with the ampersand escaped. Its source
// number and evidence stay out.
const QString metadata = QStringLiteral("<h3>作品资料</h3><ul><li>社团：森 &amp; 月</li></ul>");

}  // namespace

class PostAssemblyTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs once before the tests and replaces the metadata lookup for all of them. Tasks without
  // sources get no rows and so no metadata section.
  void initTestCase() {
    Neighbours n;
    n.structuredSourceFields = [](const Json& sources) {
      return sources.empty() ? Json::array()
                             : j("[{'label':'社团','value':'森 & 月','source_id':0,'evidence':'x'}]");
    };
    setNeighbours(n);
  }

  void bodyInTemplateOrder_data() {
    QTest::addColumn<QString>("sections");
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("default") << "['metadata','description','proof','download','source']"
                             << QStringList{metadata, description, proof, card, sources};
    // The template lists the download first, yet the proof has to come before it, so the expected
    // order is metadata, proof, card.
    QTest::newRow("proof moves before download")
        << "['download','metadata','proof']" << QStringList{metadata, proof, card};
    // Sections the template does not name are left out, even though the task has data for them.
    QTest::newRow("no proof section") << "['description','download']" << QStringList{description, card};
  }
  void bodyInTemplateOrder() {
    QFETCH(QString, sections);
    QFETCH(QStringList, parts);
    // The sections are joined by a single line break with none at either end, so the whole body is
    // compared exactly.
    QCOMPARE(dynamicBody(fullTask(sections.toUtf8().constData())), parts.join(u'\n'));
  }

  // The proof is shown when it is an https picture or one of the site's own uploads (a loopback
  // site may serve plain http); any other address leaves the section out.
  void proofNeedsAnOpenablePicture_data() {
    QTest::addColumn<QString>("proof");
    QTest::addColumn<bool>("shown");
    QTest::newRow("https") << "https://img.example.com/proof.png" << true;
    QTest::newRow("site upload") << "http://127.0.0.1:8080/storage/proof.png" << true;
    QTest::newRow("http elsewhere") << "http://img.example.com/proof.png" << false;
    // The port is part of the origin, so the same host on another port is not the site itself.
    QTest::newRow("site host, other port") << "http://127.0.0.1:9090/proof.png" << false;
    QTest::newRow("magnet") << "magnet:?xt=urn:btih:abc" << false;
    QTest::newRow("user info") << "https://u:p@img.example.com/proof.png" << false;
  }
  void proofNeedsAnOpenablePicture() {
    QFETCH(QString, proof);
    QFETCH(bool, shown);
    // Kept so that the origin set for this row does not leak into later rows and tests.
    const Deployment before = deployment::current();
    Deployment site = before;
    site.siteOrigin = QStringLiteral("http://127.0.0.1:8080");
    deployment::setCurrent(site);
    Json task = fullTask();
    task["fields"]["proof"] = proof.toStdString();
    const QString body = dynamicBody(task);
    // Restored before the first check because a failing QCOMPARE returns at once and would skip
    // the lines after it.
    deployment::setCurrent(before);
    QCOMPARE(body.contains(QStringLiteral("自购证明</h3>")), shown);
    // The download card keeps its purchase mark whether or not the picture is shown, since the
    // mark follows the flag and not the proof.
    QVERIFY(body.contains(QStringLiteral("from=\"自购\"")));
  }

  void proofOnlyForAPurchase() {
    Json task = fullTask();
    task["fields"]["purchased"] = false;
    // The proof address is one that would be shown for a purchase, so only the flag can be what
    // hides it.
    task["fields"]["proof"] = "https://img.example.com/proof.png";
    QVERIFY(!dynamicBody(task).contains(QStringLiteral("自购证明</h3>")));
    QVERIFY(dynamicBody(task).contains(QStringLiteral("from=\"\"")));
  }

  void emptySourceListKeepsItsHeading() {
    Json task = tpl::gameTask();
    task["template"]["sections"] = j("['source']");
    // An ftp address is not listed as a source, which leaves the list empty while the heading and
    // the empty list tags stay.
    task["fields"]["source_urls"] = j("['ftp://x.example.com/']");
    QCOMPARE(dynamicBody(task), QStringLiteral("<h3>资料来源</h3><ul></ul>"));
  }

  // With full_body set, the stored HTML is the whole body and no section is added around it.
  void fullBodyIsKept() {
    Json task = fullTask();
    task["fields"]["full_body"] = true;
    task["fields"]["body_html"] = "<p>官网正文</p>";
    QCOMPARE(dynamicBody(task), QStringLiteral("<p>官网正文</p>"));
    // The title is trimmed but gets no work number, although the sources contain one and the
    // default format would append it.
    QCOMPARE(dynamicTitle(task), QStringLiteral("夜の森"));
    // With the stored HTML empty, the body is assembled from the sections again, while the title
    // still follows the flag and stays without a number.
    task["fields"]["body_html"] = "";
    QCOMPARE(dynamicTitle(task), QStringLiteral("夜の森"));
    QVERIFY(dynamicBody(task).startsWith(metadata));
  }

  // Work numbers are collected from the source addresses on whatever host, and each is written
  // with a space before it and in square brackets.
  void titles_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two new ids") << "夜の森"
                                 << "{title}{rj}"
                                 << "夜の森 [RJ01234567] [RJ7654321]";
    // The number already in the title is recognised despite its lower case and is not repeated, so
    // only the second one is appended.
    QTest::newRow("one already there") << "夜の森 rj01234567"
                                       << "{title}{rj}"
                                       << "夜の森 rj01234567 [RJ7654321]";
    // The format has its own space before the placeholder and each number brings another, hence
    // the two spaces in the result.
    QTest::newRow("format around") << "夜"
                                   << "【{title}】 {rj}"
                                   << "【夜】  [RJ01234567] [RJ7654321]";
  }
  void titles() {
    QFETCH(QString, title);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    Json task = tpl::gameTask();
    task["template"]["title_format"] = format.toStdString();
    task["fields"]["title"] = title.toStdString();
    task["fields"]["source_urls"] =
        j("['https://www.dlsite.com/maniax/work/=/product_id/RJ01234567.html','https://x.example.com/"
          "RJ7654321']");
    QCOMPARE(dynamicTitle(task), expected);
  }

  // Goes through the origins of the introduction from last choice to first: source text, then the
  // description field, then edited HTML, each of which hides the ones before it.
  void introduction() {
    Json task = tpl::gameTask();
    task["sources"] =
        j("[{'text':'甲 & 乙','blocks':[{'kind':'table','text':'x'}]},{'text':'','blocks':[]}]");
    // The table block is no paragraph, so the source falls back to its text. The second source has
    // no text and still gives an empty paragraph.
    QCOMPARE(dynamicDescription(task), QStringLiteral("<p>甲 &amp; 乙</p>\n<p></p>"));
    // Several blank lines in a row separate two paragraphs just as one does and leave no empty
    // paragraph between them.
    task["fields"]["description"] = "一\n\n\n二";
    QCOMPARE(dynamicDescription(task), QStringLiteral("<p>一</p>\n<p>二</p>"));
    task["fields"]["body_html"] = "<p>改</p>";
    QCOMPARE(dynamicDescription(task), QStringLiteral("<p>改</p>"));
    // With no source, description or edited HTML the result is empty, not an empty paragraph.
    QCOMPARE(dynamicDescription(tpl::gameTask()), QString());
  }

  void editorSnapshot() {
    Json task = fullTask();
    // Set as text on purpose: the draft must carry the post number as a number, 88.
    task["post_id"] = "88";
    const Json draft = dynamicEditorSnapshot(task, 7);
    QStringList keys;
    for (auto it = draft.begin(); it != draft.end(); ++it) keys.append(QString::fromStdString(it.key()));
    // The order is compared along with the names, so a key added to the draft has to be added here
    // in its place.
    QCOMPARE(keys, (QStringList{"id",
                                "owner",
                                "title",
                                "content",
                                "thumb",
                                "tag_text",
                                "category_ids",
                                "status",
                                "oldStatus",
                                "schedule",
                                "html",
                                "content_format",
                                "editor_mode",
                                "guide_kind",
                                "source_materials",
                                "version",
                                "baseline",
                                "dynamic_task_id",
                                "dynamic_template_id",
                                "dynamic_template_version",
                                "saved_at"}));
    QCOMPARE(draft["id"], 88);
    QCOMPARE(draft["owner"], 7);
    QCOMPARE(draft["status"], "draft");
    QCOMPARE(draft["oldStatus"], "draft");
    // The draft holds the assembled body itself, so the editor opens with the same HTML that
    // dynamicBody() gives.
    QCOMPARE(draft["content"], dynamicBody(task).toStdString());
    QCOMPARE(draft["thumb"], "https://img.example.com/c.jpg");
    QCOMPARE(draft["guide_kind"], "game");
    QCOMPARE(draft["dynamic_template_id"], "starter.game");
    QCOMPARE(draft["dynamic_template_version"], 1);
    QCOMPARE(draft["html"], false);

    // The card separates name and address with a vertical bar, so a name containing one would be
    // split in the wrong place and is refused.
    task["fields"]["downloads"][0]["name"] = "百度|网盘";
    QCOMPARE(tpl::formatError([&] { dynamicEditorSnapshot(task, 7); }),
             QStringLiteral("链接名称与地址不能包含竖线"));
  }

  void secretsNeverReachAi() {
    const Json task = fullTask();
    const QString mark = QString::fromUtf16(secretMark);
    // The address contains the code: it is replaced whole, not only the code inside it.
    QCOMPARE(dynamicAiInstruction(task, QStringLiteral("码 k3y9，链接 https://pan.baidu.com/s/1k3y9zz "
                                                       "密码pw42，封面 https://img.example.com/c.jpg")),
             QStringLiteral("码 %1，链接 %1 密码%1，封面 https://img.example.com/c.jpg").arg(mark));
    // The proof address counts as a secret as well. The segment ids pass through unchanged, so the
    // answers can be matched to their segments.
    const Json segments =
        dynamicAiSegments(task, j("[{'id':'0','text':'提取码 k3y9 在此'},{'id':'1','text':'证明 "
                                  "https://img.example.com/proof.png'}]"));
    QCOMPARE(segments, j(QStringLiteral("[{'id':'0','text':'提取码 %1 在此'},{'id':'1','text':'证明 %1'}]")
                             .arg(mark)
                             .toUtf8()
                             .constData()));
    // An edit that kept the marks gets the secrets back in their order; one that lost a mark
    // is left for the user to see.
    const QString original = QStringLiteral("码 k3y9 再 pw42");
    // The original holds two secrets and the edit two marks, so the first mark becomes k3y9 and
    // the second pw42, although the words around them changed.
    QCOMPARE(dynamicRestoreSecrets(task, original, QStringLiteral("提取码%1，密码%1。").arg(mark)),
             QStringLiteral("提取码k3y9，密码pw42。"));
    // One mark against two secrets cannot be matched up, so the text is returned with its mark
    // still in it.
    QCOMPARE(dynamicRestoreSecrets(task, original, QStringLiteral("只有%1").arg(mark)),
             QStringLiteral("只有%1").arg(mark));
  }

  // The summary takes the title as entered, spaces included, and gives the work number a line of
  // its own instead of adding it to the title.
  void memorySummary() {
    QCOMPARE(
        dynamicMemorySummary(fullTask(), 1234, QStringLiteral("pending")),
        QStringLiteral(
            "作品： 夜の森 \n类型：游戏\n编号：RJ01234567\n模板：游戏分享 v1\n投稿ID：1234\n状态：待审核"));
    Json broken = fullTask();
    // A kind that the template refuses stops the summary and the body with the same message.
    broken["template"]["kind"] = "auto";
    QCOMPARE(tpl::formatError([&] { dynamicMemorySummary(broken, 1, {}); }),
             QStringLiteral("请填写模板名称并选择作品类型"));
    QCOMPARE(tpl::formatError([&] { dynamicBody(broken); }), QStringLiteral("请填写模板名称并选择作品类型"));
    // The introduction is built from the fields and sources, so a broken template does not stop
    // it.
    QVERIFY(!dynamicDescription(broken).isEmpty());
  }
};

QTEST_GUILESS_MAIN(PostAssemblyTest)
#include "tst_post_assembly.moc"
