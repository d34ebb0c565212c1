// The translation core: cutting article text into pieces and batches, the strict reply check, and
// the way back to article blocks and post HTML.
#include <QtTest>

#include "base/failure.h"
#include "core/translation/translation.h"

using translation::TranslationPlan;

namespace {
Json j(const char* text) { return Json::parse(QByteArray(text).replace('\'', '"').toStdString()); }

Json textBlock(const QString& text, const char* kind = "p") {
  Json block = Json::object();
  block["kind"] = kind;
  block["text"] = text.toStdString();
  return block;
}

Json source(Json blocks, const char* title = "T", const char* url = "https://works.example.com/1") {
  Json s = Json::object();
  s["url"] = url;
  s["title"] = title;
  s["cover"] = "";
  s["blocks"] = std::move(blocks);
  return s;
}

// Sizes are in UTF-16 units, the measure in which pieces are cut.
QList<int> pieceSizes(const TranslationPlan& plan) {
  QList<int> sizes;
  for (const auto& piece : plan.pieces()) sizes.append(int(piece.text.size()));
  return sizes;
}

// Gives the number of pieces in each batch, not their length.
QList<int> batchSizes(const TranslationPlan& plan) {
  QList<int> sizes;
  for (const auto& batch : plan.batches()) sizes.append(int(batch.size()));
  return sizes;
}

// Returns the ApiFailure so that its code and message can be compared. Other exceptions pass
// through, and a call that throws nothing ends in a runtime_error, so a missing failure cannot
// look like a pass.
template <typename F>
ApiFailure failureOf(F call) {
  try {
    call();
  } catch (const ApiFailure& failure) {
    return failure;
  }
  throw std::runtime_error("no ApiFailure");
}

// Every piece translated to itself.
QMap<QString, QString> identity(const TranslationPlan& plan) {
  QMap<QString, QString> out;
  for (const auto& piece : plan.pieces()) out.insert(piece.id, piece.text);
  return out;
}
}  // namespace

class TranslationTest : public QObject {
  Q_OBJECT
 private slots:
  void cutting_data() {
    // Pieces are listed in plan order as lengths, batches as piece counts; the blocks all belong
    // to one source.
    QTest::addColumn<QStringList>("texts");  // one block each
    QTest::addColumn<QList<int>>("pieces");
    QTest::addColumn<QList<int>>("batches");
    const QString ascii800(800, QLatin1Char('a'));
    QTest::newRow("exactly 800") << QStringList{ascii800} << QList<int>{800} << QList<int>{1};
    // The single unit left over gets a batch of its own, because 800 + 1 would exceed the 800
    // units a batch may hold.
    QTest::newRow("801") << QStringList{ascii800 + "b"} << QList<int>{800, 1} << QList<int>{1, 1};
    // The 800th unit is a high surrogate: the pair moves to the second piece.
    const QString pair = QString::fromUcs4(U"😀", 1);
    QTest::newRow("surrogate pair at the cut")
        << QStringList{QString(799, 'a') + pair + "z"} << QList<int>{799, 3} << QList<int>{1, 1};
    // 798 + 2 units fill the piece exactly, so the pair stays and only z moves on.
    QTest::newRow("pair just inside")
        << QStringList{QString(798, 'a') + pair + "z"} << QList<int>{800, 1} << QList<int>{1, 1};
    QTest::newRow("CJK counts one unit each")
        << QStringList{QString(801, QChar(0x4E2D))} << QList<int>{800, 1} << QList<int>{1, 1};
    QTest::newRow("500 and 400 do not share a batch")
        << QStringList{QString(500, 'a'), QString(400, 'b')} << QList<int>{500, 400} << QList<int>{1, 1};
    // 400 + 400 is exactly 800 and still fits, while 500 + 400 above does not.
    QTest::newRow("400 and 400 share one")
        << QStringList{QString(400, 'a'), QString(400, 'b')} << QList<int>{400, 400} << QList<int>{2};
    QStringList many;
    QList<int> tens;
    for (int k = 0; k < 41; ++k) {
      many << QString(10, 'x');
      tens << 10;
    }
    // These come to 410 units, far below the length limit, so the split after 40 shows a separate
    // limit on the number of pieces.
    QTest::newRow("41 pieces of 10") << many << tens << QList<int>{40, 1};
    // The empty block yields no piece, yet cutting expects it back in the draft at its own
    // position.
    QTest::newRow("white space is text, empty is not")
        << QStringList{"  ", ""} << QList<int>{2} << QList<int>{1};
    QTest::newRow("nothing") << QStringList{} << QList<int>{} << QList<int>{};
  }
  void cutting() {
    QFETCH(QStringList, texts);
    Json blocks = Json::array();
    for (const QString& text : texts) blocks.push_back(textBlock(text));
    const Json sources = Json::array({source(blocks)});
    const TranslationPlan plan(sources);
    QFETCH(QList<int>, pieces);
    QFETCH(QList<int>, batches);
    QCOMPARE(pieceSizes(plan), pieces);
    QCOMPARE(batchSizes(plan), batches);
    // Reassembly gives the texts back unchanged, surrogate pairs whole.
    const Json draft = plan.assemble(sources, "auto", identity(plan));
    // The count includes blocks without a piece, so an empty text must not be dropped on the way
    // back.
    QCOMPARE(int(draft["blocks"].size()), int(texts.size()));
    for (int k = 0; k < texts.size(); ++k)
      QCOMPARE(QString::fromStdString(draft["blocks"][k]["text"].get<std::string>()), texts[k]);
  }

