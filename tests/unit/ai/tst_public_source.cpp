// Public source pages and article video resolution behind the address checks: names resolve
// through an injected lookup, pages come from a TLS front on a loopback address at port 443.
#include <qcoro/qcorotimer.h>

#include <QScopeGuard>
#include <QtTest>

#include "ai_helper.h"
#include "base/failure.h"
#include "core/ai/ai_transport.h"
#include "core/config/deployment.h"

using aitest::apiFailure;

namespace {
QByteArray j(const char* text) { return QByteArray(text).replace('\'', '"'); }
const QString privateMessage = QStringLiteral("来源解析到内网地址，无法提取。请使用公开作品链接");
const QString proxyMessage =
    QStringLiteral("当前代理DNS无法确认公开网页，请重试或粘贴作品介绍；无需关闭代理");

// Answers with status 200; the type can be changed to test which content types are accepted.
FakeReply html(const QByteArray& body, const QByteArray& type = "text/html; charset=utf-8") {
  return FakeReply::text(body, 200, type);
}
// Answer in the JSON form of DNS over HTTPS. Status 0 means no error and 3 means that the name
// doesn't exist. The address is included whatever the status, so a reader that ignores the status
// would accept a refused name.
FakeReply dnsAnswer(const char* address, int status = 0) {
  return FakeReply::text(QByteArray("{\"Status\":") + QByteArray::number(status) +
                             ",\"Question\":[{\"name\":\"fake.example.com.\",\"type\":1}],\"Answer\":[{"
                             "\"name\":\"fake.example.com.\",\"type\":1,\"data\":\"" +
                             address + "\"}]}",
                         200, "application/dns-json");
}
}  // namespace

// Two kinds of transport are used. The one from net->transport() accepts the loopback front as a
// target, which the page tests need, while a plain AiTransport applies the production rules and
// refuses loopback.
class PublicSourceTest : public QObject {
  Q_OBJECT
  std::unique_ptr<aitest::PublicWeb> net;

  // Clears the resolver along with the servers. An old answer would let a later test resolve a
  // name it never set up, and old call counts would break the checks on the number of lookups.
  void resetAll() {
    for (FakeServer* s : {&net->web, &net->doh1, &net->doh2, &net->steam}) {
      s->clearRoutes();
      s->clearRequests();
    }
    net->resolver->answers.clear();
    net->resolver->calls.clear();
  }

 private slots:
  void initTestCase() {
    net = std::make_unique<aitest::PublicWeb>();
    aitest::installServiceDoubles();
  }
  void init() { resetAll(); }

  // TLS goes to the checked address with the host name as the server name.
  void serverNameGoesOutWithThePinnedAddress() {
    aitest::HelloSniffer sniffer;
    // The name resolves straight to the sniffer, which reads the start of the TLS handshake and
    // never completes it. The request must therefore fail, and only the recorded names matter.
    net->resolver->answers[QStringLiteral("works.example.com")] = {{sniffer.address()}};
    auto transport = net->transport();
    try {
      test::await(transport->source(QStringLiteral("https://works.example.com/a")));
      QFAIL("the sniffer answers nothing");
    } catch (const NetworkError&) {
    }
    // Exactly one entry is expected: a single connection that announces the host name and not the
    // numeric address.
    QCOMPARE(sniffer.names, QStringList{QStringLiteral("works.example.com")});
  }

  // A name that answers public first and private next is looked up once: the connection goes to
  // the address that passed the check.
  void checkedAddressIsTheOneConnected() {
    net->resolver->answers[QStringLiteral("works.example.com")] = {{net->front.address()},
                                                                   {QHostAddress("10.0.0.1")}};
    net->web.on("GET", "/a", html("<p>hello</p>"));
    auto transport = net->transport();
    const Json material =
        test::await(transport->source(QStringLiteral(" https://works.example.com/a#intro ")));
    // The spaces around the address and the fragment "#intro" are removed before the request and
    // are missing from the reported address too.
    QCOMPARE(material["url"], "https://works.example.com/a");
    QCOMPARE(material["text"], "<p>hello</p>");
    QCOMPARE(net->resolver->calls.value(QStringLiteral("works.example.com")), 1);
    const RecordedRequest sent = net->web.lastRequest();
    // The request still names the host, although the connection was made to a numeric address.
    QCOMPARE(sent.header("host"), QByteArray("works.example.com"));
    QCOMPARE(sent.header("user-agent"), QByteArray("Lyrano-Public-Source/1"));
    QCOMPARE(sent.header("accept"), QByteArray("text/html"));
  }

