// The work document: which text nodes become segments, the shortcodes held out of reach and put
// back byte for byte, and the edits it refuses.
#include <QtTest>

#include "base/failure.h"
#include "core/submission/work_document.h"

namespace {

QStringList texts(const WorkDocument& doc) {
  QStringList out;
  for (const Json& segment : doc.segments())
    out.append(QString::fromStdString(segment["text"].get<std::string>()));
  return out;
}

// Leaving kind null omits the key altogether, so the same helper builds plain text edits and
// layout edits.
Json edit(const char* id, const char* text, const char* kind = nullptr) {
  Json e{{"id", id}, {"text", text}};
  if (kind) e["kind"] = kind;
  return e;
}

// Builds a fresh document from the body and joins the failure's code and message with a space. A
// null string means apply() accepted the edits, which fails a row that expects a refusal.
// Exceptions other than ApiFailure pass through to the test.
QString refusal(const QString& body, const Json& edits, bool layout = false) {
  WorkDocument doc(body);
  try {
    doc.apply(edits, layout);
  } catch (const ApiFailure& failure) {
    return QString::number(failure.code()) + QLatin1Char(' ') + failure.message();
  }
  return QString();
}

// These hold the code as well as the message, in the form refusal() returns, so a change to either
// one fails the rows that use them.
const QString mismatch = QStringLiteral("502 修改位置不匹配，原稿已保留");
const QString notPlain = QStringLiteral("502 AI 返回了非纯文本内容，原稿已保留");
const QString changed = QStringLiteral("502 排版任务改动了原文，已拒绝应用");

}  // namespace

class WorkDocumentTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void segments_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("expected");
    // The trailing text node is made of ordinary spaces and an ideographic space, and counts as
    // blank too. The proof attribute protects its block with the value 1 as well as true.
    QTest::newRow("only protected text")
        << "<pre>a</pre><script>b</script><iframe>c</iframe><div "
           "data-lyrano-purchase-proof=\"1\"><p>自购证明</p></div>"
           "<section data-lyrano-purchase-proof=\"true\"><h3>x</h3></section><style>p{}</style> \u3000 "
        << QStringList();
    // The colon decides: a label followed by a full-width or ASCII colon is held back, while the
    // same label followed by a space is ordinary text.
    QTest::newRow("extraction labels")
        << "<p>提取码：abcd</p><p>解壓密碼:1234</p><p>提取码 abcd</p>" << QStringList{"提取码 abcd"};
    // The text on either side of the code element becomes two segments, with ids 0 and 1, so each
    // side is edited separately.
    QTest::newRow("code splits a paragraph") << "<p>前<code>x = 1</code>后</p>" << QStringList{"前", "后"};
    // The words around the card share its text node, so they are not offered for editing either;
    // the next paragraph then gets id 0.
    QTest::newRow("marker text node left out whole")
        << "<p>下载见 [dlbox url=\"u\"]卡[/dlbox] 谢谢</p><p>尾</p>" << QStringList{"尾"};
    // With no closing tag anywhere in the body nothing is taken out as a shortcode, and the broken
    // opening is listed like other text.
    QTest::newRow("stray opening stays text")
        << "<p>[dlbox 残缺</p><p>后文</p>" << QStringList{"[dlbox 残缺", "后文"};
  }
  // Ids are the segment's position written as a decimal string, counted from 0 over the listed
  // segments only. Edits are matched by these ids, so skipped text must not use up a number.
  void segments() {
    QFETCH(QString, body);
    QFETCH(QStringList, expected);
    WorkDocument doc(body);
    QCOMPARE(texts(doc), expected);
    const Json segments = doc.segments();
    for (size_t i = 0; i < segments.size(); ++i) QCOMPARE(segments[i]["id"], std::to_string(i));
    QCOMPARE(doc.segments(), segments);  // reading has no effect
  }

  // Two cards and an external link numbered in order and restored byte for byte; capitals in the
  // opening tag are matched like lower case.
  void shortcodesComeBackExactly() {
    // The samples hold what an HTML parser and serialiser would alter: mixed quotes, a line break,
    // a bold tag and bare ampersands. They survive because a marker stands in for them while the
    // body is parsed.
    const QString one = QStringLiteral("[DLBOX url=\"https://pan.example.com/a\" title='甲'][/dlbox]");
    const QString two = QStringLiteral("[dlbox]\n  <b>not html</b> & stuff\n[/dlbox]");
    const QString link = QStringLiteral("[iframe src=\"https://v.example.com/x?a=1&b=2\"][/iframe]");
    const QString body = QStringLiteral("<p>开头</p>") + one + QStringLiteral("<p>中间</p>") + two + link +
                         QStringLiteral("<p>结尾</p>");
    WorkDocument doc(body);
    // Seven characters of prefix, 24 hex digits and the closing underscore make 32. A shortcode's
    // full token adds its index and _END to this.
    QCOMPARE(doc.marker().size(), 7 + 24 + 1);
    QVERIFY(QRegularExpression(QStringLiteral("^LYRANO_[0-9a-f]{24}_$")).match(doc.marker()).hasMatch());
    QCOMPARE(int(doc.shortcodes().size()), 3);
    // Numbering follows position in the body across both kinds of shortcode, so the iframe gets 2
    // and does not start a count of its own.
    QCOMPARE(doc.shortcodes()[0], std::make_pair(doc.marker() + QStringLiteral("0_END"), one));
    QCOMPARE(doc.shortcodes()[1].second, two);
    QCOMPARE(doc.shortcodes()[2], std::make_pair(doc.marker() + QStringLiteral("2_END"), link));
    QCOMPARE(texts(doc), (QStringList{"开头", "中间", "结尾"}));
    // Shortcodes take no segment ids, so id 1 is the middle paragraph although a card stands
    // before it. The two segments without an edit keep their text.
    QCOMPARE(doc.apply(Json::array({edit("1", "中段")})), QStringLiteral("<p>开头</p>") + one +
                                                              QStringLiteral("<p>中段</p>") + two + link +
                                                              QStringLiteral("<p>结尾</p>"));
  }

  // A stray opening before a complete card: everything up to that card's closing tag is one marker.
  void strayOpeningJoinsTheNextCard() {
    const QString body = QStringLiteral("<p>[dlbox 残缺</p><p>中</p>[dlbox]卡[/dlbox]<p>尾</p>");
    // The match runs from the first opening to the first closing tag and swallows the paragraph
    // tags between them. What is left to parse is an open paragraph with the marker, then the last
    // paragraph.
    WorkDocument doc(body);
    QCOMPARE(int(doc.shortcodes().size()), 1);
    QCOMPARE(doc.shortcodes()[0].second, QStringLiteral("[dlbox 残缺</p><p>中</p>[dlbox]卡[/dlbox]"));
    QCOMPARE(texts(doc), QStringList{"尾"});
    // The card comes back as written; the paragraph it cut open is closed by the serialiser.
    QCOMPARE(WorkDocument(body).apply(Json::array()),
             QStringLiteral("<p>[dlbox 残缺</p><p>中</p>[dlbox]卡[/dlbox]</p><p>尾</p>"));
  }

  // The second edit shows that a numeric id 1 is accepted like the string, and that an unknown key
  // is ignored.
  void plainTextEdits() {
    WorkDocument doc(QStringLiteral("<p class=x>一</p><p>二</p>"));
    // A lone less-than sign is plain text and comes back escaped; the parser's normal form of the
    // rest is kept.
    QCOMPARE(doc.apply(Json::array({edit("0", "1 < 2"), Json{{"id", 1}, {"text", "贰"}, {"extra", true}}})),
             QStringLiteral("<p class=\"x\">1 &lt; 2</p><p>贰</p>"));
  }

  void refusals_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("edits");
    QTest::addColumn<bool>("layout");
    QTest::addColumn<QString>("expected");
    const QString two = QStringLiteral("<p>一</p><p>二</p>");
    // Either edit would be accepted alone; the repeated id makes the pair ambiguous.
    QTest::newRow("same id twice") << two << "[{'id':'0','text':'a'},{'id':'0','text':'b'}]" << false
                                   << mismatch;
    QTest::newRow("id never sent") << two << "[{'id':'7','text':'a'}]" << false << mismatch;
    // Ids are compared as written: 01 has the value 1, but segment 1 was sent as 1.
    QTest::newRow("id not canonical") << two << "[{'id':'01','text':'a'}]" << false << mismatch;
    QTest::newRow("no id") << two << "[{'text':'a'}]" << false << mismatch;
    QTest::newRow("numeric text") << two << "[{'id':'0','text':5}]" << false << mismatch;
    QTest::newRow("bold tag") << two << "[{'id':'0','text':'a<b>b</b>'}]" << false << notPlain;
    QTest::newRow("line break tag") << two << "[{'id':'0','text':'a<br/>b'}]" << false << notPlain;
    // An opening in capitals is refused even without its closing tag.
    QTest::newRow("card opening") << two << "[{'id':'0','text':'[DLBOX]'}]" << false << notPlain;
    // The text equals what the document holds and is still refused: the check looks at the edit,
    // not at the difference. A segment with a stray opening therefore has to be left out of the
    // edits.
    QTest::newRow("kept stray opening") << "<p>[dlbox 残缺</p>"
                                        << "[{'id':'0','text':'[dlbox 残缺'}]" << false << notPlain;
    // The kind is acceptable here; the refusal comes from the text, which in layout mode must
    // equal the segment's own.
    QTest::newRow("layout changes a letter")
        << two << "[{'id':'1','text':'三','kind':'h2'}]" << true << changed;
  }
  // The replacement works on the fetched copy and turns every apostrophe into a quote, so a row
  // cannot use an apostrophe inside its text.
  void refusals() {
    QFETCH(QString, body);
    QFETCH(QString, edits);
    QFETCH(bool, layout);
    QFETCH(QString, expected);
    // The edits are written with apostrophes for quotes.
    QCOMPARE(
        refusal(body, Json::parse(edits.replace(QLatin1Char('\''), QLatin1Char('"')).toStdString()), layout),
        expected);
  }

  void markerInAnEditIsRefused() {
    WorkDocument doc(QStringLiteral("<p>一</p>[dlbox]x[/dlbox]"));
    // This is the valid token of the document's own card. Accepted as text, it would be replaced
    // by a second copy of the card when shortcodes are put back.
    const std::string text = (doc.marker() + QStringLiteral("0_END")).toStdString();
    QVERIFY_THROWS_EXCEPTION(ApiFailure, doc.apply(Json::array({Json{{"id", "0"}, {"text", text}}})));
  }

  void layout_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("expected");
    // The block is rebuilt under its new name, so the class of the old paragraph is lost.
    QTest::newRow("quote") << "<p class=\"lead\">一</p>"
                           << R"({"id":"0","text":"一","kind":"quote"})"
                           << "<blockquote>一</blockquote>";
    // The bold sibling would be caught up in the change, so the paragraph stays as it is and no
    // failure is raised.
    QTest::newRow("not the only child") << "<p>一<b>粗</b></p>"
                                        << R"({"id":"0","text":"一","kind":"quote"})"
                                        << "<p>一<b>粗</b></p>";
    QTest::newRow("li outside a list") << "<p>一</p>"
                                       << R"({"id":"0","text":"一","kind":"li"})"
                                       << "<ul><li>一</li></ul>";
    // The item already has a list, so no new one is wrapped around it and the ordered list
    // remains; the class still goes.
    QTest::newRow("li inside ol") << "<ol><li class=\"a\">一</li></ol>"
                                  << R"({"id":"0","text":"一","kind":"li"})"
                                  << "<ol><li>一</li></ol>";
    // An unsupported kind is passed over without a failure, unlike changed text, which is refused.
    QTest::newRow("kind outside the list") << "<p>一</p>"
                                           << R"({"id":"0","text":"一","kind":"h1"})"
                                           << "<p>一</p>";
    QTest::newRow("table") << "<h2>一</h2>"
                           << R"({"id":"0","text":"一","kind":"table"})"
                           << "<h2>一</h2>";
    QTest::newRow("parent not a layout block") << "<div>一</div>"
                                               << R"({"id":"0","text":"一","kind":"h2"})"
                                               << "<div>一</div>";
  }
  void layout() {
    QFETCH(QString, body);
    QFETCH(QString, edit);
    QFETCH(QString, expected);
    QCOMPARE(WorkDocument(body).apply(Json::array({Json::parse(edit.toStdString())}), true), expected);
  }

  // Three paragraphs turned into items outside a list get a list each.
  void layoutListsOfTheirOwn() {
    // Ids refer to the segments as first numbered, so 1 and 2 still find their text after the
    // paragraph before them was replaced. Neighbouring new lists are not merged.
    WorkDocument doc(QStringLiteral("<p>a</p><p>b</p><p>c</p>"));
    QCOMPARE(doc.apply(Json::array({edit("0", "a", "li"), edit("1", "b", "li"), edit("2", "c", "li")}), true),
             QStringLiteral("<ul><li>a</li></ul><ul><li>b</li></ul><ul><li>c</li></ul>"));
  }
};

QTEST_GUILESS_MAIN(WorkDocumentTest)
#include "tst_work_document.moc"
