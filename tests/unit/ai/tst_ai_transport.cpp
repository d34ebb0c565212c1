// JSON requests of the AI transport (built-in service and user endpoints) and translation jobs,
// against TLS fakes on loopback.
#include <QtTest>

#include "ai_helper.h"
#include "base/failure.h"
#include "core/ai/ai_transport.h"

using aitest::apiFailure;

namespace {
// Returns the bytes unparsed, because the fakes send them as a raw response body.
QByteArray j(const char* text) { return QByteArray(text).replace('\'', '"'); }

// A chat-completion answer translating every segment of the request to "译" + its id.
FakeReply translateAll(const RecordedRequest& request) {
  // The user message's content is a JSON document stored as a string, so the request needs a
  // second parse to reach its segments.
  const Json body = request.json();
  const Json segments = Json::parse(body["messages"][1]["content"].get<std::string>())["segments"];
  Json translations = Json::array();
  for (const auto& piece : segments) {
    Json t = Json::object();
    t["id"] = piece["id"];
    // The text is derived from the id, so a test can tell which piece ended up in which block: id
    // "5" becomes "译5".
    t["text"] = "译" + piece["id"].get<std::string>();
    translations.push_back(t);
  }
  Json content = Json::object();
  content["translations"] = translations;
  Json message = Json::object();
  message["role"] = "assistant";
  // The answer is wrapped in a Markdown code fence, so a job can only succeed if the transport
  // unwraps it before parsing.
  message["content"] = "```json\n" + content.dump() + "\n```";
  Json choice = Json::object();
  choice["message"] = message;
  Json answer = Json::object();
  answer["choices"] = Json::array();
  answer["choices"].push_back(choice);
  return FakeReply::json(answer);
}

// Builds a translation request with one usable source of the given number of paragraphs. Zero
// gives an empty block list, which leaves no text to translate when the material is empty too.
Json request(int textBlocks, const QString& material = {}) {
  Json blocks = Json::array();
  for (int i = 0; i < textBlocks; ++i) {
    Json block = Json::object();
    block["kind"] = "p";
    block["text"] = "original " + std::to_string(i);
    blocks.push_back(block);
  }
  Json source = Json::object();
  source["url"] = "https://works.example.com/w/1";
  source["title"] = "Title";
  source["cover"] = "https://works.example.com/c.jpg";
  source["blocks"] = blocks;
  Json r = Json::object();
  r["sources"] = Json::array();
  r["sources"].push_back(source);
  r["sources"].push_back(42);  // not an object: dropped
  r["material"] = material.toStdString();
  r["type"] = "auto";
  return r;
}
}  // namespace

class AiTransportTest : public QObject {
  Q_OBJECT
  std::unique_ptr<aitest::PublicWeb> net;
  // Plays an endpoint entered by the user, while net->service plays the built-in service. Some
  // status rules depend on which of the two origins is called.
  FakeServer endpoint;

 private slots:
  void initTestCase() {
    net = std::make_unique<aitest::PublicWeb>();
    aitest::installServiceDoubles();
  }
  // Runs before each test function and each data row. The servers outlive the tests, so requests
  // left over from one row would spoil the request counts of the next.
  void init() {
    endpoint.clearRoutes();
    endpoint.clearRequests();
    net->service.clearRoutes();
    net->service.clearRequests();
  }

  // A request on a closed transport ends with 499 and never reaches the server. Closing twice must
  // behave like closing once.
  void closedTransportRefusesBeforeAnyConnection() {
    AiTransport transport;
    transport.close();
    transport.close();  // harmless
    const ApiFailure failure = apiFailure(transport.json(endpoint.url("/x")));
    QCOMPARE(failure.code(), 499);
    QCOMPARE(failure.message(), QStringLiteral("已取消"));
    QVERIFY(endpoint.requests().isEmpty());
  }