  void pinnedIpv6Address() {
    // A second front on the IPv6 loopback address leads to the same web fake. It needs port 443
    // there, so the test is skipped if the port can't be opened.
    aitest::TlsFront v6(net->web.port(), QHostAddress::LocalHostIPv6);
    if (!v6.isListening()) QSKIP("[::1]:443 is taken");
    net->resolver->answers[QStringLiteral("six.example.com")] = {{QHostAddress::LocalHostIPv6}};
    net->web.on("GET", "/v6", html("<p>six</p>"));
    auto transport = net->transport();
    QCOMPARE(test::await(transport->source(QStringLiteral("https://six.example.com/v6")))["text"],
             "<p>six</p>");
    QCOMPARE(net->web.lastRequest().header("host"), QByteArray("six.example.com"));
  }

  void refusedResolutions_data() {
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("message");
    const QString none = QStringLiteral("来源域名不可用");
    // An empty answer is a failure of its own, with a different message from a forbidden address.
    QTest::newRow("no address") << QStringList{} << none;
    for (const char* a :
         {"10.1.2.3",         "127.0.0.1",   "0.0.0.0",       "169.254.169.254", "172.20.0.1",
          "192.168.0.10",     "100.64.1.1",  "224.0.0.251",   "192.0.0.170",     "192.0.2.10",
          "198.51.100.1",     "203.0.113.5", "::1",           "fe80::1",         "fd00::1",
          "::ffff:127.0.0.1", "ff02::1",     "2002:a00:1::1", "2001::1",         "2001:db8::5"})
      QTest::newRow(a) << QStringList{QString::fromLatin1(a)} << privateMessage;
    // One private address is enough to refuse the host, even if a public one comes first, because
    // any address of the answer might be the one connected to.
    QTest::newRow("public and private") << QStringList{"93.184.216.34", "10.0.0.1"} << privateMessage;
    QTest::newRow("fake and private") << QStringList{"198.18.0.5", "192.168.1.1"} << privateMessage;
  }
  // The production policy: every class outside the public ranges is refused before any connection.
  void refusedResolutions() {
    QFETCH(QStringList, addresses);
    QFETCH(QString, message);
    QList<QHostAddress> list;
    for (const QString& a : addresses) list.append(QHostAddress(a));
    net->resolver->answers[QStringLiteral("works.example.com")] = {list};
    // Built directly, not through net->transport(), so no exception for the loopback front
    // applies. Only the lookup is replaced.
    AiTransport transport;
    transport.setLookup(net->resolver->lookup());
    const ApiFailure failure = apiFailure(transport.source(QStringLiteral("https://works.example.com/a")));
    QCOMPARE(failure.code(), 400);
    QCOMPARE(failure.message(), message);
    // A refusal must not pass the host name on to the first outside resolver.
    QVERIFY(net->doh1.requests().isEmpty());
  }

  void proxyFakeAddressNeedsConfirmation() {
    net->resolver->answers[QStringLiteral("fake.example.com")] = {{QHostAddress("198.18.0.5")}};
    net->doh1.on("GET", "/resolve", dnsAnswer("93.184.216.34"));
    auto transport = net->transport();
    // The result is the local fake address and not 93.184.216.34. The public answer only confirms
    // the name; the connection has to go to the address the proxy knows.
    QCOMPARE(test::await(transport->checkSourceHost(QStringLiteral("fake.example.com"))),
             QHostAddress("198.18.0.5"));
    const RecordedRequest asked = net->doh1.lastRequest();
    QCOMPARE(asked.header("accept"), QByteArray("application/dns-json"));
    QCOMPARE(asked.queryItem("name"), QStringLiteral("fake.example.com"));
    QCOMPARE(asked.queryItem("type"), QStringLiteral("A"));
    // An empty subnet asks the resolver not to pass on any part of the client's address.
    QCOMPARE(asked.queryItem("edns_client_subnet"), QStringLiteral("0.0.0.0/0"));
    QVERIFY(transport->proxyConfirmations.contains(QStringLiteral("fake.example.com")));
    // Within the confirmation's 60 s no resolver is asked again.
    test::await(transport->checkSourceHost(QStringLiteral("fake.example.com")));
    QCOMPARE(net->doh1.requests().size(), 1);
    QVERIFY(net->doh2.requests().isEmpty());
  }