  void idsRunAcrossSourcesAndSkipMedia() {
    const Json sources =
        j("[{'title':'A','blocks':[{'kind':'p','text':'a0'},{'kind':'image','url':'u'},'junk',"
          "{'kind':'p','text':''},{'kind':'quote','text':'a3'}]},"
          " {'title':'','blocks':[{'kind':'video','url':'v'},{'kind':'h2','text':'b1'}]},"
          " {'title':'C','blocks':'none'}]");
    const TranslationPlan plan(sources);
    // An entry is named "source:block", while piece ids are one running number over the whole
    // plan. The two drift apart as soon as a block has no text.
    QCOMPARE(plan.pieceIds("0:0"), QStringList{"0"});
    QVERIFY(!plan.hasEntry("0:1"));                    // image
    QVERIFY(!plan.hasEntry("0:2"));                    // empty text
    QCOMPARE(plan.pieceIds("0:3"), QStringList{"1"});  // "junk" is not a block and has no number
    // The id goes on from the first source instead of starting again at 0.
    QCOMPARE(plan.pieceIds("1:1"), QStringList{"2"});
    // A batch may span sources: the first two texts come from source 0 and the third from source
    // 1.
    QCOMPARE(TranslationPlan::batchJson(plan.batches()[0]).dump(),
             j("[{'id':'0','text':'a0'},{'id':'1','text':'a3'},{'id':'2','text':'b1'}]").dump());

    // Translations are keyed by piece id, not by entry name.
    QMap<QString, QString> t{{"0", "甲"}, {"1", "乙"}, {"2", "丙"}};
    const Json draft = plan.assemble(sources, "auto", t);
    // The first source's title becomes the draft's title and later ones become h2 headings. The
    // empty second title adds no heading, and C gets one although its blocks are not a list. The
    // type "auto" comes out as "other", and absent url and cover values become null.
    QCOMPARE(draft.dump(),
             j("{'type':'other','title':'A','summary':'','metadata':[],'sections':[],'tags':[],"
               "'sources':[{'url':null,'cover':null},{'url':null,'cover':null},{'url':null,'cover':null}],"
               "'blocks':[{'kind':'p','text':'甲'},{'kind':'image','url':'u'},{'kind':'p','text':''},"
               "{'kind':'quote','text':'乙'},{'kind':'video','url':'v'},{'kind':'h2','text':'丙'},"
               "{'kind':'h2','text':'C'}],'translated':true}")
                 .dump());
    // The same through the ranges a job keeps.
    QCOMPARE(TranslationPlan::assembleFrom(plan.rangesJson(), sources, "auto", t).dump(), draft.dump());
    // With one piece missing, assemble must fail as a whole instead of returning a draft with a
    // gap.
    t.remove("1");
    const ApiFailure missing = failureOf([&] { plan.assemble(sources, "game", t); });
    QCOMPARE(missing.code(), 502);
    QCOMPARE(missing.message(), QStringLiteral("翻译未完成，原文已保留"));
  }