  void answersAndHeaders() {
    endpoint.on("GET", "/list", FakeReply::text("[1,2]", 200, "application/json"));
    endpoint.on("POST", "/obj", FakeReply::text(j("{'ok':true}"), 201, "application/json"));
    AiTransport transport;
    // The array is valid JSON but not an object, and the caller gets an empty object instead of an
    // error.
    QCOMPARE(test::await(transport.json(endpoint.url("/list"))), Json::object());
    const RecordedRequest get = endpoint.lastRequest();
    QCOMPARE(get.header("accept"), QByteArray("application/json"));
    QCOMPARE(get.header("user-agent"), QByteArray("Lyrano-AI/1"));
    QVERIFY(!get.hasHeader("authorization"));
    QVERIFY(!get.hasHeader("content-type"));

    AiTransport::JsonOptions options;
    // The keys are put in as "b" then "a". The byte comparison at the end expects that order, and
    // the Chinese text as plain UTF-8 rather than as escapes.
    Json body = Json::object();
    body["b"] = 2;
    body["a"] = "中";
    // Setting a body is what turns the request into a POST with a JSON content type; the call
    // above had none and went out as GET. The 201 answer counts as success.
    options.body = body;
    options.token = QStringLiteral("sk-1");
    options.accept = "application/dns-json";
    QCOMPARE(test::await(transport.json(endpoint.url("/obj"), options))["ok"], true);
    const RecordedRequest post = endpoint.lastRequest();
    QCOMPARE(post.method, QByteArray("POST"));
    QCOMPARE(post.header("authorization"), QByteArray("Bearer sk-1"));
    QCOMPARE(post.header("accept"), QByteArray("application/dns-json"));
    QCOMPARE(post.header("content-type"), QByteArray("application/json; charset=utf-8"));
    QCOMPARE(post.body, QByteArray("{\"b\":2,\"a\":\"中\"}"));
  }

  void statusRules_data() {
    // The first two columns are independent: which server receives the request, and whether the
    // caller marks it as built-in. The server's own error text is shown only if both are true;
    // otherwise the user gets the general message with the status.
    QTest::addColumn<bool>("onService");
    QTest::addColumn<bool>("builtin");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    const QString other429 = QStringLiteral("服务返回 429，请检查地址、权限、额度及模型（不自动跟随跳转）");
    QTest::newRow("html 200") << false << false << 200 << QByteArray("<html></html>")
                              << QByteArray("text/html") << 502
                              << QStringLiteral("服务没有返回JSON，请检查接口地址");
    // The byte 0xFF can't occur in UTF-8. The answer is refused as not being JSON, although its
    // type and its braces look right.
    QTest::newRow("bad utf-8") << false << false << 200 << QByteArray("{\"a\":\"\xff\"}")
                               << QByteArray("application/json") << 502
                               << QStringLiteral("服务没有返回JSON，请检查接口地址");
    QTest::newRow("301 not followed")
        << false << false << 301 << QByteArray() << QByteArray("text/plain") << 301
        << QStringLiteral("服务返回 301，请检查地址、权限、额度及模型（不自动跟随跳转）");
    QTest::newRow("builtin error text")
        << true << true << 429 << j("{'error':'今日额度已用完'}") << QByteArray("application/json") << 429
        << QStringLiteral("今日额度已用完");
    QTest::newRow("builtin empty body") << true << true << 429 << QByteArray() << QByteArray("text/plain")
                                        << 429 << QStringLiteral("内置AI暂时不可用");
    QTest::newRow("builtin no error key")
        << true << true << 503 << j("{'message':'x'}") << QByteArray("application/json") << 503
        << QStringLiteral("内置AI暂时不可用");
    // The body is 16422 bytes: 16400 of padding and 22 around it. The "error" text is then not
    // used, but the status stays 500 and doesn't turn into a size error.
    QTest::newRow("builtin error body over 16384")
        << true << true << 500 << QByteArray("{\"error\":\"x\",\"pad\":\"" + QByteArray(16400, 'a') + "\"}")
        << QByteArray("application/json") << 500 << QStringLiteral("内置AI暂时不可用");
    // A redirect gets the general message even from the built-in service, unlike the 429 and 503
    // rows above.
    QTest::newRow("builtin redirect")
        << true << true << 302 << QByteArray() << QByteArray("text/plain") << 302
        << QStringLiteral("服务返回 302，请检查地址、权限、额度及模型（不自动跟随跳转）");
    QTest::newRow("service, not builtin")
        << true << false << 429 << j("{'error':'x'}") << QByteArray("application/json") << 429 << other429;
    QTest::newRow("builtin, other origin")
        << false << true << 429 << j("{'error':'x'}") << QByteArray("application/json") << 429 << other429;
  }
  void statusRules() {
    QFETCH(bool, onService);
    QFETCH(bool, builtin);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(int, code);
    QFETCH(QString, message);
    FakeServer& server = onService ? net->service : endpoint;
    FakeReply reply = FakeReply::text(body, status, contentType);
    // The target is a route that would answer with valid JSON. A followed redirect would thus show
    // up both as a missing failure and as a second request.
    if (status == 301 || status == 302) reply.header("Location", server.origin().toUtf8() + "/elsewhere");
    server.on("*", "/ai/v3/task", reply);
    server.on("GET", "/elsewhere", FakeReply::json(Json::object()));
    AiTransport transport;
    AiTransport::JsonOptions options;
    options.builtin = builtin;
    const ApiFailure failure = apiFailure(transport.json(server.url("/ai/v3/task"), options));
    QCOMPARE(failure.code(), code);
    QCOMPARE(failure.message(), message);
    QCOMPARE(server.requests().size(), 1);  // redirects are never followed
  }