  void proxyConfirmationRules() {
    net->resolver->answers[QStringLiteral("fake.example.com")] = {{QHostAddress("198.18.0.5")}};
    // Every call creates a new transport. A confirmation is remembered per transport, so reusing
    // one would let an earlier success hide a later refusal.
    auto check = [this] {
      auto transport = net->transport();
      return test::await(transport->confirmProxyDns(QStringLiteral("fake.example.com")));
    };
    // The first resolver's "no such name" is final.
    net->doh1.on("GET", "/resolve", dnsAnswer("93.184.216.34", 3));
    net->doh2.on("GET", "/dns-query", dnsAnswer("93.184.216.34"));
    // The answer carries a public address together with status 3, so the status has to win over
    // the data. The second resolver would have said yes, and is not asked.
    QVERIFY(!check());
    QVERIFY(net->doh2.requests().isEmpty());
    // A failing first resolver hands over to the second.
    net->doh1.on("GET", "/resolve", FakeReply::text("down", 500));
    QVERIFY(check());
    QCOMPARE(net->doh2.lastRequest().queryItem("name"), QStringLiteral("fake.example.com"));
    QVERIFY(!net->doh2.lastRequest().rawQuery.contains("edns"));
    // A resolver that also sees the fake address confirms nothing; both failing is a refusal.
    net->doh2.on("GET", "/dns-query", dnsAnswer("198.18.0.5"));
    QVERIFY(!check());
    // A page instead of DNS data counts as a failure, so now neither resolver gives a usable
    // answer.
    net->doh2.on("GET", "/dns-query", FakeReply::text("<html>", 200, "text/html"));
    QVERIFY(!check());
    auto transport = net->transport();
    // confirmProxyDns only returns false; the surrounding host check turns that into the message
    // for the user.
    const ApiFailure refused = apiFailure(transport->checkSourceHost(QStringLiteral("fake.example.com")));
    QCOMPARE(refused.code(), 400);
    QCOMPARE(refused.message(), proxyMessage);
  }

  void redirects() {
    // The two public hosts lead to the same web fake and share its routes, so only the Host header
    // shows which one was addressed.
    net->serve(QStringLiteral("works.example.com"));
    net->serve(QStringLiteral("cdn.example.com"));
    net->resolver->answers[QStringLiteral("inside.example.com")] = {{QHostAddress("192.168.1.20")}};
    net->web.on("GET", "/r1", FakeReply::redirect("/r2", 301));
    net->web.on("GET", "/r2", FakeReply::redirect("https://cdn.example.com/r3", 307));
    // A relative target is resolved against the current page. "r4" seen from cdn.example.com/r3
    // stays on the CDN, not on the host where the chain began.
    net->web.on("GET", "/r3", FakeReply::redirect("r4", 308));
    net->web.on("GET", "/r4", html("<p>end</p>"));
    auto transport = net->transport();
    const Json material = test::await(transport->source(QStringLiteral("https://works.example.com/r1")));
    QCOMPARE(material["url"], "https://cdn.example.com/r4");
    // One request for each of r1, r2, r3 and r4: every hop is fetched once.
    QCOMPARE(net->web.requests().size(), 4);
    QCOMPARE(net->web.lastRequest().header("host"), QByteArray("cdn.example.com"));

    // The page redirects to itself, so only the limit on hops ends the chain.
    net->web.on("GET", "/loop", FakeReply::redirect("/loop", 302));
    ApiFailure loop = apiFailure(transport->source(QStringLiteral("https://works.example.com/loop")));
    QCOMPARE(loop.code(), 502);
    QCOMPARE(loop.message(), QStringLiteral("来源跳转过多，请粘贴公开作品介绍"));

    // Every target must pass the same checks as an address typed in by the user. The first three
    // fail by form: scheme, numeric host and port. The fourth looks fine and fails only once its
    // name is resolved.
    const struct {
      const char* location;
      int code;
      const char* message;
    } targets[] = {
        {"http://works.example.com/plain", 400, "请使用公开HTTPS作品链接"},
        {"https://127.0.0.1/x", 400, "请使用公开HTTPS作品链接"},
        {"https://works.example.com:8443/x", 400, "请使用公开HTTPS作品链接"},
        {"https://inside.example.com/x", 400, "来源解析到内网地址，无法提取。请使用公开作品链接"},
        {"", 502, "来源跳转无效"},
    };
    for (const auto& target : targets) {
      FakeReply reply = FakeReply::text("", 302);
      // The empty entry stands for a redirect without any Location header, which is an answer
      // error (502) and not a bad address (400).
      if (*target.location) reply.header("Location", target.location);
      net->web.on("GET", "/jump", reply);
      ApiFailure failure = apiFailure(transport->source(QStringLiteral("https://works.example.com/jump")));
      QCOMPARE(failure.code(), target.code);
      QCOMPARE(failure.message(), QString::fromUtf8(target.message));
    }
  }

