// The template value object: validation, normalisation, the starters and the label tables.
#include <QtTest>

#include "core/templates/dynamic_template.h"
#include "templates_helper.h"

using namespace dynamic_templates;
using tpl::j;

// Most tests build a template from a small map and read back either the cleaned values or the
// message of the refusal.
class DynamicTemplateTest : public QObject {
  Q_OBJECT
 private slots:
  // Only a name and a kind are given, so the other values checked here are defaults: all sections
  // in the order of the label table, nothing required, version 1 and a generated id of 24 hex
  // digits.
  void minimalMapIsNormalised() {
    const Json given = j("{'name':'  游戏分享  ','kind':'game'}");
    const DynamicTemplate t(given);
    QCOMPARE(t.name(), QStringLiteral("游戏分享"));
    QCOMPARE(t.sections(), keysOf(dynamicSectionLabels()));
    QVERIFY(t.required().isEmpty());
    QCOMPARE(t.version(), 1);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{24}$")).match(t.id()).hasMatch());
    QCOMPARE(t.titleFormat(), QStringLiteral("{title}{rj}"));
    QVERIFY(t.proofWhenPurchased());
    QCOMPARE(given, j("{'name':'  游戏分享  ','kind':'game'}"));  // the given map stays as it was
  }

  // An empty message marks a map that must be accepted, so the limits can be tested from both
  // sides in one table.
  void refusals_data() {
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("message");
    const QString nameOrKind = QStringLiteral("请填写模板名称并选择作品类型");
    QTest::newRow("kind auto") << "{'name':'a','kind':'auto'}" << nameOrKind;
    QTest::newRow("unknown kind") << "{'name':'a','kind':'novel'}" << nameOrKind;
    QTest::newRow("blank name") << "{'name':'   ','kind':'game'}" << nameOrKind;
    QTest::newRow("unknown field") << "{'name':'a','kind':'game','required':['tags']}"
                                   << "模板包含未知字段";
    // The sections form an order, so a repeated one is refused. A repeated required field is
    // merely dropped, as listsAreCleaned shows.
    QTest::newRow("section twice") << "{'name':'a','kind':'game','sections':['proof','proof']}"
                                   << "模板段落顺序无效";
    QTest::newRow("unknown section") << "{'name':'a','kind':'game','sections':['intro']}"
                                     << "模板段落顺序无效";
    // A format that is present but empty is refused, while an absent one falls back to the
    // default, as the last row shows.
    QTest::newRow("empty format") << "{'name':'a','kind':'game','title_format':''}"
                                  << "标题格式需包含 {title}，最多300字";
    QTest::newRow("format without title") << "{'name':'a','kind':'game','title_format':'{rj}'}"
                                          << "标题格式需包含 {title}，最多300字";
    // The placeholder is 7 characters long, so 294 more make 301, one over the limit.
    QTest::newRow("format 301")
        << QStringLiteral("{'name':'a','kind':'game','title_format':'{title}%1'}").arg(QString(294, u'x'))
        << "标题格式需包含 {title}，最多300字";
    // 7 + 293 = 300, which is still accepted, so the limit is inclusive.
    QTest::newRow("format 300")
        << QStringLiteral("{'name':'a','kind':'game','title_format':'{title}%1'}").arg(QString(293, u'x'))
        << "";
    QTest::newRow("absent format") << "{'name':'a','kind':'other'}"
                                   << "";
  }
  void refusals() {
    QFETCH(QString, map);
    QFETCH(QString, message);
    const Json given = j(map.toUtf8().constData());
    QCOMPARE(tpl::formatError([&] { DynamicTemplate t(given); }), message);
  }