  // The two limits fail differently: a body of 5000 bytes against a maximum of 1000 is an
  // ApiFailure with 413, while a server that sends no answer within 200 ms raises TimeoutError.
  void sizeBoundAndHeadTimeout() {
    endpoint.on("GET", "/big", FakeReply::text(QByteArray(5000, 'a'), 200, "application/json"));
    endpoint.on("GET", "/slow", FakeReply::stalled());
    AiTransport transport;
    AiTransport::JsonOptions small;
    small.max = 1000;
    const ApiFailure failure = apiFailure(transport.json(endpoint.url("/big"), small));
    QCOMPARE(failure.code(), 413);
    QCOMPARE(failure.message(), QStringLiteral("返回内容过大"));

    AiTransport::JsonOptions quick;
    quick.timeout = std::chrono::milliseconds(200);
    QVERIFY_THROWS_EXCEPTION(TimeoutError, test::await(transport.json(endpoint.url("/slow"), quick)));
  }

  void closeAbortsPendingRequests() {
    endpoint.on("GET", "/stall", FakeReply::stalled());
    AiTransport transport;
    auto pending = transport.json(endpoint.url("/stall"));
    // The request must have reached the server before close(), or the test would check the refusal
    // of a closed transport instead of the abort of a running request.
    QVERIFY(endpoint.waitForRequestsTo("/stall"));
    transport.close();
    QVERIFY_THROWS_EXCEPTION(NetworkError, test::await(std::move(pending)));
    // The aborted request ends in NetworkError, whereas one started after close() is refused with
    // 499.
    QCOMPARE(apiFailure(transport.json(endpoint.url("/stall"))).code(), 499);
  }

  // Its owner deletes the transport with a translation batch waiting for its answer and a read
  // half-way through its body: both end as cancelled, and nothing runs on in the freed transport.
  void destroyedWhileRequestsAreInFlight() {
    endpoint.on("POST", "/v1/chat/completions", FakeReply::stalled());
    FakeReply trickle;
    trickle.header("Content-Type", "application/json");
    // The first chunk comes with the head and the second a minute later, so the body is still open
    // when the transport is deleted.
    trickle.chunks = {"{", "}"};
    trickle.chunkDelayMs = 60000;
    endpoint.on("GET", "/trickle", trickle);
    auto transport = std::make_unique<AiTransport>();
    std::vector<QCoro::Task<>> pending;
    // Wraps the typed task in a Task without a result, so that both kinds fit in one vector. The
    // task is passed as a parameter because the coroutine frame keeps its parameters, while a
    // capture would die with the temporary lambda.
    pending.push_back([](QCoro::Task<AiDraft> job) -> QCoro::Task<> {
      co_await std::move(job);
    }(transport->custom(endpoint.origin(), QStringLiteral("k"), QStringLiteral("m"), request(2))));
    pending.push_back([](QCoro::Task<Json> read) -> QCoro::Task<> {
      co_await std::move(read);
    }(transport->json(endpoint.url("/trickle"))));
    // Both requests must be at the server before the deletion, otherwise one of the two states
    // would go untested.
    QTRY_COMPARE(endpoint.requests().size(), 2);
    QTest::qWait(100);  // the trickle's head arrives meanwhile
    // Deletes the transport while both coroutines are suspended inside its calls.
    transport.reset();
    // Each task has to finish with an error. A broken connection and a cancellation with 499 are
    // both accepted, since the two requests stop at different points.
    for (auto& task : pending) {
      try {
        test::await(std::move(task));
        QFAIL("a request outlived its transport");
      } catch (const NetworkError&) {
      } catch (const ApiFailure& failure) {
        QCOMPARE(failure.code(), 499);
      }
    }
  }