  void pageAnswers() {
    net->serve(QStringLiteral("works.example.com"));
    net->web.on("GET", "/json", FakeReply::text("{}", 200, "application/json"));
    net->web.on("GET", "/gone", FakeReply::text("<html>", 404, "text/html"));
    // 0xE9 followed by a space is not valid UTF-8. In a page it becomes the replacement character
    // U+FFFD, bytes EF BF BD, and the rest stays readable, while a JSON answer with a bad byte is
    // refused as a whole.
    net->web.on("GET", "/bad", html("caf\xe9 ok", "text/plain"));
    net->web.on("GET", "/xhtml", html("<x/>", "application/xhtml+xml"));
    // One byte more than 2 MiB, which is 2097152 bytes.
    net->web.on("GET", "/huge", html(QByteArray(2097153, 'a')));
    auto transport = net->transport();
    // One has a good status and the wrong type, the other the right type and a bad status. Both
    // end with the same advice to paste the text.
    for (const char* path : {"/json", "/gone"}) {
      ApiFailure failure = apiFailure(transport->source(QStringLiteral("https://works.example.com") + path));
      QCOMPARE(failure.code(), 502);
      QCOMPARE(failure.message(), QStringLiteral("该网页无法直接提取，请粘贴公开作品介绍"));
    }
    QCOMPARE(test::await(transport->source(QStringLiteral("https://works.example.com/bad")))["text"],
             "caf\xef\xbf\xbd ok");
    QCOMPARE(test::await(transport->source(QStringLiteral("https://works.example.com/xhtml")))["text"],
             "<x/>");
    QCOMPARE(apiFailure(transport->source(QStringLiteral("https://works.example.com/huge"))).code(), 413);
  }

  void headTimeoutOfAPage() {
    net->serve(QStringLiteral("works.example.com"));
    net->web.on("GET", "/slow", FakeReply::stalled());
    auto transport = net->transport();
    // Starts from the default limits and shortens one of them, so the error can only come from
    // waiting for the head of the page.
    AiTransport::Limits limits;
    limits.pageHead = std::chrono::milliseconds(200);
    transport->setLimits(limits);
    QVERIFY_THROWS_EXCEPTION(
        TimeoutError, test::await(transport->source(QStringLiteral("https://works.example.com/slow"))));
  }

  void lookupTimeout() {
    auto transport = net->transport();
    // The lookup takes 300 ms against a limit of 50 ms. The lambda captures nothing, so its
    // coroutine can go on after the caller has given up.
    transport->setLookup([](QString) -> QCoro::Task<QList<QHostAddress>> {
      co_await QCoro::sleepFor(std::chrono::milliseconds(300));
      co_return QList<QHostAddress>{QHostAddress("93.184.216.34")};
    });
    AiTransport::Limits limits;
    limits.lookup = std::chrono::milliseconds(50);
    transport->setLimits(limits);
    QVERIFY_THROWS_EXCEPTION(TimeoutError,
                             test::await(transport->checkSourceHost(QStringLiteral("slow.example.com"))));
    // Waits beyond the 300 ms while the transport is still alive, so that a late answer resuming
    // something already finished would show up inside this test.
    QTest::qWait(400);  // the late answer arrives and is dropped
  }

  void gameStorePages() {
    net->serve(QStringLiteral("store.example.com"));
    net->steam.on(
        "GET", "/api/appdetails",
        FakeReply::json(Json::parse(j("{'10':{'success':true,'data':{'name':'Game'}}}").toStdString())));
    auto transport = net->transport();
    // The number in the path, here 10, is both the query parameter and the key under which the
    // answer is found. If that gives a name, the store page itself isn't loaded.
    const Json game =
        test::await(transport->source(QStringLiteral("https://store.example.com/app/10/Game/")));
    QCOMPARE(game["title"], "Game");
    QCOMPARE(net->steam.lastRequest().queryItem("appids"), QStringLiteral("10"));
    QCOMPARE(net->steam.lastRequest().queryItem("l"), QStringLiteral("schinese"));
    QVERIFY(net->web.requests().isEmpty());
    // No name (or a failing interface): the store page is read as a web page.
    net->steam.on("GET", "/api/appdetails",
                  FakeReply::json(Json::parse(j("{'10':{'data':{'name':''}}}").toStdString())));
    // This page has no title element, and the material then has the title "page". That is how the
    // test tells the page from the interface, which gave "Game".
    net->web.on("GET", "/app/10/Game/", html("<p>store page</p>"));
    QCOMPARE(
        test::await(transport->source(QStringLiteral("https://store.example.com/app/10/Game/")))["title"],
        "page");
    // An error of the interface is not passed on; the page is read instead, as with an empty name.
    net->steam.on("GET", "/api/appdetails", FakeReply::text("x", 500));
    QCOMPARE(
        test::await(transport->source(QStringLiteral("https://store.example.com/app/10/Game/")))["title"],
        "page");
  }

