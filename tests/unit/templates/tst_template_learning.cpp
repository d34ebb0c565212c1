// Templates learned from an example page, the refinement request, the strict reading of AI
// proposals, and the refinement call against a fake AI service and a fake user endpoint on
// loopback TLS.
#include <QtTest>

#include "core/ai/ai_transport.h"
#include "core/config/deployment.h"
#include "core/templates/template_learning.h"
#include "core/templates/template_refinement.h"
#include "fake_ai_service.h"
#include "fake_deployment.h"
#include "fake_server.h"
#include "templates_helper.h"
#include "test_await.h"

using namespace dynamic_templates;
using tpl::j;

namespace {

// parseDynamicTemplateProposal refuses with this one message whatever is wrong with the reply; the
// one below comes from applyDynamicTemplateProposal and from a refinement request for a bad
// template.
const QString unreadable = QStringLiteral("AI 没有返回有效的模板对象，原模板已保留");
const QString invalid = QStringLiteral("AI 模板结构无效，原模板已保留");

// A proposal that passes, with exactly the seven keys allowed. Its required keys, its two sections
// and the false proof flag differ from the game starter's, so a test can tell an applied proposal
// from the template it started from.
Json proposal() {
  return j(
      "{'name':'游戏分享 · "
      "完善','kind':'game','required':['title','code'],'sections':['description','download'],"
      "'proof_when_purchased':false,'title_format':'[{title}]{rj}','notes':'提取码必填'}");
}

// The game starter with only its version number replaced. The id stays starter.game, which the
// identity test below relies on.
DynamicTemplate gameAtVersion(int version) {
  Json map = starterDynamicTemplates().first().json();
  map["version"] = version;
  return DynamicTemplate(map);
}

}  // namespace

// The tests run from the pure functions (learning, building the request, reading a proposal) to
// sendTemplateRefine over the network. Both servers live as long as the test object, so their
// recorded requests and handlers carry over from one test to the next; the network tests clear the
// requests they depend on and set their own replies.
class TemplateLearningTest : public QObject {
  Q_OBJECT
  FakeServer service;
  // Stands for the user's own chat-completion endpoint. It is reached only through the address in
  // the settings, never through the deployment.
  FakeServer endpoint;
  // Holds the deployment file that initTestCase writes.
  QTemporaryDir dir;

 private slots:
  // The built-in service's address comes from the current deployment, so this must run before a
  // request is sent without custom settings. QtTest calls it once, ahead of the tests.
  void initTestCase() {
    FakeDeployment fake;
    fake.setService(service);
    deployment::setCurrent(deployment::load(fake.write(dir.path() + QStringLiteral("/deployment.json"))));
  }

  // A page goes in as title, text and blocks; the kind, the section order, the required keys and
  // the name are all worked out from it.
  void learnsFromAPage() {
    const DynamicTemplate t = learnDynamicTemplate(
        j("{'title':'夜の森 ASMR','text':'提取码一栏必须填写。下载见网盘','url':'https://a.example.com/p',"
          "'blocks':[{'kind':'p','text':'下载地址'},{'kind':'h3','text':'作品介绍'},{'kind':'p','text':'"
          "再说下载'}]}"));
    // No work_type is given, so the kind is read from the page's own words.
    QCOMPARE(t.kind(), QStringLiteral("asmr"));
    // The blocks set the front of the order: the first speaks of the download, the second of the
    // introduction, and the third names the download again without adding a second entry. The
    // sections the page does not mention follow in their usual order.
    QCOMPARE(t.sections(), (QStringList{"download", "description", "metadata", "proof", "source"}));
    // The page's text decides how long this list is: these seven keys, against five for the bare
    // text 'x' at the end of the test.
    QCOMPARE(t.required(),
             (QStringList{"title", "source", "cover", "description", "category", "download", "code"}));
    QCOMPARE(t.name(), QStringLiteral("夜の森 ASMR · 模板"));
    QCOMPARE(t.version(), 1);
    QCOMPARE(t.json()["origin"], "learned");
    QCOMPARE(t.json()["source_url"], "https://a.example.com/p");
    // The excerpt is the title, a line break and the text; the blocks are not part of it.
    QCOMPARE(t.json()["source_excerpt"], "夜の森 ASMR\n提取码一栏必须填写。下载见网盘");

    // Without a title the name falls back to a general word, and a stated work_type wins over what
    // the text suggests.
    const DynamicTemplate untitled = learnDynamicTemplate(j("{'work_type':'comic','text':'Steam'}"));
    QCOMPARE(untitled.name(), QStringLiteral("网页 · 模板"));
    QCOMPARE(untitled.kind(), QStringLiteral("comic"));
    // 'auto' counts as no choice, so here the text does decide.
    QCOMPARE(learnDynamicTemplate(j("{'work_type':'auto','text':'steam 页面'}")).kind(),
             QStringLiteral("game"));
    QCOMPARE(learnDynamicTemplate(j("{'text':'x'}")).required().size(), 5);
  }

