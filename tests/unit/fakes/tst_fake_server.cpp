/*
 * Tests the fake HTTP and WebSocket server that other tests rely on, using Qt's real network
 * clients and, for chunked and pipelined input, a raw socket. A test scripts routes on a server,
 * sends requests over loopback and checks both what the client got and what the server recorded.
 * Server and client share one thread and its event loop, so each wait must spin that loop for
 * either side to progress. The last test covers the deployment file that carries server addresses
 * and public keys to the program.
 */
#include <sodium.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebSocket>
#include <QtTest>

#include "fake_deployment.h"
#include "fake_server.h"
#include "test_ca.h"

namespace {

// Waits for the reply and keeps it; the manager owns it.
QNetworkReply* finished(QNetworkReply* reply) {
  // A reply that is already finished has emitted its signal, so waiting for it would run into the
  // full 10 seconds.
  if (!reply->isFinished()) {
    QSignalSpy done(reply, &QNetworkReply::finished);
    // A timeout only warns; the caller's own checks on the returned reply then decide the test.
    if (!done.wait(10000)) qWarning("reply did not finish");
  }
  return reply;
}

QNetworkRequest request(const QUrl& url, bool trustTestCa = true) {
  QNetworkRequest request(url);
  if (trustTestCa) request.setSslConfiguration(TestCa::instance().clientConfiguration());
  // Qt 6 follows redirects by default, which would hide the 301 that a test wants to see.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  return request;
}

}  // namespace

class FakeServerTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void tlsNeedsTheTestCa() {
    FakeServer server;
    server.on("GET", "/health", FakeReply::json({{"protocol", 3}}));
    QNetworkAccessManager network;
    QNetworkReply* trusted = finished(network.get(request(server.url("/health"))));
    QCOMPARE(trusted->error(), QNetworkReply::NoError);
    QCOMPARE(trusted->readAll(), QByteArray(R"({"protocol":3})"));
    QVERIFY(server.origin().startsWith("https://localhost:"));