  // A direct media address is not fetched, but its host must resolve to public addresses before
  // the player may connect to it.
  void directVideoNeedsOnlyTheHostCheck() {
    net->serve(QStringLiteral("cdn.example.com"));
    auto transport = net->transport();
    // The ending is recognized in capitals too, and the fragment is cut off. The article's address
    // shrinks to its origin in the Referer, so the player doesn't reveal which post is open.
    const ArticleVideoSource source =
        test::await(transport->resolveVideo(QStringLiteral("https://cdn.example.com/v/clip.MP4#t=3"),
                                            QStringLiteral("https://blog.example.org/post/1")));
    QCOMPARE(source.urls, QStringList{QStringLiteral("https://cdn.example.com/v/clip.MP4")});
    QCOMPARE(source.headers.value("Referer"), QStringLiteral("https://blog.example.org/"));
    QCOMPARE(source.headers.value("User-Agent"), QStringLiteral("Mozilla/5.0 Lyrano-Article-Video/1"));
    QCOMPARE(net->resolver->calls.value(QStringLiteral("cdn.example.com")), 1);
    // The name was resolved once, but nothing was requested: loading the file is left to the
    // player.
    QVERIFY(net->web.requests().isEmpty());
    QCOMPARE(apiFailure(transport->resolveVideo(QStringLiteral("http://cdn.example.com/a.mp4"), {})).code(),
             400);
  }

  // A media file on an origin the deployment names as its own plays as named, with no lookup; every
  // other address keeps the full check, and a deployment that names none refuses loopback.
  void trustedMediaOrigin() {
    // A copy, since the current deployment is replaced below and has to be put back for the other
    // tests.
    const Deployment before = deployment::current();
    const QString origin = net->doh1.origin();  // https://localhost:PORT, a TLS fake on loopback
    const QString clip = origin + QStringLiteral("/media/clip.mp4");
    AiTransport transport;  // the production address policy
    const QString refused = QStringLiteral("请使用公开HTTPS作品链接");
    // Without a named origin the very same address is refused by its form. This shows that the
    // success below comes from the deployment setting alone.
    QCOMPARE(apiFailure(transport.resolveVideo(clip, {})).message(), refused);

    // Changes one field of a copy, so all other settings stay as they were.
    Deployment trusting = before;
    trusting.trustedMediaOrigins = {origin};
    deployment::setCurrent(trusting);
    // A failing QCOMPARE returns early from the function, and the guard restores the deployment on
    // that path as well.
    const auto restore = qScopeGuard([&before] { deployment::setCurrent(before); });
    const ArticleVideoSource source = test::await(transport.resolveVideo(
        clip + QStringLiteral("#t=1"), QStringLiteral("https://blog.example.org/post/1")));
    QCOMPARE(source.urls, QStringList{clip});
    QCOMPARE(source.headers.value("Referer"), QStringLiteral("https://blog.example.org/"));
    QCOMPARE(source.headers.value("User-Agent"), QStringLiteral("Mozilla/5.0 Lyrano-Article-Video/1"));
    // Pages of that origin, its other ports and other loopback names are not trusted.
    const QString port = QString::number(net->doh1.port());
    // Each address differs from the accepted one in a single point: a path without a media ending,
    // another port, another name for loopback, and plain HTTP. An origin matches only with scheme,
    // host and port together.
    const QStringList others{origin + QStringLiteral("/watch"),
                             QStringLiteral("https://localhost:1/media/clip.mp4"),
                             QStringLiteral("https://127.0.0.1:") + port + QStringLiteral("/media/clip.mp4"),
                             QStringLiteral("http://localhost:") + port + QStringLiteral("/media/clip.mp4")};
    for (const QString& other : others)
      QCOMPARE(apiFailure(transport.resolveVideo(other, {})).message(), refused);
    QVERIFY(net->resolver->calls.isEmpty());
    QVERIFY(net->doh1.requests().isEmpty());
  }