  // What the model is sent: the template's editable keys as JSON text in the first segment and the
  // page excerpt in the second.
  void refineRequest() {
    const Json request = dynamicTemplateRefineRequest(gameAtVersion(3));
    QCOMPARE(request["task"], "template_refine");
    QCOMPARE(request["title"], "游戏分享");
    QCOMPARE(request["sources"], Json::array());
    // Compared as one string, so the order of the keys matters too. Id, version and aliases are
    // left out; the model cannot change them.
    QCOMPARE(request["segments"][0]["text"],
             "{\"name\":\"游戏分享\",\"kind\":\"game\",\"required\":[\"title\",\"source\",\"cover\","
             "\"description\","
             "\"download\",\"category\"],\"sections\":[\"metadata\",\"description\",\"proof\",\"download\","
             "\"source\"],"
             "\"proof_when_purchased\":true,\"title_format\":\"{title}{rj}\",\"notes\":"
             "\"原标题保留；来源链接满足一种即可。"
             "自购时提供证明。请结合官网须知确认。\"}");
    // The starter was not learned from a page, so a fixed sentence takes the place of the excerpt.
    QCOMPARE(request["segments"][1]["text"], "没有提供外部网页范例，请参考已有模板说明。");

    Json map = starterDynamicTemplates().first().json();
    map["source_excerpt"] = QString(2000, u'字').toStdString();
    // A long excerpt is cut rather than refused: 2000 characters go in, 1800 come out.
    QCOMPARE(QString::fromStdString(dynamicTemplateRefineRequest(DynamicTemplate(map))["segments"][1]["text"])
                 .size(),
             1800);
    // Notes of exactly 1000 characters pass; there is nothing to compare, as a refusal would throw
    // and fail the test. One more character is refused below.
    map["notes"] = QString(1000, u'n').toStdString();
    dynamicTemplateRefineRequest(DynamicTemplate(map));
    map["notes"] = QString(1001, u'n').toStdString();
    map["name"] = "bad\nname";  // the length test comes first
    QCOMPARE(tpl::formatError([&] { dynamicTemplateRefineRequest(DynamicTemplate(map)); }),
             QStringLiteral("模板说明超过1000字，请精简后再使用 AI 完善"));
    // The notes are short again, so the structure check is reached this time. The map still
    // carries the name with the line break from above.
    map["notes"] = "<script>x</script>";
    QCOMPARE(tpl::formatError([&] { dynamicTemplateRefineRequest(DynamicTemplate(map)); }), invalid);
  }

