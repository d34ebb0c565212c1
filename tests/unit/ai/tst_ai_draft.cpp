// Validation of AI drafts from untrusted JSON and the body, title and cover they give the editor.
#include <QtTest>

#include "ai_helper.h"
#include "base/failure.h"
#include "core/ai/ai_draft.h"

namespace {
// Test JSON is written with single quotes to avoid escaping, and each one becomes a double quote
// before parsing. A fixture therefore can't hold an apostrophe inside a text, and malformed JSON
// throws from parse here.
Json j(const char* text) { return Json::parse(QByteArray(text).replace('\'', '"').toStdString()); }

// Valid translated form with surplus data on purpose: a number in metadata, a tag and an extra key
// in the source. translatedDraft checks that parsing clears or drops them, so cleaning up this
// fixture would empty those checks.
const char* translated =
    "{'type':'game','title':'T','summary':'','metadata':[1],'sections':[],'tags':['x'],"
    "'sources':[{'url':'https://works.example.com/1','cover':'','extra':1}],"
    "'blocks':[{'kind':'p','text':'a'},{'kind':'image','url':'https://img.example.com/"
    "a.jpg','alt':''}],'translated':true}";
// Valid structured form whose texts exercise the body builder: blank lines in the summary, markup
// and an ampersand to escape, and a first source without a cover, so that the second has to supply
// it.
const char* structured =
    "{'type':'comic','title':' 标题 ','summary':'第一段\\n\\n\\n第二段 <b>\\n   "
    "\\n','metadata':[{'label':'作者','value':'A&B'}],"
    "'sections':[{'heading':'简介','text':'x\\ny'}],'tags':['t'],"
    "'sources':[{'url':'https://works.example.com/1','cover':'','note':'drop'},"
    "{'url':'https://works.example.com/2','cover':'https://img.example.com/c2.jpg'}]}";

// Parses a fresh copy of the base and changes one place, so rows can't affect each other.
// Assignment through the pointer also creates a missing key, as "/error" does. Removal only cuts
// the leading slash, "/summary" to "summary", and thus works for top-level keys only.
Json with(const char* base, const char* pointer, const Json& value) {
  Json draft = j(base);
  if (value.is_discarded())
    draft.erase(std::string(pointer).substr(1));
  else
    draft[Json::json_pointer(pointer)] = value;
  return draft;
}
}  // namespace

class AiDraftTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { aitest::installServiceDoubles(); }

  void refused_data() {
    QTest::addColumn<QByteArray>("draft");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // Marks a key for removal in with(). A null would not do, because the key would still be
    // present, holding null.
    const Json gone(Json::value_t::discarded);
    // The draft travels through the table as serialized text and is parsed again in refused().
    const auto row = [](const char* name, const Json& draft, int code, const char* message) {
      QTest::newRow(name) << QByteArray::fromStdString(draft.dump()) << code << QString::fromUtf8(message);
    };
    // Translated form.
    row("title not text", with(translated, "/title", 5), 502, "译文结构错误");
    row("block not object", with(translated, "/blocks/0", "p"), 502, "译文结构错误");
    row("unknown kind", with(translated, "/blocks/0/kind", "h1"), 502, "译文段落错误");
    row("text missing", with(translated, "/blocks/0", j("{'kind':'quote'}")), 502, "译文段落错误");
    row("http media", with(translated, "/blocks/1/url", "http://img.example.com/a.jpg"), 400,
        "请使用公开HTTPS作品链接");
    // A list with an entry isn't enough: 1 is not an object, so the draft counts as having no
    // source.
    row("no source", with(translated, "/sources", j("[1]")), 502, "译文缺少来源");
    row("http cover", with(translated, "/sources/0/cover", "http://img.example.com/c.jpg"), 400,
        "请使用公开HTTPS作品链接");
    row("local source", with(translated, "/sources/0/url", "https://nas.local/x"), 400,
        "请使用公开HTTPS作品链接");
    // The text alone is 1000000 characters, and the tags and source list come on top. refused()
    // calls nothing but parse, so the size has to be checked there and not first in body().
    row("body too long", with(translated, "/blocks/0/text", std::string(1000000, 'a')), 413,
        "译文超出编辑器容量，原文已保留，不会截断");
    // Structured form.
    row("error", with(structured, "/error", "no"), 502, "未获得有效的作品草稿");
    // "auto" is accepted as the type of a request, but a finished draft must name a concrete type.
    row("auto", with(structured, "/type", "auto"), 502, "未获得有效的作品草稿");
    row("unknown type", with(structured, "/type", "film"), 502, "未获得有效的作品草稿");
    // Three spaces count as empty, although structuredDraft shows that spaces around a real title
    // are kept.
    row("blank title", with(structured, "/title", "   "), 502, "未获得有效的作品草稿");
    // Only a missing summary is refused here; structuredDraft parses an empty one.
    row("summary missing", with(structured, "/summary", gone), 502, "未获得有效的作品草稿");
    row("tags not list", with(structured, "/tags", "t"), 502, "未获得有效的作品草稿");
    row("no source", with(structured, "/sources", Json::array()), 502, "草稿没有来源");
    row("structured http cover", with(structured, "/sources/0/cover", "http://img.example.com/c.jpg"), 400,
        "请使用公开HTTPS作品链接");
    // The bad address sits in the second source, so a check of the first entry alone would miss
    // it.
    row("source port", with(structured, "/sources/1/url", "https://works.example.com:8443/"), 400,
        "请使用公开HTTPS作品链接");
    row("metadata number", with(structured, "/metadata/0/value", 3), 502, "作品信息格式错误");
    row("section heading", with(structured, "/sections/0", j("{'text':'x'}")), 502, "作品正文格式错误");
    // The entry itself is not an object, which gives another message than an object with a wrong
    // member, as in "metadata number" above.
    row("metadata entry", with(structured, "/metadata/0", "作者：A"), 502, "草稿字段不完整");
    row("tag number", with(structured, "/tags/0", 1), 502, "草稿字段不完整");
  }
  void refused() {
    QFETCH(QByteArray, draft);
    QFETCH(int, code);
    QFETCH(QString, message);
    const Json input = Json::parse(draft.toStdString());
    try {
      // QFAIL below returns from the function instead of throwing, so the handler can't swallow
      // it. An exception of another type isn't caught here and can't pass as a refusal.
      AiDraft::parse(input);
      QFAIL("accepted");
    } catch (const ApiFailure& failure) {
      QCOMPARE(failure.code(), code);
      QCOMPARE(failure.message(), message);
    }
  }

  void translatedDraft() {
    const AiDraft draft = AiDraft::parse(j(translated));
    // The fixture has the tag "x" and the metadata entry 1; the translated form replaces both
    // lists with empty ones.
    QCOMPARE(draft.draft()["tags"], Json::array());
    QCOMPARE(draft.draft()["metadata"], Json::array());
    QVERIFY(!draft.draft()["sources"][0].contains("extra"));
    QCOMPARE(draft.title(), QStringLiteral("T"));
    // The only source has an empty cover. The image block's address is not used in its place.
    QCOMPARE(draft.cover(), QString());
    // The image block leaves an empty paragraph, as its alt text is empty, and its address does
    // not appear in the body. The source address is escaped in the href and in the visible text,
    // slashes included.
    QCOMPARE(draft.body(), QStringLiteral("<p>a</p>\n<p></p>\n\n<h3>资料来源</h3>\n<ul><li><a "
                                          "href=\"https:&#47;&#47;works.example.com&#47;1\">"
                                          "https:&#47;&#47;works.example.com&#47;1</a></li></ul>"));
  }

  void structuredDraft() {
    Json input = j(structured);
    const AiDraft draft = AiDraft::parse(input);
    // The comparison covers whole objects, so the "note" of the first source must be gone while
    // its empty cover stays.
    QCOMPARE(draft.draft()["sources"],
             j("[{'url':'https://works.example.com/1','cover':''},"
               "{'url':'https://works.example.com/2','cover':'https://img.example.com/c2.jpg'}]"));
    QCOMPARE(draft.cover(), QStringLiteral("https://img.example.com/c2.jpg"));
    // The title comes back untrimmed; only the check for a blank title ignores the spaces.
    QCOMPARE(draft.title(), QStringLiteral(" 标题 "));
    // The summary splits into six lines: two with text, three empty and one of spaces. Only the
    // two with text become paragraphs. The section text "x\ny" likewise gives two, and label and
    // value are joined by a full-width colon.
    QCOMPARE(draft.body(), QStringLiteral("<p>第一段</p>\n<p>第二段 &lt;b&gt;</p>\n"
                                          "<h3>作品信息</h3>\n<ul><li>作者：A&amp;B</li></ul>\n"
                                          "<h3>简介</h3>\n<p>x</p>\n<p>y</p>\n"
                                          "<h3>资料来源</h3>\n<ul><li><a "
                                          "href=\"https:&#47;&#47;works.example.com&#47;1\">https:&#47;&#47;"
                                          "works.example.com&#47;1</a></li>"
                                          "<li><a "
                                          "href=\"https:&#47;&#47;works.example.com&#47;2\">https:&#47;&#47;"
                                          "works.example.com&#47;2</a></li></ul>"));
    // An empty summary and no metadata: the body starts with the first section.
    input["summary"] = "";
    input["metadata"] = Json::array();
    QVERIFY(AiDraft::parse(input).body().startsWith(QStringLiteral("<h3>简介</h3>\n")));
    // A body the client arranged itself wins over everything else.
    QCOMPARE(AiDraft::parse(input).withOrganizedBody(QStringLiteral("<p>mine</p>")).body(),
             QStringLiteral("<p>mine</p>"));
  }

  // Keys a model or the service adds beyond those checked are dropped, in both forms: an HTML body
  // of its own never replaces the escaped one, and no stray key reaches the editor.
  void unknownKeysAreDropped_data() {
    QTest::addColumn<QByteArray>("base");
    QTest::newRow("translated") << QByteArray(translated);
    QTest::newRow("structured") << QByteArray(structured);
  }
  // Takes the body of the unchanged fixture first, then adds foreign keys at the top level and
  // inside entries. The body must stay identical and the kept draft must hold only known keys.
  void unknownKeysAreDropped() {
    QFETCH(QByteArray, base);
    Json input = j(base.constData());
    const QString body = AiDraft::parse(input).body();
    input["organized_html"] = "<img src=x onerror=alert(1)>";
    input["source_materials"] = j("[{'url':'https://evil.example.com/'}]");
    input["cover"] = "http://tracker.example.com/p.gif";
    if (input.contains("blocks")) input["blocks"][0]["html"] = "<b>x</b>";
    // Only the structured fixture passes this test; in the translated one the first entry is the
    // number 1, which can't take a key.
    if (input["metadata"].is_array() && !input["metadata"].empty() && input["metadata"][0].is_object())
      input["metadata"][0]["evidence"] = "extra";
    const AiDraft draft = AiDraft::parse(input);
    QCOMPARE(draft.body(), body);
    const Json& kept = draft.draft();
    for (const char* key : {"organized_html", "source_materials", "cover"})
      QVERIFY2(!kept.contains(key), key);
    // List comparison respects order, so this pins the order of the kept keys as well as their
    // set. The translated form has "blocks" and "translated" after the seven common ones.
    QStringList keys;
    for (auto it = kept.begin(); it != kept.end(); ++it) keys.append(QString::fromStdString(it.key()));
    QStringList expected = {"type", "title", "summary", "metadata", "sections", "tags", "sources"};
    if (input.contains("blocks")) {
      expected << "blocks"
               << "translated";
      QCOMPARE(kept["blocks"][0], j("{'kind':'p','text':'a'}"));
    } else {
      QCOMPARE(kept["metadata"][0], j("{'label':'作者','value':'A&B'}"));
    }
    QCOMPARE(keys, expected);
  }

  // The first source's cover is empty, so the search goes on to the second. This is the translated
  // form; structuredDraft covers the other one.
  void coverSkipsEmptyAndHttp() {
    Json input = j(translated);
    input["sources"] =
        j("[{'url':'https://works.example.com/1','cover':''},{'url':'https://works.example.com/"
          "2','cover':'https://img.example.com/2.jpg'}]");
    QCOMPARE(AiDraft::parse(input).cover(), QStringLiteral("https://img.example.com/2.jpg"));
  }

  // Quotes and slashes are escaped too, so the text also fits inside an attribute. The ampersand
  // becomes "&amp;" once, and those of the entities made for other characters are not escaped
  // again.
  void escape() {
    QCOMPARE(ai::aiEscape(QStringLiteral("<a href=\"x\">'&'/</a>")),
             QStringLiteral("&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&#47;&lt;&#47;a&gt;"));
  }
};

QTEST_GUILESS_MAIN(AiDraftTest)
#include "tst_ai_draft.moc"