  // The custom route's largest job: 900,000 units in one block, cut and put back whole.
  void largeTextRoundTrip() {
    // A pair is placed at each multiple of 799, so it covers units 799 and 800 and straddles the
    // first cut. The piece then ends at 799, and the next pair again lies 799 units into the new
    // piece. Each cut thus has to move back by one.
    QString text;
    text.reserve(900000);
    const QString pair = QString::fromUcs4(U"𠀀", 1);
    while (text.size() < 900000) text += (text.size() % 799 == 0) ? pair : QStringLiteral("译");
    text.truncate(900000);
    // A truncation that cut through a pair would leave a high surrogate at the end and break the
    // check on piece ends below.
    if (QChar::isHighSurrogate(text.back().unicode())) text.back() = QLatin1Char('x');
    const Json sources = Json::array({source(Json::array({textBlock(text)}))});
    const TranslationPlan plan(sources);
    // 900,000 / 800 = 1125 is the least number of pieces possible when none exceeds 800 units.
    QVERIFY(plan.pieces().size() >= 1125);
    for (const auto& piece : plan.pieces()) {
      QVERIFY(piece.text.size() <= 800);
      QVERIFY(!QChar::isHighSurrogate(piece.text.back().unicode()));
    }
    // Two neighbouring pieces always come to more than 800 units here, so no batch can take a
    // second one.
    QCOMPARE(qsizetype(plan.batches().size()), qsizetype(plan.pieces().size()));  // one piece fills one
    const Json draft = plan.assemble(sources, "game", identity(plan));
    QCOMPARE(QString::fromStdString(draft["blocks"][0]["text"].get<std::string>()), text);
  }

  void requestAndWorkingCopy() {
    const Json sources =
        j("[{'url':'https://a.example.com','title':'T','cover':'c','facts':'x',"
          "  'blocks':[{'kind':'p','text':'a'},{'kind':'video','url':'v'},7]},"
          " {'url':'https://b.example.com','text':'one\\n \\ntwo\\n\\n\\n  \\n\\nthree  \\nfour'},"
          " 'not a source']");
    // The second source has plain text instead of blocks. It is split at blank lines, including
    // lines of spaces and runs of several, while a single newline stays inside its paragraph, as
    // in "three  \nfour".
    const Json request = translation::translationRequest(sources, " 补充 ", "game", "abc");
    // Unknown keys such as facts are dropped, as are the block 7 and the source that are not
    // objects. A missing title or cover becomes an empty string, and the material keeps its outer
    // spaces.
    QCOMPARE(request.dump(), j("{'request_id':'abc','type':'game','sources':["
                               "{'url':'https://a.example.com','title':'T','cover':'c',"
                               "  'blocks':[{'kind':'p','text':'a'},{'kind':'video','url':'v'}]},"
                               "{'url':'https://b.example.com','title':'','cover':'',"
                               "  'blocks':[{'kind':'p','text':'one'},{'kind':'p','text':'two'},"
                               "            {'kind':'p','text':'three  \\nfour'}]}],'material':' 补充 '}")
                                 .dump());
    // The body-only form blanks the titles and removes the video, leaving text blocks and the
    // material.
    const Json body = translation::builtinBodyOnlyRequest(request);
    QCOMPARE(body["sources"][0]["title"], "");
    QCOMPARE(body["sources"][0]["blocks"].dump(), j("[{'kind':'p','text':'a'}]").dump());
    QCOMPARE(body["material"], " 补充 ");
    QCOMPARE(request["sources"][0]["blocks"].size(), 2u);  // the original is untouched

    // The material becomes a last paragraph of the first source, so it is cut and translated like
    // article text. This is also why restoreTitles expects its translation before the second
    // source's blocks.
    const Json working = translation::workingSources(request);
    QCOMPARE(working[0]["blocks"].back().dump(), j("{'kind':'p','text':' 补充 '}").dump());
    // Material of white space alone adds no paragraph, so the block count stays at 2.
    Json blank = request;
    blank["material"] = "  \n";
    QCOMPARE(translation::workingSources(blank)[0]["blocks"].size(), 2u);
  }