  // Each row replaces or adds top-level keys of the valid proposal, so a refused row has a single
  // cause.
  void proposals_data() {
    QTest::addColumn<QString>("change");  // applied over the valid proposal
    QTest::addColumn<bool>("accepted");
    QTest::newRow("valid") << "{}" << true;
    QTest::newRow("eighth key") << "{'extra':1}" << false;
    QTest::newRow("kind auto") << "{'kind':'auto'}" << false;
    QTest::newRow("proof as text") << "{'proof_when_purchased':'true'}" << false;
    QTest::newRow("empty sections") << "{'sections':[]}" << false;
    QTest::newRow("required twice") << "{'required':['title','title']}" << false;
    QTest::newRow("script in notes") << "{'notes':'<script>alert(1)</script>'}" << false;
    QTest::newRow("javascript in format") << "{'title_format':'{title} javascript :x'}" << false;
    QTest::newRow("dlbox in name") << "{'name':'[dlbox a]'}" << false;
    // The doubled backslash leaves \t for the JSON parser, so the format holds a real tab. A tab
    // is accepted where the line break of the next row is not.
    QTest::newRow("tab in format") << "{'title_format':'{title}\\t{rj}'}" << true;
    QTest::newRow("line break in format") << "{'title_format':'{title}\\n'}" << false;
    QTest::newRow("control character") << "{'notes':'a\\u0007'}" << false;
    QTest::newRow("name of 61") << QStringLiteral("{'name':'%1'}").arg(QString(61, u'n')) << false;
    QTest::newRow("blank name") << "{'name':'  '}" << false;
    QTest::newRow("format without title") << "{'title_format':'{rj}'}" << false;
  }
  // Runs each change through both entries, which must agree on what is valid and differ only in
  // the message.
  void proposals() {
    QFETCH(QString, change);
    QFETCH(bool, accepted);
    Json p = proposal();
    p.update(j(change.toUtf8().constData()));
    const DynamicTemplate from = gameAtVersion(3);
    QCOMPARE(tpl::formatError([&] { applyDynamicTemplateProposal(from, p); }),
             accepted ? QString() : invalid);
    // Given an object instead of text, parsing skips the reply format and still applies the same
    // rules, under its own message.
    QCOMPARE(tpl::formatError([&] { parseDynamicTemplateProposal(p, from); }),
             accepted ? QString() : unreadable);
  }

  // A proposal changes only its seven keys; id, version and aliases come from the template it is
  // applied to. The version is not raised here, as numbering belongs to the store.
  void validProposalKeepsIdentity() {
    const DynamicTemplate next = applyDynamicTemplateProposal(gameAtVersion(3), proposal());
    QCOMPARE(next.id(), QStringLiteral("starter.game"));
    QCOMPARE(next.version(), 3);
    QCOMPARE(next.json()["aliases"], "游戏分享 游戏");
    QCOMPARE(next.required(), (QStringList{"title", "code"}));
    QVERIFY(!next.proofWhenPurchased());
    auto store = tpl::memoryStore();
    // Both saves pass the number 3, yet the store counts on from what it holds: the starter's 1 is
    // followed by 2 and then 3.
    store->saveTemplate(gameAtVersion(3).json());
    store->saveTemplate(gameAtVersion(3).json());
    const DynamicTemplate saved = store->saveTemplate(next.json());  // the store held versions 1 to 3
    QCOMPARE(saved.version(), 4);
    QCOMPARE(saved.required(), next.required());
  }