    // A separate manager has its own connections, so the refused request cannot reuse the one
    // already opened with the test CA.
    QNetworkAccessManager untrusting;
    QNetworkReply* refused = finished(untrusting.get(request(server.url("/health"), false)));
    QCOMPARE(refused->error(), QNetworkReply::SslHandshakeFailedError);
  }

  void scriptedReplies() {
    FakeServer server;
    server.on("GET", "/login",
              FakeReply::text("hello", 201)
                  .header("Set-Cookie", "a=1; Path=/")
                  .header("Set-Cookie", "b=2; HttpOnly")
                  .header("X-Trace", "t1"));
    server.on("GET", "/old", FakeReply::redirect("/new", 301));
    // The star accepts every method, and the reply echoes the path, so the client can tell what
    // the server matched.
    server.onPrefix("*", "/files/",
                    [](const RecordedRequest& r) { return FakeReply::text(r.path.toUtf8()); });
    // Overlaps the prefix route above and is registered later, which is what makes it win.
    server.on("GET", "/files/special", FakeReply::text("newest route wins"));
    QNetworkAccessManager network;

    QNetworkReply* login = finished(network.get(request(server.url("/login"))));
    QCOMPARE(login->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
    QCOMPARE(login->readAll(), QByteArray("hello"));
    QCOMPARE(login->rawHeader("x-trace"), QByteArray("t1"));
    QList<QByteArray> cookies;
    // Gathers the values whether Qt lists the header twice or once with both values joined;
    // joining and splitting by newline below gives the same two cookies in either case.
    for (const auto& [name, value] : login->rawHeaderPairs()) {
      if (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0) cookies.append(value);
    }
    // Qt joins repeated headers into one value with newlines.
    QCOMPARE(cookies.join('\n').split('\n'), (QList<QByteArray>{"a=1; Path=/", "b=2; HttpOnly"}));

    QNetworkReply* old = finished(network.get(request(server.url("/old"))));
    QCOMPARE(old->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 301);
    QCOMPARE(old->rawHeader("Location"), QByteArray("/new"));

    QNetworkRequest upload = request(server.url("/files/a/b"));
    upload.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
    QCOMPARE(finished(network.post(upload, QByteArray("x")))->readAll(), QByteArray("/files/a/b"));
    QCOMPARE(finished(network.get(request(server.url("/files/special"))))->readAll(),
             QByteArray("newest route wins"));
    QNetworkReply* missing = finished(network.get(request(server.url("/nowhere"))));
    // A path without a route gets a 404 answer and does not hang.
    QCOMPARE(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
  }

  // A route that a later one answers in full is named; a later, narrower route is a refinement.
  void shadowedRoutes() {
    FakeServer server;
    const FakeReply ok = FakeReply::text("ok");
    server.on("GET", "/a", ok);
    // The same path under another method does not hide the GET route.
    server.on("POST", "/a", ok);
    server.onPrefix("GET", "/files/", ok);
    server.on("GET", "/files/special", ok);
    server.on("GET", "/v1/channels/1", ok);
    // A free-form matcher is never reported here, though it is newer than all the routes above.
    server.onMatch([](const RecordedRequest&) { return false; }, [ok](const RecordedRequest&) { return ok; });
    QVERIFY(server.shadowedRoutes().isEmpty());
    server.on("GET", "/a", ok);
    // The star and the prefix together cover GET /v1/channels/1 completely, so that older route
    // can no longer answer.
    server.onPrefix("*", "/v1/", ok);
    QCOMPARE(server.shadowedRoutes(),
             (QStringList{"GET /a (shadowed by GET /a)", "GET /v1/channels/1 (shadowed by * /v1/*)"}));
  }

  void requestsAreRecorded() {
    FakeServer server;
    server.on("POST", "/api/items", [](const RecordedRequest& r) {
      return FakeReply::json({{"echo", r.json()["name"]}});
    });
    QNetworkAccessManager network;
    // The query holds percent-encoded UTF-8: three bytes for one Chinese character, then %20 for a
    // space, which queryItem must return decoded.
    QNetworkRequest post = request(server.url("/api/items?q=%E5%B2%9A%20x&page=2"));
    post.setRawHeader("Content-Type", "application/json");
    post.setRawHeader("X-Token", "abc");
    // Attached before the request goes out, so the signal cannot be missed.
    QSignalSpy received(&server, &FakeServer::requestReceived);
    QNetworkReply* reply = network.post(post, QByteArray(R"({"name":"岚帆"})"));
    QVERIFY(server.waitForRequests(1));
    QCOMPARE(received.size(), 1);
    // The recorded path leaves out the query string, which is why requestsTo below finds it by the
    // bare path.
    QCOMPARE(received.first().first().value<RecordedRequest>().path, QStringLiteral("/api/items"));
    QCOMPARE(finished(reply)->readAll(), QByteArray(R"({"echo":"岚帆"})"));

    const RecordedRequest recorded = server.lastRequest();
    QCOMPARE(recorded.method, QByteArray("POST"));
    QCOMPARE(recorded.path, QStringLiteral("/api/items"));
    QCOMPARE(recorded.queryItem("q"), QStringLiteral("岚 x"));
    QCOMPARE(recorded.queryItem("page"), QStringLiteral("2"));
    // Sent as X-Token and read as x-token: header lookup ignores case, as the HOST check confirms.
    QCOMPARE(recorded.header("x-token"), QByteArray("abc"));
    QVERIFY(recorded.hasHeader("HOST"));
    QCOMPARE(recorded.body, QByteArray(R"({"name":"岚帆"})"));
    QCOMPARE(server.requestsTo("/api/items").size(), 1);

    // A second request on the same (kept-alive) connection is recorded too.
    finished(network.get(request(server.url("/other"))));
    // No route exists for /other, yet the request is recorded all the same.
    QCOMPARE(server.requests().size(), 2);
  }

  void chunkedBodyArrivesInPieces() {
    FakeServer server;
    FakeReply reply;
    reply.chunks = {"first,", "second,", "third"};
    reply.chunkDelayMs = 150;
    server.on("GET", "/stream", reply);
    QNetworkAccessManager network;
    QNetworkReply* stream = network.get(request(server.url("/stream")));
    QList<QByteArray> pieces;
    // Connected before the event loop runs again, so the first piece cannot slip by; each signal
    // drains what has arrived so far.
    connect(stream, &QNetworkReply::readyRead, this, [&] { pieces.append(stream->readAll()); });
    finished(stream);
    QCOMPARE(stream->error(), QNetworkReply::NoError);
    QCOMPARE(pieces.join(), QByteArray("first,second,third"));
    // A busy machine may read two pieces at once; one read for the whole body means no pacing.
    QVERIFY2(pieces.size() >= 2, qPrintable(QString::number(pieces.size())));
  }

  void delayedAndStalledReplies() {
    FakeServer server;
    FakeReply late = FakeReply::text("late");
    // The three routes stall at different points: before the head, for good, and between two body
    // pieces. Each silence is longer than the client's limit of 200 ms.
    late.headDelayMs = 1000;
    server.on("GET", "/late", late);
    server.on("GET", "/stall", FakeReply::stalled());
    FakeReply slow;
    slow.chunks = {"a", "b"};
    slow.chunkDelayMs = 1000;
    server.on("GET", "/slow", slow);
    QNetworkAccessManager network;
    // The limit applies to time without progress, so /slow is cut off in the 1000 ms gap after its
    // first piece.
    network.setTransferTimeout(200);
    for (const char* path : {"/late", "/stall", "/slow"}) {
      QNetworkReply* reply = finished(network.get(request(server.url(path))));
      QVERIFY2(reply->error() == QNetworkReply::OperationCanceledError, path);
    }
    // Requests the client gave up on still count, and each was sent just once.
    QCOMPARE(server.requests().size(), 3);
  }

  void plainHttp() {
    FakeServer server(FakeServer::Mode::Plain);
    server.on("GET", "/", FakeReply::text("plain"));
    QVERIFY(server.origin().startsWith("http://localhost:"));
    QNetworkAccessManager network;
    QCOMPARE(finished(network.get(request(server.url("/"))))->readAll(), QByteArray("plain"));
  }

  // Bodies sent chunked are recorded decoded, and pipelined requests are answered in order.
  void rawChunkedAndPipelinedRequests() {
    // Plain mode lets the raw socket below write HTTP text without a TLS handshake.
    FakeServer server(FakeServer::Mode::Plain);
    server.onPrefix("*", "/", [](const RecordedRequest& r) { return FakeReply::text(r.path.toUtf8()); });
    QTcpSocket socket;
    QByteArray answers;
    connect(&socket, &QTcpSocket::readyRead, this, [&] { answers += socket.readAll(); });
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    // Both requests go out in one write, before any answer. The first body comes as chunks of 3
    // and 2 bytes, with a chunk extension and a trailer that must not end up in it, so abc and de
    // are recorded as abcde. QTcpSocket buffers the text until the connection is up.
    socket.write(
        "POST /one HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
        "3;ext=1\r\nabc\r\n2\r\nde\r\n0\r\nX-Trailer: t\r\n\r\n"
        "GET /two HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QVERIFY(closed.wait(5000));  // asked to close after the second answer
    QCOMPARE(answers.count("HTTP/1.1 200 OK"), 2);
    // HTTP/1.1 has no request ids, so the order of the answers is all that pairs them with
    // pipelined requests.
    QVERIFY(answers.indexOf("/one") < answers.indexOf("/two"));
    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(server.requests()[0].body, QByteArray("abcde"));
    QCOMPARE(server.requests()[1].path, QStringLiteral("/two"));
  }

  void webSocketRoundTrip() {
    FakeServer server;
    server.acceptWebSocket("/ws");
    server.onWebSocketText(
        [](QWebSocket* socket, const QString& text) { socket->sendTextMessage("echo:" + text); });

    QWebSocket client;
    client.setSslConfiguration(TestCa::instance().clientConfiguration());
    QStringList received;
    connect(&client, &QWebSocket::textMessageReceived, this,
            [&](const QString& text) { received.append(text); });
    QSignalSpy connected(&client, &QWebSocket::connected);
    // The query and the cookie travel with the handshake; the route is matched on /ws alone, and
    // the server keeps both for inspection.
    QNetworkRequest handshake(server.webSocketUrl("/ws?room=7"));
    handshake.setRawHeader("Cookie", "sid=1");
    client.open(handshake);
    QVERIFY(connected.wait(10000));
    // The client's connected signal does not prove that the server side has registered the socket,
    // so both ends are awaited.
    QVERIFY(server.waitForWebSocketConnections(1));
    QCOMPARE(server.webSocketHandshakes().value(0).queryItem("room"), QStringLiteral("7"));
    QCOMPARE(server.webSocketHandshakes().value(0).header("cookie"), QByteArray("sid=1"));

    client.sendTextMessage("hi");
    QVERIFY(server.waitForWebSocketMessages(1));
    QCOMPARE(server.webSocketMessages(), QStringList{"hi"});
    server.sendWebSocketText("pushed");
    // One answer comes from the text handler and one is pushed by the server unasked; both must
    // arrive, in this order.
    QTRY_COMPARE(received, (QStringList{"echo:hi", "pushed"}));

    QSignalSpy disconnected(&client, &QWebSocket::disconnected);
    // Codes from 4000 to 4999 are for private use and have no enumerator in Qt, hence the cast
    // here and the comparison as int below.
    server.closeWebSockets(QWebSocketProtocol::CloseCode(4001), "bye");
    QVERIFY(disconnected.wait(10000));
    QCOMPARE(int(client.closeCode()), 4001);
    QCOMPARE(client.closeReason(), QStringLiteral("bye"));
  }

  void webSocketOnOtherPathIsClosed() {
    FakeServer server;
    server.acceptWebSocket("/ws");
    QWebSocket client;
    client.setSslConfiguration(TestCa::instance().clientConfiguration());
    QSignalSpy disconnected(&client, &QWebSocket::disconnected);
    client.open(server.webSocketUrl("/elsewhere"));
    QVERIFY(disconnected.wait(10000));
    // The client learns the reason from the close code, and the server keeps no open socket for
    // the unaccepted path.
    QCOMPARE(client.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    QVERIFY(server.openWebSockets().isEmpty());
  }

  void deploymentFile() {
    // Two servers listen on different ports, so swapped site and service origins would show up.
    FakeServer site, service;
    FakeDeployment deployment;
    deployment.setSite(site);
    deployment.setService(service);
    QTemporaryDir dir;
    // The sub directory does not exist yet, so write has to create it; it returns the path of the
    // file.
    QFile file(deployment.write(dir.filePath("sub/deployment.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto json = nlohmann::ordered_json::parse(file.readAll().toStdString());
    QCOMPARE(QString::fromStdString(json["site_origin"]), site.origin());
    QCOMPARE(QString::fromStdString(json["service_origin"]), service.origin());
    QCOMPARE(QString::fromStdString(json["trusted_ca_file"]), TestCa::instance().caPemPath());
    QVERIFY(QFile::exists(QString::fromStdString(json["trusted_ca_file"])));
    const QByteArray key = QByteArray::fromBase64(QByteArray::fromStdString(json["patch"]["public_key"]));
    QCOMPARE(key, deployment.patchKey.publicKey);
    const QByteArray message("payload");
    const QByteArray signature = deployment.patchKey.sign(message);
    // libsodium returns 0 for a valid signature. Verifying with the key read back from the file
    // proves that it belongs to the secret key the tests sign with.
    QCOMPARE(
        crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                    reinterpret_cast<const unsigned char*>(message.constData()),
                                    message.size(), reinterpret_cast<const unsigned char*>(key.constData())),
        0);
    // The two purposes use separate keys, so a signature made for one does not pass for the other.
    QVERIFY(deployment.clientConfigKey.publicKey != deployment.patchKey.publicKey);
  }
};

QTEST_GUILESS_MAIN(FakeServerTest)
#include "tst_fake_server.moc"