  // Every address the player would get, however it was found, passes the host check.
  void streamsBehindTheAddressFence_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");
    // Rows with this message fail on the written address itself; the others fail after their host
    // has been resolved.
    const QString form = QStringLiteral("请使用公开HTTPS作品链接");
    QTest::newRow("direct, private host") << "https://lan.example.com/a.mp4" << privateMessage;
    // The final dot marks a fully qualified name that still means localhost, so a comparison with
    // the bare name would miss it.
    QTest::newRow("direct, localhost.") << "https://localhost./a.mp4" << form;
    QTest::newRow("direct, foo.local.") << "https://foo.local./a.mp4" << form;
    // The user name is empty, but the "@" is there, and that alone is refused.
    QTest::newRow("direct, empty user") << "https://@cdn.example.com/a.mp4" << form;
    QTest::newRow("redirect to a private host") << "https://blog.example.com/to-lan" << privateMessage;
    QTest::newRow("page naming a private host") << "https://blog.example.com/lan-page" << privateMessage;
    // The longest way to an address: the page address gives a video id, the details give a part
    // number, and only the last answer names the private host.
    QTest::newRow("play address on a private host")
        << "https://www.video.example.com/video/BV1xx411c7mD" << privateMessage;
  }
  void streamsBehindTheAddressFence() {
    QFETCH(QString, address);
    QFETCH(QString, message);
    net->serve(QStringLiteral("blog.example.com"));
    net->serve(QStringLiteral("api.video.example.com"));
    net->serve(QStringLiteral("cdn.example.com"));
    // The only private host of this test. All routes below are set up for every row, and the row's
    // address decides which way leads here.
    net->resolver->answers[QStringLiteral("lan.example.com")] = {{QHostAddress("192.168.1.20")}};
    // The target has a media ending, so it would go to the player without being fetched. The host
    // check must come before that shortcut.
    net->web.on("GET", "/to-lan", FakeReply::redirect("https://lan.example.com/v.mp4"));
    // Here the address comes out of the markup of a page on a public host.
    net->web.on("GET", "/lan-page", html("<video src=\"https://lan.example.com/v.webm\"></video>"));
    net->web.on("GET", "/x/web-interface/view",
                FakeReply::json(Json::parse(j("{'code':0,'data':{'cid':7}}").toStdString())));
    net->web.on(
        "GET", "/x/player/playurl",
        FakeReply::json(Json::parse(
            j("{'code':0,'data':{'durl':[{'url':'https://lan.example.com/a.mp4'}]}}").toStdString())));
    auto transport = net->transport();
    const ApiFailure failure = apiFailure(transport->resolveVideo(address, {}));
    QCOMPARE(failure.code(), 400);
    QCOMPARE(failure.message(), message);
  }

  void videoSiteTwoSteps() {
    net->serve(QStringLiteral("api.video.example.com"));
    net->serve(QStringLiteral("v1.example.com"));
    net->serve(QStringLiteral("v2.example.com"));
    // The top-level number 1 differs from those of the three parts, so the result shows which one
    // was used. "p" counts from 1, and "?p=3" picks 333.
    net->web.on(
        "GET", "/x/web-interface/view",
        FakeReply::json(Json::parse(
            j("{'code':0,'data':{'cid':1,'pages':[{'cid':111},{'cid':222},{'cid':333}]}}").toStdString())));
    // Both addresses need tidying: the first loses its fragment, and the backup, which starts with
    // "//", takes over https. The main address stays in front of the backup.
    net->web.on("GET", "/x/player/playurl",
                FakeReply::json(Json::parse(j("{'code':0,'data':{'durl':[{'url':'https://v1.example.com/"
                                              "a.mp4#x','backup_url':['//v2.example.com/a.mp4']}]}}")
                                                .toStdString())));
    auto transport = net->transport();
    const ArticleVideoSource source = test::await(
        transport->resolveVideo(QStringLiteral("https://www.video.example.com/video/BV1xx411c7mD?p=3"), {}));
    QCOMPARE(source.urls, (QStringList{"https://v1.example.com/a.mp4", "https://v2.example.com/a.mp4"}));
    // No article address was given, and the Referer is that of the video site, which is also sent
    // with the details request.
    QCOMPARE(source.headers.value("Referer"), QStringLiteral("https://www.video.example.com/"));
    const auto views = net->web.requestsTo("/x/web-interface/view");
    QCOMPARE(views.size(), 1);
    QCOMPARE(views[0].queryItem("bvid"), QStringLiteral("BV1xx411c7mD"));
    QCOMPARE(views[0].header("referer"), QByteArray("https://www.video.example.com/"));
    QCOMPARE(views[0].header("accept"), QByteArray("application/json"));
    QCOMPARE(views[0].header("host"), QByteArray("api.video.example.com"));
    const RecordedRequest play = net->web.requestsTo("/x/player/playurl").value(0);
    // Compares the raw text, so the order of the parameters is fixed along with their values.
    QCOMPARE(play.rawQuery, QStringLiteral("bvid=BV1xx411c7mD&cid=333&qn=32&fnval=0&fourk=0&platform=html5"));

    // An av id asks with "aid" and the number only; a video without pages uses its own cid.
    net->web.on("GET", "/x/web-interface/view",
                FakeReply::json(Json::parse(j("{'code':0,'data':{'cid':77}}").toStdString())));
    // The host without "www" is recognized as well. The letters "av" only select the parameter
    // name and are not sent.
    test::await(transport->resolveVideo(QStringLiteral("https://video.example.com/video/av170001"), {}));
    QCOMPARE(net->web.requestsTo("/x/web-interface/view").last().rawQuery, QStringLiteral("aid=170001"));
    QCOMPARE(net->web.requestsTo("/x/player/playurl").last().queryItem("cid"), QStringLiteral("77"));
  }

  void videoSiteAnswerRules_data() {
    QTest::addColumn<QByteArray>("view");
    QTest::addColumn<int>("viewStatus");
    QTest::addColumn<QByteArray>("play");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // A usable answer for both steps, so that each row spoils just one thing and its message can
    // be traced to it.
    const QByteArray ok = j("{'code':0,'data':{'pages':[{'cid':5}]}}");
    const QByteArray play = j("{'code':0,'data':{'durl':[{'url':'https://v1.example.com/a.mp4'}]}}");
    const QString bv = QStringLiteral("https://www.video.example.com/video/BV1xx411c7mD");
    // The interface reports its errors inside a 200 answer. The code in the body decides, and the
    // user gets 422 instead of the site's own number.
    QTest::newRow("details code") << j("{'code':-404}") << 200 << play << bv << 422
                                  << "来源视频不存在或暂时无法公开读取";
    QTest::newRow("part beyond") << ok << 200 << play << bv + "?p=2" << 422 << "来源视频分集不存在";
    QTest::newRow("p=5000 clamped") << ok << 200 << play << bv + "?p=5000" << 422 << "来源视频分集不存在";
    // Without a list of parts the video counts as a single part. Asking for part 2 is refused
    // rather than answered with the video's own number 9.
    QTest::newRow("no pages, part 2")
        << j("{'code':0,'data':{'cid':9}}") << 200 << play << bv + "?p=2" << 422 << "来源视频分集不存在";
    // A zero counts as no number at all, so the play address isn't requested with it.
    QTest::newRow("no cid") << j("{'code':0,'data':{'pages':[{'cid':0}]}}") << 200 << play << bv << 422
                            << "未读取到来源视频的分集编号";
    // An HTTP error is passed on with its own status; the details in the body are valid but not
    // used.
    QTest::newRow("status") << ok << 412 << play << bv << 412 << "来源视频接口暂时不可用，请稍后重试";
    // The fake still declares the body as JSON, so it is the failed parsing that is noticed and
    // not the content type.
    QTest::newRow("not json") << QByteArray("<html>") << 200 << play << bv << 502
                              << "来源视频接口返回格式异常";
    // The details are fine here, so the error comes from the second step and has its own message.
    QTest::newRow("play code") << ok << 200 << j("{'code':-1}") << bv << 422
                               << "来源视频暂时无法公开播放，请稍后重试";
    // Addresses from the interface go through the same form check as typed ones, and a numeric
    // host fails it.
    QTest::newRow("play literal host")
        << ok << 200 << j("{'code':0,'data':{'durl':[{'url':'https://127.0.0.1/a.mp4'}]}}") << bv << 400
        << "请使用公开HTTPS作品链接";
  }
  void videoSiteAnswerRules() {
    QFETCH(QByteArray, view);
    QFETCH(int, viewStatus);
    QFETCH(QByteArray, play);
    QFETCH(QString, address);
    QFETCH(int, code);
    QFETCH(QString, message);
    // Only the interface host gets an address. Each row must fail before the media host would have
    // to be resolved.
    net->serve(QStringLiteral("api.video.example.com"));
    net->web.on("GET", "/x/web-interface/view", FakeReply::text(view, viewStatus, "application/json"));
    net->web.on("GET", "/x/player/playurl", FakeReply::text(play, 200, "application/json"));
    auto transport = net->transport();
    const ApiFailure failure = apiFailure(transport->resolveVideo(address, {}));
    QCOMPARE(failure.code(), code);
    QCOMPARE(failure.message(), message);
  }

  void videoPages() {
    net->serve(QStringLiteral("blog.example.com"));
    net->serve(QStringLiteral("api.video.example.com"));
    net->serve(QStringLiteral("v1.example.com"));
    net->web.on("GET", "/x/web-interface/view",
                FakeReply::json(Json::parse(j("{'code':0,'data':{'cid':7}}").toStdString())));
    net->web.on("GET", "/x/player/playurl",
                FakeReply::json(Json::parse(
                    j("{'code':0,'data':{'durl':[{'url':'https://v1.example.com/a.mp4'}]}}").toStdString())));
    // The stream's address is relative and has a fragment. It is resolved against the page and
    // shortened before the player gets it.
    net->web.on("GET", "/embed", html("<video><source src=\"/media/v.webm#x\"></video>"));
    // A redirect to the video site switches to the two interface steps above instead of reading
    // that site's page.
    net->web.on("GET", "/to-site", FakeReply::redirect("https://www.video.example.com/video/BV1xx411c7mD"));
    net->web.on("GET", "/h1", FakeReply::redirect("/h2"));
    net->web.on("GET", "/h2", FakeReply::redirect("/h3"));
    net->web.on("GET", "/h3", FakeReply::redirect("/h4"));
    net->web.on("GET", "/h4", FakeReply::redirect("/stream/live.m3u8"));
    net->web.on("GET", "/plain-video", html("<video src=\"http://cdn.example.com/v.mp4\"></video>"));
    net->web.on("GET", "/xhtml", html("<video src=\"/v.mp4\"></video>", "application/xhtml+xml"));
    auto transport = net->transport();
    const QString referer = QStringLiteral("https://source.example.net/work");

    ArticleVideoSource found =
        test::await(transport->resolveVideo(QStringLiteral("https://blog.example.com/embed"), referer));
    QCOMPARE(found.urls, QStringList{QStringLiteral("https://blog.example.com/media/v.webm")});
    QCOMPARE(found.headers.value("Referer"), QStringLiteral("https://source.example.net/"));
    // Pages are read with a different user agent from the one handed to the player.
    QCOMPARE(net->web.requestsTo("/embed").value(0).header("user-agent"),
             QByteArray("Mozilla/5.0 Lyrano-Public-Video/1"));

    ArticleVideoSource site =
        test::await(transport->resolveVideo(QStringLiteral("https://blog.example.com/to-site"), referer));
    QCOMPARE(site.urls, QStringList{QStringLiteral("https://v1.example.com/a.mp4")});
    // After the switch the Referer is the video site's and no longer that of the article passed
    // in.
    QCOMPARE(site.headers.value("Referer"), QStringLiteral("https://www.video.example.com/"));

    // The fourth answer's redirect to a stream ends the resolution with it.
    ArticleVideoSource live =
        test::await(transport->resolveVideo(QStringLiteral("https://blog.example.com/h1"), referer));
    QCOMPARE(live.urls, QStringList{QStringLiteral("https://blog.example.com/stream/live.m3u8")});
    // The chain is as long as before, but its last target is another page and not a stream. It
    // would need a fifth request, so the resolution gives up.
    net->web.on("GET", "/h4", FakeReply::redirect("/h5"));
    ApiFailure tooMany =
        apiFailure(transport->resolveVideo(QStringLiteral("https://blog.example.com/h1"), referer));
    QCOMPARE(tooMany.code(), 502);
    QCOMPARE(tooMany.message(), QStringLiteral("视频跳转过多"));

    // A stream named inside a page must pass the public-address rule: a plain http one is no candidate.
    ApiFailure plain =
        apiFailure(transport->resolveVideo(QStringLiteral("https://blog.example.com/plain-video"), referer));
    // The page was read without trouble but offers nothing playable, hence 422 and not a network
    // or server error.
    QCOMPARE(plain.code(), 422);
    QCOMPARE(plain.message(), QStringLiteral("暂未读取到可播放的视频流，请重试；不会跳转外部浏览器"));

    // This type is accepted when a page is read as source text, but not when it is searched for a
    // video.
    ApiFailure xhtml =
        apiFailure(transport->resolveVideo(QStringLiteral("https://blog.example.com/xhtml"), referer));
    QCOMPARE(xhtml.code(), 502);
    QCOMPARE(xhtml.message(), QStringLiteral("视频暂时无法读取，请重试"));
  }

  // Normally a failing store interface leads on to the web page. After close() that second step
  // must not start, so the failure has to be told apart from an ordinary one.
  void closingStopsFallbacks() {
    net->serve(QStringLiteral("store.example.com"));
    net->steam.on("GET", "/api/appdetails", FakeReply::stalled());
    net->web.on("GET", "/app/10", html("<p>page</p>"));
    auto transport = net->transport();
    AiTransport* raw = transport.get();
    // Closes while the interface request is still waiting. The transport is also the timer's
    // context object, so the callback can't run once it has been deleted.
    QTimer::singleShot(150, raw, [raw] { raw->close(); });
    QVERIFY_THROWS_EXCEPTION(
        NetworkError, test::await(transport->source(QStringLiteral("https://store.example.com/app/10"))));
    // The page route exists and would have answered, so no request here means that the fallback
    // was really skipped.
    QVERIFY(net->web.requests().isEmpty());
    QCOMPARE(apiFailure(transport->checkSourceHost(QStringLiteral("store.example.com"))).code(), 499);
  }
};

QTEST_GUILESS_MAIN(PublicSourceTest)
#include "tst_public_source.moc"