  // The reply as plain text, the form a chat model returns: a code fence may surround the object,
  // with or without a language label, but nothing else may stand before it.
  void replyTexts_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("accepted");
    const QString body = QString::fromStdString(proposal().dump());
    QTest::newRow("fenced json") << "\n\n```json\n" + body + "\n```\n\n" << true;
    QTest::newRow("bare fence") << "```" + body + "```" << true;
    QTest::newRow("text before the fence") << "这是结果：```json\n" + body + "\n```" << false;
    QTest::newRow("not json") << "{name:" << false;
    QTest::newRow("a list") << "[1]" << false;
    // The limit counts UTF-8 bytes. The body holds Chinese text, whose characters take several
    // bytes each, so the padding is worked out from toUtf8(); every added space is one byte, which
    // makes the total exactly 16000.
    QTest::newRow("16000 bytes") << body + QString(16000 - body.toUtf8().size(), u' ') << true;
    QTest::newRow("16001 bytes") << body + QString(16001 - body.toUtf8().size(), u' ') << false;
  }
  void replyTexts() {
    QFETCH(QString, reply);
    QFETCH(bool, accepted);
    QCOMPARE(
        tpl::formatError([&] { parseDynamicTemplateProposal(Json(reply.toStdString()), gameAtVersion(1)); }),
        accepted ? QString() : unreadable);
  }

  // With custom set to true the request goes to the user's address as a chat completion, and the
  // reply's content is read as a proposal.
  void refinesOverTheUsersEndpoint() {
    endpoint.clearRequests();
    endpoint.on("POST", "/v1/chat/completions",
                fake_ai::chatCompletion("```json\n" + QString::fromStdString(proposal().dump()) + "\n```"));
    AiTransport transport;
    const DynamicTemplate from = gameAtVersion(2);
    const Json request = dynamicTemplateRefineRequest(from);
    const Json settings = Json::object({{"custom", true},
                                        {"address", endpoint.origin().toStdString()},
                                        {"key", "sk-test"},
                                        {"model", "m1"}});
    // The token argument belongs to the built-in service. The header checked below carries the key
    // from the settings instead.
    const Json reply =
        test::await(sendTemplateRefine(transport, settings, QStringLiteral("unused"), request));
    QCOMPARE(parseDynamicTemplateProposal(reply, from).name(), QStringLiteral("游戏分享 · 完善"));
    const RecordedRequest sent = endpoint.lastRequest();
    QCOMPARE(sent.header("authorization"), QByteArray("Bearer sk-test"));
    const Json body = sent.json();
    // Collected in the order they were sent, which is not alphabetical: the JSON type keeps
    // insertion order.
    QStringList keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys.append(QString::fromStdString(it.key()));
    QCOMPARE(keys, (QStringList{"model", "stream", "max_tokens", "temperature", "messages"}));
    QCOMPARE(body["max_tokens"], 2500);
    QCOMPARE(body["messages"][0]["content"], refinementInstructions().toStdString());
    QCOMPARE(fake_ai::userMessage(sent), request);

    // The list of choices is not empty, but neither entry is an object with a message. The 502 is
    // the client's own code for a reply it cannot use.
    endpoint.on("POST", "/v1/chat/completions", FakeReply::json(j("{'choices':[1,'x']}")));
    QCOMPARE(tpl::apiFailure([&] { test::await(sendTemplateRefine(transport, settings, {}, request)); }),
             QStringLiteral("502 AI 没有返回模板结果"));
  }

  // Settings without custom select the built-in service, which gets the request itself as the
  // body, without the chat wrapper, and the token as bearer.
  void refinesOverTheBuiltInService() {
    service.clearRequests();
    service.on("POST", "/ai/v3/task", fake_ai::serviceTask(proposal()));
    AiTransport transport;
    const DynamicTemplate from = gameAtVersion(1);
    const Json request = dynamicTemplateRefineRequest(from);
    const Json reply =
        test::await(sendTemplateRefine(transport, Json::object(), QStringLiteral("tok"), request));
    QCOMPARE(parseDynamicTemplateProposal(reply, from).sections(), (QStringList{"description", "download"}));
    QCOMPARE(service.lastRequest().header("authorization"), QByteArray("Bearer tok"));
    QCOMPARE(service.lastRequest().json(), request);

    // The service's own status and error text reach the caller unchanged.
    service.on("POST", "/ai/v3/task", FakeReply::json(j("{'error':'今日额度已用完'}"), 429));
    QCOMPARE(tpl::apiFailure([&] {
               test::await(sendTemplateRefine(transport, Json::object(), QStringLiteral("tok"), request));
             }),
             QStringLiteral("429 今日额度已用完"));
  }

  // Each of these must fail on the machine, before a connection is made.
  void refusalsBeforeAnythingIsSent() {
    endpoint.clearRequests();
    service.clearRequests();
    AiTransport transport;
    Json request = dynamicTemplateRefineRequest(gameAtVersion(1));
    const auto failure = [&](const Json& settings, const Json& r) {
      return tpl::apiFailure([&] { test::await(sendTemplateRefine(transport, settings, {}, r)); });
    };
    QCOMPARE(failure(j("{'custom':true,'address':'https://a.example.com','key':'k','model':''}"), request),
             QStringLiteral("400 请先配置自定义 AI"));
    QCOMPARE(failure(j("{'custom':true,'address':'http://a.example.com','key':'k','model':'m'}"), request),
             QStringLiteral("400 API地址须为不含账号、查询参数的HTTPS地址"));
    // One segment alone exceeds the 12000 bytes allowed, so the check cannot depend on the size of
    // the rest.
    Json big = request;
    big["segments"][1]["text"] = std::string(12001, 'x');
    QCOMPARE(failure(Json::object(), big),
             QStringLiteral("413 模板与网页摘录超过12KB，请缩短模板说明后重试"));
    // Closing comes last, so that the failures above stem from the settings and the size and not
    // from a closed transport.
    transport.close();
    QCOMPARE(failure(Json::object(), request), QStringLiteral("499 已取消"));
    QVERIFY(endpoint.requests().isEmpty());
    QVERIFY(service.requests().isEmpty());
  }
};

QTEST_GUILESS_MAIN(TemplateLearningTest)
#include "tst_template_learning.moc"