  void listsAreCleaned() {
    // The second title and the number are dropped silently, and the empty section list is replaced
    // by all five sections.
    const DynamicTemplate t(j("{'name':'a','kind':'game','required':['title','title',5],'sections':[]}"));
    QCOMPARE(t.required(), QStringList{QStringLiteral("title")});
    QCOMPARE(t.sections().size(), 5);
    // Bad entries in a list are tolerated, but a plain string in place of the list throws.
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             DynamicTemplate(j("{'name':'a','kind':'game','required':'title'}")));
  }

  // Versions end up between 1 and 1000000. Text holding a number is read as that number, other
  // text gives 1, and a fraction is cut off, so 7.9 becomes 7.
  void versionIsClamped_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("expected");
    QTest::newRow("0") << "0" << 1;
    QTest::newRow("-5") << "-5" << 1;
    QTest::newRow("abc") << "'abc'" << 1;
    QTest::newRow("2000000") << "2000000" << 1000000;
    QTest::newRow("'42'") << "'42'" << 42;
    QTest::newRow("7.9") << "7.9" << 7;
  }
  void versionIsClamped() {
    QFETCH(QString, version);
    QFETCH(int, expected);
    // The row is pasted in as it stands, so its own quotes decide whether the version is a JSON
    // string or a number.
    const QByteArray map = "{'name':'a','kind':'game','version':" + version.toUtf8() + "}";
    QCOMPARE(DynamicTemplate(j(map.constData())).version(), expected);
  }

  // Proof stays required unless the flag is exactly the JSON value false. Null, zero and the text
  // 'false' all leave it on.
  void onlyBooleanFalseTurnsProofOff_data() {
    QTest::addColumn<QString>("flag");
    QTest::addColumn<bool>("expected");
    QTest::newRow("absent") << "" << true;
    QTest::newRow("null") << ",'proof_when_purchased':null" << true;
    QTest::newRow("text") << ",'proof_when_purchased':'false'" << true;
    QTest::newRow("zero") << ",'proof_when_purchased':0" << true;
    QTest::newRow("false") << ",'proof_when_purchased':false" << false;
  }
  void onlyBooleanFalseTurnsProofOff() {
    QFETCH(QString, flag);
    QFETCH(bool, expected);
    // Each flag brings its own leading comma, so the empty row leaves the key out altogether.
    const QByteArray map = "{'name':'a','kind':'game'" + flag.toUtf8() + "}";
    QCOMPARE(DynamicTemplate(j(map.constData())).proofWhenPurchased(), expected);
  }

  void startersAndLabels() {
    const QList<DynamicTemplate> starters = starterDynamicTemplates();
    QStringList ids;
    for (const auto& s : starters) ids.append(s.id());
    // The lines below pick starters by position, and gameTask() takes the first, so this order
    // matters beyond this test.
    QCOMPARE(ids, (QStringList{"starter.game", "starter.asmr", "starter.comic", "starter.animation",
                               "starter.other"}));
    QCOMPARE(starters[1].json()["aliases"], "音声分享 ASMR / 音声");
    QCOMPARE(starters[4].name(), QStringLiteral("通用分享"));
    QCOMPARE(starters[0].required(),
             (QStringList{"title", "source", "cover", "description", "download", "category"}));
    QVERIFY(QString::fromStdString(starters[0].json()["source_url"])
                .endsWith(QStringLiteral("/guidance?type=0")));
    QCOMPARE(dynamicStatusLabel(QStringLiteral("website_draft")), QStringLiteral("官网草稿"));
    QCOMPARE(dynamicStatusLabel(QStringLiteral("publish")), QStringLiteral("已发布"));
    // A status without a label comes back unchanged, so an unfamiliar value is still shown to the
    // user.
    QCOMPARE(dynamicStatusLabel(QStringLiteral("archived")), QStringLiteral("archived"));
    // Anything but an object is copied as an empty object, so callers can go on to use keys.
    QCOMPARE(copyDynamicJson(Json::array()), Json::object());
  }
};

QTEST_GUILESS_MAIN(DynamicTemplateTest)
#include "tst_dynamic_template.moc"