  void replies_data() {
    QTest::addColumn<QString>("reply");  // model text, or (starting with "=") a decoded value
    QTest::addColumn<int>("code");       // 0: accepted
    QTest::addColumn<QString>("message");
    // Accepted rows carry an empty message, which replies does not compare.
    const QString ok;
    const QString both = R"({"translations":{"0":" 甲 ","1":"乙"}})";
    // The entries come in reverse order, so they must be matched by id and not by position.
    QTest::newRow("list") << R"({"translations":[{"id":"1","text":"乙"},{"id":"0","text":" 甲 "}]})" << 0
                          << ok;
    QTest::newRow("fenced json") << "```json\n" + both + "\n```" << 0 << ok;
    QTest::newRow("bare fence") << " ``` " + both + " ``` " << 0 << ok;
    // An error key that is null does not count as a refusal; the declined row below has a text
    // there and gets 422.
    QTest::newRow("decoded object") << R"(={"translations":{"0":" 甲 ","1":"乙"},"error":null})" << 0 << ok;
    QTest::newRow("not json") << "好的，以下是译文" << 502 << "模型没有返回有效翻译JSON，原文已保留";
    QTest::newRow("declined") << R"(={"error":"无法翻译"})" << 422 << "服务未完成翻译，原文已保留";
    QTest::newRow("one missing") << R"({"translations":[{"id":"0","text":"甲"}]})" << 502
                                 << "翻译段落不完整，原文已保留";
    // A surplus entry is refused like a missing one, even though ids 0 and 1 are both present.
    QTest::newRow("one added") << R"({"translations":{"0":"a","1":"b","2":"c"}})" << 502
                               << "翻译段落不完整，原文已保留";
    // The number of entries is right in this row and the next three, so these reach the check on
    // each entry, which has its own message. The number 0 is not accepted for the string "0".
    QTest::newRow("numeric id") << R"({"translations":[{"id":0,"text":"甲"},{"id":"1","text":"乙"}]})" << 502
                                << "翻译段落对应失败，原文已保留";
    // Two entries for two pieces pass a mere count, but id 1 would be left without a text.
    QTest::newRow("repeated id") << R"({"translations":[{"id":"0","text":"甲"},{"id":"0","text":"乙"}]})"
                                 << 502 << "翻译段落对应失败，原文已保留";
    QTest::newRow("unknown id") << R"({"translations":[{"id":"0","text":"甲"},{"id":"9","text":"乙"}]})"
                                << 502 << "翻译段落对应失败，原文已保留";
    QTest::newRow("blank text") << R"({"translations":[{"id":"0","text":"甲"},{"id":"1","text":" \n"}]})"
                                << 502 << "翻译段落对应失败，原文已保留";
    QTest::newRow("not a map") << "=[1,2]" << 502 << "翻译段落不完整，原文已保留";
  }
  void replies() {
    QFETCH(QString, reply);
    QFETCH(int, code);
    const Json batch = j("[{'id':'0','text':'a'},{'id':'1','text':'b'}]");
    // A leading "=" is stripped and the rest parsed, giving an already decoded value. Otherwise
    // the reply is passed as one JSON string, as text the parser must decode itself.
    const Json value =
        reply.startsWith('=') ? Json::parse(reply.mid(1).toStdString()) : Json(reply.toStdString());
    if (code == 0) {
      const auto result = translation::parseTranslations(value, batch);
      // The spaces around the first text must survive, although a text of nothing but white space
      // is refused.
      QCOMPARE(result, (QMap<QString, QString>{{"0", " 甲 "}, {"1", "乙"}}));
      return;
    }
    const ApiFailure failure = failureOf([&] { translation::parseTranslations(value, batch); });
    QFETCH(QString, message);
    QCOMPARE(failure.code(), code);
    QCOMPARE(failure.message(), message);
  }

