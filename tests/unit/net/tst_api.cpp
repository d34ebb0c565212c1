/*
 * Checks the helpers through which outside data enters the application: error texts, values from
 * JSON, addresses, image signatures and size-limited replies. Conversions are tested by tables in
 * which unusable input has to give a plain fallback, such as 0 or false, rather than an exception.
 * Article addresses depend on the current deployment, which is set to the defaults at the start
 * and must be put back by a test that changes it. The reply tests fetch from a small loopback
 * server that sends its body piece by piece.
 */
#include <qcoro/qcorotask.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include "base/network_failure.h"
#include "base/outside_json.h"
#include "core/config/deployment.h"
#include "core/net/api.h"
#include "engine/method_channel.h"
#include "test_await.h"

using namespace std::chrono_literals;

// Lets an exception pointer be a column of a test table, so that failures of different types can
// share one test.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

Json parse(const QByteArray& text) { return Json::parse(text.toStdString()); }

// A plain HTTP server on loopback that answers each request with a head and then the given body
// pieces, one every `gap`, and then keeps or closes the connection.
class PieceServer : public QObject {
 public:
  QList<QByteArray> pieces;
  // Pause before each piece, the first included; 0 sends the next one as soon as the event loop is
  // free.
  std::chrono::milliseconds gap = 0ms;
  qint64 announcedLength = -1;  // Content-Length; -1 = the sum of the pieces
  bool stall = false;           // send the pieces, then neither more nor the end

  PieceServer() {
    // No port is given, so the system picks a free one, which url() reads back.
    server.listen(QHostAddress::LocalHost);
    connect(&server, &QTcpServer::newConnection, this, [this] {
      // One signal may stand for several waiting connections, so the queue is emptied.
      while (QTcpSocket* socket = server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool()) return;
          socket->setProperty("answered", true);
          answer(socket);
        });
      }
    });
  }

  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort())); }

 private:
  void answer(QTcpSocket* socket) {
    // By default the length is the sum of the pieces, such as 4 + 4 + 2 = 10, or 0 without pieces.
    // A larger announced length leaves the client waiting for bytes that never come.
    qint64 length = announcedLength;
    if (length < 0) {
      length = 0;
      for (const auto& piece : pieces) length += piece.size();
    }
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                  QByteArray::number(length) + "\r\n\r\n");
    socket->flush();
    auto index = std::make_shared<int>(0);
    // A child of the socket, so it goes away together with the connection.
    auto* timer = new QTimer(socket);
    connect(timer, &QTimer::timeout, socket, [this, socket, timer, index] {
      // After the last piece the connection stays open; the client recognises the end by
      // Content-Length alone.
      if (*index >= pieces.size()) {
        timer->stop();
        return;
      }
      socket->write(pieces[(*index)++]);
      socket->flush();
    });
    timer->start(gap);
  }

  QTcpServer server;
};

}  // namespace

class ApiTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // articleId() compares with the site of the current deployment, so its table needs the default
  // one.
  void initTestCase() { deployment::setCurrent(deployment::defaults()); }

  void failureText() {
    const ApiFailure failure(409, QStringLiteral("账号已切换"));
    QCOMPARE(QString::fromUtf8(failure.what()), QStringLiteral("账号已切换"));
    QCOMPARE(failure.code(), 409);
  }

  // What the user reads for each failure: always Chinese, the failure's own text where it has one,
  // one fixed text per kind of network failure, one for anything else.
  void failureTextShownToTheUser_data() {
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("text");
    // Takes the error by value in its own type: make_exception_ptr stores the static type, so
    // passing a reference to a base class would lose the kind.
    auto row = [](const char* name, auto error, const QString& text) {
      QTest::newRow(name) << std::make_exception_ptr(error) << text;
    };
    row("site refusal", ApiFailure(409, QStringLiteral("账号已切换")), QStringLiteral("账号已切换"));
    row("format error", FormatError(QStringLiteral("网页结构过于复杂，无法解析")),
        QStringLiteral("网页结构过于复杂，无法解析"));
    row("refused", NetworkFailure("Connection refused", NetworkFailure::Unreachable),
        QStringLiteral("无法连接服务器，请检查网络与代理设置后重试"));
    row("tls", NetworkFailure("SSL handshake failed", NetworkFailure::Secure),
        QStringLiteral("安全连接失败，请检查系统时间、代理与证书设置后重试"));
    row("reset", NetworkFailure("Connection closed", NetworkFailure::Interrupted),
        QStringLiteral("网络连接中断，请重试"));
    row("proxy", NetworkFailure("Proxy denied", NetworkFailure::Proxy),
        QStringLiteral("代理连接失败，请检查代理设置后重试"));
    row("cancelled", NetworkFailure("HTTP client closed", NetworkFailure::Cancelled),
        QStringLiteral("请求已取消"));
    row("other network", NetworkFailure("Unknown error", NetworkFailure::Other),
        QStringLiteral("网络请求失败，请检查网络后重试"));
    row("network of no kind", NetworkError("Connection refused"),
        QStringLiteral("网络请求失败，请检查网络后重试"));
    row("time-out", TimeoutError("HTTP head timeout"), QStringLiteral("网络连接超时，请检查网络后重试"));
    // Its own text is shown in place of the general time-out text of the row above.
    row("time-out with a text",
        TimeoutFailure("WebSocket opening timeout", QStringLiteral("聊天服务连接超时，请重试")),
        QStringLiteral("聊天服务连接超时，请重试"));
    row("host channel",
        engine::ChannelError(QStringLiteral("secure_storage"), QStringLiteral("系统钥匙串暂不可用")),
        QStringLiteral("系统钥匙串暂不可用"));
    // Messages from libraries mean nothing to the user, so none of these may show through.
    const QString other = QStringLiteral("操作未能完成，请重试；如果问题持续，可在设置中复制诊断信息。");
    row("library error", std::runtime_error("basic_string::_M_create"), other);
    row("json error", std::out_of_range("key not found"), other);
    row("not an exception", 42, other);
  }
  void failureTextShownToTheUser() {
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, text);
    QCOMPARE(api::failureText(error), text);
  }

  // A JSON real is cut toward zero, whereas text must be a whole integer: 12.9 gives 12 but "12.5"
  // gives 0. What cannot be read or does not fit in 64 signed bits also gives 0, so a caller
  // cannot tell it from a true zero.
  void number_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("real truncated") << QByteArray("12.9") << qint64(12);
    QTest::newRow("negative real toward zero") << QByteArray("-12.9") << qint64(-12);
    QTest::newRow("integer") << QByteArray("-7") << qint64(-7);
    QTest::newRow("text") << QByteArray("\"42\"") << qint64(42);
    QTest::newRow("spaced text") << QByteArray("\" 42 \"") << qint64(42);
    // The doubled backslash leaves the escapes to the JSON parser, which yields a no-break space
    // and an ideographic space; both are trimmed.
    QTest::newRow("unicode spaces") << QByteArray("\"\\u00a042\\u3000\"") << qint64(42);
    QTest::newRow("plus sign") << QByteArray("\"+7\"") << qint64(7);
    QTest::newRow("hex") << QByteArray("\"0x1F\"") << qint64(31);
    QTest::newRow("negative hex") << QByteArray("\"-0X10\"") << qint64(-16);
    // C's automatic base detection would read 010 as octal 8.
    QTest::newRow("leading zero is decimal") << QByteArray("\"010\"") << qint64(10);
    QTest::newRow("largest") << QByteArray("\"9223372036854775807\"") << qint64(9223372036854775807);
    // Taken from numeric_limits because 9223372036854775808 without its sign does not fit in
    // qint64.
    QTest::newRow("smallest") << QByteArray("\"-9223372036854775808\"") << std::numeric_limits<qint64>::min();
    // One past 2^63 − 1 gives 0 and is not clamped to the largest value.
    QTest::newRow("text past 64 bits") << QByteArray("\"9223372036854775808\"") << qint64(0);
    QTest::newRow("hex past 63 bits") << QByteArray("\"0xFFFFFFFFFFFFFFFF\"") << qint64(0);
    QTest::newRow("unsigned past 63 bits") << QByteArray("18446744073709551615") << qint64(0);
    // Converting such a double to an integer is undefined in C++, so the range has to be checked
    // first.
    QTest::newRow("real past 64 bits") << QByteArray("1e300") << qint64(0);
    QTest::newRow("decimal text") << QByteArray("\"12.5\"") << qint64(0);
    QTest::newRow("empty text") << QByteArray("\"\"") << qint64(0);
    QTest::newRow("bare 0x") << QByteArray("\"0x\"") << qint64(0);
    QTest::newRow("inner space") << QByteArray("\"1 2\"") << qint64(0);
    QTest::newRow("space after sign") << QByteArray("\"- 1\"") << qint64(0);
    QTest::newRow("none") << QByteArray("null") << qint64(0);
    QTest::newRow("true") << QByteArray("true") << qint64(0);
    QTest::newRow("list") << QByteArray("[1]") << qint64(0);
    QTest::newRow("map") << QByteArray("{\"a\":1}") << qint64(0);
  }
  void number() {
    QFETCH(QByteArray, json);
    QFETCH(qint64, expected);
    QCOMPARE(api::number(parse(json)), expected);
  }

  // Only null takes the fallback; an empty string is a value and stays empty.
  void text_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("expected");
    const QString failed = QStringLiteral("请求失败");
    QTest::newRow("none") << QByteArray("null") << QString() << QString();
    QTest::newRow("none with fallback") << QByteArray("null") << failed << failed;
    QTest::newRow("empty stays empty") << QByteArray("\"\"") << failed << QString();
    QTest::newRow("number") << QByteArray("7") << failed << QStringLiteral("7");
    QTest::newRow("real") << QByteArray("2.5") << QString() << QStringLiteral("2.5");
    QTest::newRow("true") << QByteArray("true") << QString() << QStringLiteral("true");
    QTest::newRow("text") << QByteArray("\"墨舍\"") << QString() << QStringLiteral("墨舍");
  }
  void text() {
    QFETCH(QByteArray, json);
    QFETCH(QString, fallback);
    QFETCH(QString, expected);
    const QString got = api::text(parse(json), fallback);
    QCOMPARE(got, expected);
    // QCOMPARE treats a null and an empty QString as equal, so nullness is checked apart. An empty
    // JSON string must give a QString that is empty but not null, while null without a fallback
    // gives a null one.
    QCOMPARE(got.isNull(), expected.isNull() && !json.startsWith('"'));
  }

  void objectAndRows() {
    QCOMPARE(api::object(parse("[1,2]")), Json::object());
    const Json source = parse(R"({"b":1,"a":{"x":2}})");
    Json copy = api::object(source);
    copy["b"] = 9;
    copy["c"] = true;
    QCOMPARE(source, parse(R"({"b":1,"a":{"x":2}})"));
    // Key order is kept: b still comes before a, where a sorting map would turn them round.
    QCOMPARE(QString::fromStdString(api::object(source).dump()), QStringLiteral(R"({"b":1,"a":{"x":2}})"));

    // Entries that are not objects are dropped and the rest keep their order: four become two.
    QCOMPARE(api::rows(parse(R"([1,{"id":3},"x",{"id":4}])")), parse(R"([{"id":3},{"id":4}])"));
    QCOMPARE(api::rows(parse(R"({"id":3})")), Json::array());
    QVERIFY(api::rows(Json()).is_array());
  }

  // Outside JSON nests at most 512 deep; what goes deeper is refused whole, like text that is not
  // JSON. Brackets inside strings (escaped quotes included) are text, not nesting.
  void decodeBoundsNesting_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("decoded");
    // Wraps `core` in `depth` pairs: depth 2 with square brackets around 1 gives [[1]].
    const auto nested = [](int depth, const char* open, const char* close, const QByteArray& core) {
      return QByteArray(open).repeated(depth) + core + QByteArray(close).repeated(depth);
    };
    QTest::newRow("512 arrays") << nested(512, "[", "]", "1") << true;
    QTest::newRow("513 arrays") << nested(513, "[", "]", "1") << false;
    QTest::newRow("512 objects") << nested(512, "{\"a\":", "}", "1") << true;
    QTest::newRow("513 objects") << nested(513, "{\"a\":", "}", "1") << false;
    // Far too deep for a parser that recurses once per level; it must be refused without
    // exhausting the stack.
    QTest::newRow("200000 levels") << nested(200000, "[", "]", "") << false;
    // Holds 2000 opening brackets inside one string, yet nests only one deep. Each repeat ends in
    // an escaped quote, which must not be taken for the end of the string.
    QTest::newRow("brackets in strings") << "[\"" + QByteArray("[{\\\"").repeated(1000) + "\"]" << true;
    QTest::newRow("not json") << QByteArray("<html>") << false;
  }
  void decodeBoundsNesting() {
    QFETCH(QByteArray, text);
    QFETCH(bool, decoded);
    QCOMPARE(!api::decode(text).is_discarded(), decoded);
  }

  // 24 hexadecimal digits are 96 bits, so a repeat among 50 random values is practically ruled
  // out.
  void nonce() {
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{24}$"));
    QSet<QString> seen;
    for (int k = 0; k < 50; ++k) {
      const QString n = api::nonce();
      QVERIFY2(form.match(n).hasMatch(), qPrintable(n));
      seen.insert(n);
    }
    QCOMPARE(seen.size(), 50);
  }

  // Web addresses need a host and may carry no user information, which could make a foreign host
  // look familiar; magnet links have no host and are accepted.
  void safeExternal_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("safe");
    QTest::newRow("https") << QStringLiteral("https://example.org/a?b#c") << true;
    QTest::newRow("http upper-case scheme") << QStringLiteral("HTTP://Example.org/") << true;
    QTest::newRow("user information") << QStringLiteral("https://user@example.org/") << false;
    QTest::newRow("user and password") << QStringLiteral("https://u:p@example.org/") << false;
    QTest::newRow("mailto") << QStringLiteral("mailto:a@example.org") << false;
    QTest::newRow("magnet") << QStringLiteral("magnet:?xt=urn:btih:abc") << true;
    QTest::newRow("empty host") << QStringLiteral("http:///path") << false;
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("not an address") << QStringLiteral("https://exa mple.org") << false;
    QTest::newRow("relative") << QStringLiteral("/archives/1") << false;
  }
  void safeExternal() {
    QFETCH(QString, address);
    QFETCH(bool, safe);
    QCOMPARE(api::safeExternal(address), safe);
  }

  // Accepts the site's own https address with /archives/, digits and at most one final slash,
  // ignoring query and fragment; the other rows give 0, which stands for no article.
  void articleId_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<qint64>("id");
    QTest::newRow("plain") << QStringLiteral("https://harbek.example/archives/123") << qint64(123);
    QTest::newRow("final slash") << QStringLiteral("https://harbek.example/archives/123/") << qint64(123);
    QTest::newRow("query and fragment")
        << QStringLiteral("https://harbek.example/archives/123?x=1#c") << qint64(123);
    QTest::newRow("port 443") << QStringLiteral("https://harbek.example:443/archives/123") << qint64(123);
    QTest::newRow("host case") << QStringLiteral("https://HARBEK.example/archives/123") << qint64(123);
    QTest::newRow("http") << QStringLiteral("http://harbek.example/archives/123") << qint64(0);
    QTest::newRow("other host") << QStringLiteral("https://evil.example/archives/123") << qint64(0);
    QTest::newRow("port 8443") << QStringLiteral("https://harbek.example:8443/archives/123") << qint64(0);
    QTest::newRow("user information") << QStringLiteral("https://u@harbek.example/archives/123") << qint64(0);
    QTest::newRow("path goes on") << QStringLiteral("https://harbek.example/archives/123/edit") << qint64(0);
    QTest::newRow("two slashes") << QStringLiteral("https://harbek.example/archives/123//") << qint64(0);
    QTest::newRow("no digits") << QStringLiteral("https://harbek.example/archives/") << qint64(0);
    // Twenty nines exceed 2^63 − 1, which has 19 digits.
    QTest::newRow("past 64 bits") << QStringLiteral("https://harbek.example/archives/99999999999999999999")
                                  << qint64(0);
  }
  void articleId() {
    QFETCH(QString, address);
    QFETCH(qint64, id);
    QCOMPARE(api::articleId(address), id);
  }

  void articleIdOnAPrivatePort() {
    Deployment local = deployment::defaults();
    local.siteOrigin = QStringLiteral("https://127.0.0.1:9443");
    deployment::setCurrent(local);
    // Both results are taken before the defaults are put back and only then compared, since a
    // failing QCOMPARE returns at once and would leave the private site set for later tests.
    const qint64 onPort = api::articleId(QStringLiteral("https://127.0.0.1:9443/archives/5"));
    const qint64 offPort = api::articleId(QStringLiteral("https://127.0.0.1/archives/5"));
    deployment::setCurrent(deployment::defaults());
    QCOMPARE(onPort, qint64(5));
    QCOMPARE(offPort, qint64(0));
  }

  // The type is judged by the leading bytes, and what is not recognised counts as JPEG, even no
  // bytes at all. Binary samples state their length, so the count does not rest on finding a
  // terminating zero.
  void uploadImageType_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("contentType");
    QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1a\n....", 12) << "png"
                         << "image/png";
    QTest::newRow("png signature cut") << QByteArray("\x89PNG\r\n\x1a", 7) << "jpg"
                                       << "image/jpeg";
    QTest::newRow("gif") << QByteArray("GIF89a") << "gif"
                         << "image/gif";
    QTest::newRow("webp") << QByteArray("RIFF\x01\x02\x03\x04WEBPVP8 ", 16) << "webp"
                          << "image/webp";
    QTest::newRow("riff alone") << QByteArray("RIFF") << "jpg"
                                << "image/jpeg";
    // RIFF also holds other formats, so the name at offset 8 has to be WEBP.
    QTest::newRow("riff wave") << QByteArray("RIFF\x01\x02\x03\x04WAVE", 12) << "jpg"
                               << "image/jpeg";
    QTest::newRow("empty") << QByteArray() << "jpg"
                           << "image/jpeg";
  }
  void uploadImageType() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, extension);
    QFETCH(QString, contentType);
    const auto type = api::uploadImageType(bytes);
    QCOMPARE(type.extension, extension);
    QCOMPARE(type.contentType, contentType);
  }

  // The limit is inclusive: 10 bytes pass and 11 are refused, whether they come at once or as 4 +
  // 4 + 2 + 1.
  void bounded_data() {
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<int>("failure");  // 0 = accepted
    QTest::newRow("exactly max") << QList<QByteArray>{"0123456789"} << 0 << qint64(10) << 0;
    QTest::newRow("one over max") << QList<QByteArray>{"0123456789A"} << 0 << qint64(10) << 413;
    QTest::newRow("exactly max in pieces")
        << QList<QByteArray>{"0123", "4567", "89"} << 30 << qint64(10) << 0;
    QTest::newRow("over max in pieces")
        << QList<QByteArray>{"0123", "4567", "89", "A"} << 30 << qint64(10) << 413;
    QTest::newRow("empty body") << QList<QByteArray>{} << 0 << qint64(10) << 0;
  }
  void bounded() {
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, gapMs);
    QFETCH(qint64, max);
    QFETCH(int, failure);
    PieceServer server;
    server.pieces = pieces;
    server.gap = std::chrono::milliseconds(gapMs);
    QNetworkAccessManager manager;
    // The test deletes the reply itself at the end; after an early return the manager, its parent,
    // does so.
    QNetworkReply* reply = manager.get(QNetworkRequest(server.url()));
    int code = 0;
    QByteArray body;
    try {
      // 20 s is far above the 30 ms gaps, so only the size should end the read early.
      body = test::await(api::bounded(reply, max, 20s));
    } catch (const ApiFailure& e) {
      code = e.code();
      QCOMPARE(e.message(), QStringLiteral("返回内容过大"));
      QVERIFY(reply->isFinished());  // the reply was cancelled
      QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    }
    QCOMPARE(code, failure);
    if (failure == 0) QCOMPARE(body, pieces.join());
    delete reply;
  }

  void boundedTimesOutBetweenChunks() {
    PieceServer server;
    server.pieces = {"abc"};
    server.announcedLength = 10;  // promises more than it sends
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(server.url()));
    bool timedOut = false;
    try {
      // Three bytes are far below the limit of 100, so only the 150 ms wait for the next chunk can
      // end this.
      test::await(api::bounded(reply, 100, 150ms));
    } catch (const TimeoutError&) {
      timedOut = true;
    }
    QVERIFY(timedOut);
    // The time-out must also end the request, or it would go on waiting for the 7 missing bytes.
    QVERIFY(reply->isFinished());
    delete reply;
  }
};

QTEST_GUILESS_MAIN(ApiTest)
#include "tst_api.moc"