  // Follows a whole job. The pieces are numbered 0 to 5 and go out in pairs, and the answers
  // return to the blocks by id. The slash after the address must not double in the path, and an
  // address without a path gets "/v1".
  void translationJob() {
    endpoint.on("POST", "/v1/chat/completions", translateAll);
    AiTransport transport;
    // 5 text blocks and the pasted material: 6 pieces, 3 batches.
    const AiDraft draft =
        test::await(transport.custom(endpoint.origin() + "/", QStringLiteral(" key "),
                                     QStringLiteral(" model-x "), request(5, QStringLiteral(" 粘贴 "))));
    const auto sent = endpoint.requestsTo("/v1/chat/completions");
    QCOMPARE(sent.size(), 3);
    const Json first = sent[0].json();
    QCOMPARE(first["model"], "model-x");
    QCOMPARE(first["stream"], false);
    // Key and model name are sent without the spaces given around them, unlike the pasted
    // material.
    QCOMPARE(sent[0].header("authorization"), QByteArray("Bearer key"));
    QVERIFY(QString::fromStdString(first["messages"][0]["content"].get<std::string>())
                .startsWith("/no_think\n你是忠实的中文翻译器。"));
    QCOMPARE(first["messages"][0]["role"], "system");
    QCOMPARE(first["messages"][1]["role"], "user");
    QCOMPARE(Json::parse(first["messages"][1]["content"].get<std::string>())["segments"][0]["text"],
             "original 0");
    const Json last = Json::parse(sent[2].json()["messages"][1]["content"].get<std::string>());
    QCOMPARE(last["segments"][1]["text"], " 粘贴 ");  // the material, untrimmed, last
    // The request said "auto", which a draft can't carry, so the job settles on "other".
    QCOMPARE(draft.draft()["type"], "other");
    QCOMPARE(draft.draft()["blocks"][5]["text"], "译5");
    // The entry 42 beside the real source is gone.
    QCOMPARE(draft.draft()["sources"].size(), 1u);
  }

  void translationJobFailures() {
    AiTransport transport;
    // The address is unusable as well, so this also fixes the order of the checks: the model name
    // is examined first.
    ApiFailure blank =
        apiFailure(transport.custom(QStringLiteral("http://bad"), {}, QStringLiteral("   "), request(2)));
    QCOMPARE(blank.code(), 400);
    QCOMPARE(blank.message(), QStringLiteral("请填写模型名称"));
    // Plain HTTP to a named host is refused before a connection is tried.
    ApiFailure address = apiFailure(
        transport.custom(QStringLiteral("http://api.example.com"), {}, QStringLiteral("m"), request(2)));
    QCOMPARE(address.code(), 400);
    QCOMPARE(address.message(), QStringLiteral("API地址须为不含账号、查询参数的HTTPS地址"));
    // No text: nothing is sent and the (empty) draft is assembled at once.
    QCOMPARE(test::await(transport.custom(QStringLiteral("http://bad"), {}, QStringLiteral("m"), request(0)))
                 .title(),
             QStringLiteral("Title"));

    // Six paragraphs make three batches, and the second gets a 500. The third must never be sent,
    // so two requests arrive. The counter is captured by reference, so this route must not be
    // called after the function ends.
    int calls = 0;
    endpoint.on("POST", "/api/chat/completions", [&calls](const RecordedRequest& r) {
      return ++calls == 2 ? FakeReply::text("busy", 500) : translateAll(r);
    });
    // The address already has a path, so "/v1" is not added. The last call below gives the same
    // address without the final slash and reaches the same route.
    ApiFailure second =
        apiFailure(transport.custom(endpoint.origin() + "/api/", {}, QStringLiteral("m"), request(6)));
    QCOMPARE(second.code(), 500);
    QCOMPARE(endpoint.requests().size(), 2);  // stops at the failing batch
    // An empty key leaves the header out altogether instead of sending "Bearer" with nothing after
    // it.
    QVERIFY(!endpoint.lastRequest().hasHeader("authorization"));

    // The list of choices isn't empty, but neither entry is an object, so there is no message to
    // read. That gives 502 even though the HTTP status was 200.
    endpoint.on("POST", "/api/chat/completions",
                FakeReply::json(Json::parse(j("{'choices':[1,'x']}").toStdString())));
    ApiFailure none =
        apiFailure(transport.custom(endpoint.origin() + "/api", {}, QStringLiteral("m"), request(1)));
    QCOMPARE(none.code(), 502);
    QCOMPARE(none.message(), QStringLiteral("接口没有返回翻译结果"));
  }
};

QTEST_GUILESS_MAIN(AiTransportTest)
#include "tst_ai_transport.moc"