  void restoreTitles() {
    // One source with a video among its blocks, plus material.
    const Json request =
        j("{'request_id':'r','type':'game','material':'补充','sources':[{'url':'https://a.example.com',"
          " 'title':'Original Title','cover':'',"
          " 'blocks':[{'kind':'p','text':'one'},{'kind':'video','url':'https://v.example.com/1.mp4'},"
          "           "
          "{'kind':'image','url':'https://i.example.com/1.jpg','alt':'x'},{'kind':'h3','text':'two'}]},"
          " {'url':'https://"
          "b.example.com','title':'Second','cover':'','blocks':[{'kind':'p','text':'three'}]}]}");
    // The reply has a translated title, no video and an image with another address, to show which
    // parts are taken from it. Its text blocks are the first source's two, then the material, then
    // the second source's one.
    const Json service =
        j("{'title':'译名','summary':'s','blocks':[{'kind':'p','text':'一'},"
          " {'kind':'image','url':'https://evil.example.com/x.jpg'},{'kind':'h3','text':'二'},"
          " {'kind':'p','text':'补'},{'kind':'p','text':'三'}]}");
    const Json draft = translation::restoreOriginalSourceTitles(service, request);
    // Text comes from the reply; titles and media come from the request. The video returns to its
    // old place, the image regains its own url and alt, and the second source's title is put in as
    // an h2 before its blocks.
    QCOMPARE(draft.dump(),
             j("{'title':'Original Title','summary':'s','blocks':[{'kind':'p','text':'一'},"
               "{'kind':'video','url':'https://v.example.com/1.mp4'},"
               "{'kind':'image','url':'https://i.example.com/1.jpg','alt':'x'},{'kind':'h3','text':'二'},"
               "{'kind':'p','text':'补'},{'kind':'h2','text':'Second'},{'kind':'p','text':'三'}]}")
                 .dump());

    // Removing the last text leaves three for the four expected, so the texts can no longer be
    // paired off.
    Json shorter = service;
    shorter["blocks"].erase(4);
    QCOMPARE(failureOf([&] { translation::restoreOriginalSourceTitles(shorter, request); }).message(),
             QStringLiteral("草稿段落对应失败，已保留原素材，请重试或恢复结果"));
    QCOMPARE(
        failureOf([&] { translation::restoreOriginalSourceTitles(j("{'blocks':'x'}"), request); }).code(),
        502);
    // The number of texts is right, but a p stands where the request has an h3. This mismatch has
    // a message of its own.
    Json wrongKind = service;
    wrongKind["blocks"][2]["kind"] = "p";
    QCOMPARE(failureOf([&] { translation::restoreOriginalSourceTitles(wrongKind, request); }).message(),
             QStringLiteral("草稿段落对应失败，原素材已保留"));
    QCOMPARE(
        failureOf([&] { translation::restoreOriginalSourceTitles(service, j("{'sources':[]}")); }).code(),
        502);
  }

  void orderedBody() {
    QCOMPARE(translation::orderedBody(Json::array()), QString());
    const Json blocks =
        j("[{'kind':'li','text':'a'},{'kind':'li','text':'b'},{'kind':'li','text':'c'},"
          " {'kind':'p','text':'a<b\\nc'},{'kind':'quote','text':'it\\u0027s'},{'kind':'h2','text':'H'},"
          " {'kind':'image','url':'https://i.example.com/a.jpg','alt':'\\u0022q\\u0022'},"
          " {'kind':'video','url':'https://v.example.com/p','embed':true,'title':null},"
          " {'kind':'video','url':'https://v.example.com/a.mp4','poster':'https://v.example.com/p.jpg',"
          "  'source_url':'https://s.example.com','title':'片'},{'text':5}]");
    // Each li gets a list of its own, and a newline in a text becomes <br>. Slashes in attribute
    // values are escaped too. The embed flag selects an iframe, where a null title falls back to a
    // default, and the other video becomes a player with a link inside. The block without a kind
    // is written as a paragraph, its number turned into text.
    QCOMPARE(
        translation::orderedBody(blocks),
        QStringLiteral("<ul><li>a</li></ul>\n<ul><li>b</li></ul>\n<ul><li>c</li></ul>\n"
                       "<p>a&lt;b<br>c</p>\n<blockquote>it&#39;s</blockquote>\n<h2>H</h2>\n"
                       "<p><img src=\"https:&#47;&#47;i.example.com&#47;a.jpg\" alt=\"&quot;q&quot;\"></p>\n"
                       "<iframe src=\"https:&#47;&#47;v.example.com&#47;p\" title=\"作品视频\" "
                       "allowfullscreen></iframe>\n"
                       "<video controls muted playsinline preload=\"none\" "
                       "src=\"https:&#47;&#47;v.example.com&#47;a.mp4\" "
                       "poster=\"https:&#47;&#47;v.example.com&#47;p.jpg\" "
                       "data-source-url=\"https:&#47;&#47;s.example.com\" title=\"片\">"
                       "<a href=\"https:&#47;&#47;v.example.com&#47;a.mp4\">查看原视频</a></video>\n"
                       "<p>5</p>\n"));
  }
};

QTEST_GUILESS_MAIN(TranslationTest)
#include "tst_translation.moc"
