/*
 * Makes real QR pictures with outside tools and checks that they are decoded directly, on the
 * worker and after a download. Codes are written into one temporary directory and read back as
 * bytes, which are then decoded or served by a local fake server. That server, its routes and the
 * browse cache are shared by the tests, so request counts are taken after clearing the log or for
 * one address alone. Refusals are compared by the exact text of the FormatError.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "base/failure.h"
#include "core/config/deployment.h"
#include "core/media/qr.h"
#include "core/state/browse_cache.h"
#include "fake_server.h"
#include "fixtures_helper.h"
#include "test_ca.h"

// Codes are made by qrencode and turned by ImageMagick, as users' screenshots and photos are.
class QrTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  // Created in initTestCase() only after the tools are found, so it stays null when the tests are
  // skipped.
  std::unique_ptr<FakeServer> server;

  // Writes `text` as a PNG and, when `convert` has arguments, runs the picture through ImageMagick
  // into a second file ending in -out. An empty result means that a tool failed, not that the
  // picture holds no code.
  QByteArray code(const QString& name, const QString& text, const QStringList& convert = {}) {
    const QString png = dir.filePath(name + QStringLiteral(".png"));
    if (!fixtures::run(QStringLiteral("qrencode"),
                       {QStringLiteral("-s"), QStringLiteral("6"), QStringLiteral("-o"), png, text}))
      return {};
    if (convert.isEmpty()) return fixtures::readFile(png);
    const QString out = dir.filePath(name + QStringLiteral("-out.png"));
    if (!fixtures::run(QStringLiteral("convert"), QStringList{png} + convert + QStringList{out})) return {};
    return fixtures::readFile(out);
  }

  // Turns a FormatError into its text so that a refusal fits in one QCOMPARE. A call that succeeds
  // gives a marker that matches no expected message; exceptions of unrelated types pass through.
  QString failureOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const FormatError& error) {
      return error.message();
    }
    return QStringLiteral("(no failure)");
  }

 private Q_SLOTS:
  void initTestCase() {
    // QSKIP in initTestCase() skips all tests of the class, including those that make no code.
    if (!fixtures::toolAvailable(QStringLiteral("qrencode")) ||
        !fixtures::toolAvailable(QStringLiteral("convert")))
      QSKIP("qrencode and ImageMagick are needed");
    server = std::make_unique<FakeServer>();
    Deployment deployment;
    // Makes the fake the site itself and has its test CA trusted.
    deployment.siteOrigin = server->origin();
    deployment.trustedCaFile = TestCa::instance().caPemPath();
    deployment::setCurrent(deployment);
    // Keeps the shared cache inside the temporary directory, which is removed together with the
    // test object.
    BrowseCache::shared().setDirectory(dir.filePath(QStringLiteral("browse-cache")));
  }

  void decodes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("convert");
    const QString link = QStringLiteral("https://example.com/d/42?x=1");
    QTest::newRow("plain") << link << QStringList();
    QTest::newRow("quarter turn") << link << QStringList{QStringLiteral("-rotate"), QStringLiteral("90")};
    QTest::newRow("upside down") << link << QStringList{QStringLiteral("-rotate"), QStringLiteral("180")};
    QTest::newRow("white on black") << link << QStringList{QStringLiteral("-negate")};
    QTest::newRow("utf-8 text") << QStringLiteral("岚帆 二维码：下载页") << QStringList();
    // The spaces are encoded in the picture, so it is the decoder that has to trim them.
    QTest::newRow("padded text is trimmed") << QStringLiteral("  magnet:?xt=urn:btih:abc  ") << QStringList();
  }
  void decodes() {
    QFETCH(QString, text);
    QFETCH(QStringList, convert);
    // The row name, with dashes for spaces, names the files: "quarter turn" gives quarter-turn.png
    // and quarter-turn-out.png, so rows do not overwrite one another.
    const QByteArray bytes =
        code(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')), text,
             convert);
    QVERIFY(!bytes.isEmpty());
    const auto found = qr::decodeQr(bytes);
    QVERIFY(found.has_value());
    QCOMPARE(*found, text.trimmed());
    // The worker gives the same answer.
    const auto viaWorker = fixtures::wait(qr::decodeQrAsync(bytes));
    QCOMPARE(viaWorker.value_or(QString()), text.trimmed());
  }

  void notFound() {
    const QString png = dir.filePath(QStringLiteral("noise.png"));
    QVERIFY(fixtures::savePng(fixtures::noise(300, 200, 7), png));
    QVERIFY(!qr::decodeQr(fixtures::readFile(png)).has_value());
    // A code that holds only spaces counts as none.
    QVERIFY(!qr::decodeQr(code(QStringLiteral("spaces"), QStringLiteral("     "))).has_value());
  }

  void refused() {
    // These bytes are no picture either, so the expected text shows that the size is checked
    // before the format.
    QCOMPARE(failureOf([] { qr::decodeQr(QByteArray(qr::maxBytes + 1, 'x')); }),
             QStringLiteral("图片超过10MB"));
    QCOMPARE(failureOf([] { qr::decodeQr(QByteArray("not a picture at all")); }),
             QStringLiteral("图片格式不支持或超过1600万像素"));
    // 4001 × 4000 is refused from its header.
    QImage wide(4001, 4000, QImage::Format_Mono);
    // 4001 × 4000 is 16,004,000 pixels, just past 16 million, while one bit per pixel keeps the
    // file far below the byte limit.
    wide.fill(1);
    const QString path = dir.filePath(QStringLiteral("wide.png"));
    QVERIFY(wide.save(path));
    QCOMPARE(failureOf([&] { qr::decodeQr(fixtures::readFile(path)); }),
             QStringLiteral("图片格式不支持或超过1600万像素"));
  }

  void fetches() {
    const QByteArray png = code(QStringLiteral("served"), QStringLiteral("served"));
    FakeReply picture;
    picture.body = png;
    picture.header("Content-Type", "image/png");
    server->on("GET", QStringLiteral("/a.png"), picture);
    server->on("GET", QStringLiteral("/media/b.png"), picture);
    server->on("GET", QStringLiteral("/r1"), FakeReply::redirect("/r2"));
    server->on("GET", QStringLiteral("/r2"), FakeReply::redirect("/r3", 301));
    // An absolute address, unlike the relative targets before it; both forms must be followed.
    server->on("GET", QStringLiteral("/r3"),
               FakeReply::redirect(server->url(QStringLiteral("/a.png")).toString().toUtf8(), 307));
    // One hop more than /r1: r0, r1, r2 and r3 make four redirects, and three are allowed.
    server->on("GET", QStringLiteral("/r0"), FakeReply::redirect("/r1"));
    server->on("GET", QStringLiteral("/nowhere"), FakeReply::text("", 302));
    server->on("GET", QStringLiteral("/gone"), FakeReply::text("missing", 404));

    auto fetch = [](const QString& address) { return fixtures::wait(qr::fetchQrImage(address)); };
    const QString a = server->url(QStringLiteral("/a.png")).toString();
    QCOMPARE(fetch(a), png);
    QCOMPARE(server->lastRequest().header("Referer"), (server->origin() + QStringLiteral("/")).toUtf8());
    // The second fetch is served by the browse cache.
    server->clearRequests();
    QCOMPARE(fetch(a), png);
    QCOMPARE(server->requests().size(), 0);
    // Under /media/ every fetch downloads.
    const QString media = server->url(QStringLiteral("/media/b.png")).toString();
    fetch(media);
    fetch(media);
    QCOMPARE(server->requestsTo(QStringLiteral("/media/b.png")).size(), 2);

    QCOMPARE(fetch(server->url(QStringLiteral("/r1")).toString()), png);  // three redirects
    QCOMPARE(failureOf([&] { fetch(server->url(QStringLiteral("/r0")).toString()); }),
             QStringLiteral("图片重定向过多"));
    QCOMPARE(failureOf([&] { fetch(server->url(QStringLiteral("/nowhere")).toString()); }),
             QStringLiteral("图片重定向无效"));
    QCOMPARE(failureOf([&] { fetch(server->url(QStringLiteral("/gone")).toString()); }),
             QStringLiteral("图片无法加载或超过10MB"));
    // Refused for the address itself: here for its user information, below for its scheme.
    QCOMPARE(failureOf([&] { fetch(QStringLiteral("https://user@localhost/a.png")); }),
             QStringLiteral("图片地址无效"));
    QCOMPARE(failureOf([&] { fetch(QStringLiteral("ftp://localhost/a.png")); }),
             QStringLiteral("图片地址无效"));
  }

  void oversizedBody() {
    FakeReply big;
    // 6 MiB and 4 MiB + 1 make 10,485,761 bytes. Neither piece is too large alone, so the running
    // total has to be checked.
    big.chunks = {QByteArray(6 * 1024 * 1024, 'a'), QByteArray(4 * 1024 * 1024 + 1, 'b')};
    server->on("GET", QStringLiteral("/big.png"), big);
    QCOMPARE(failureOf([&] {
               fixtures::wait(qr::fetchQrImage(server->url(QStringLiteral("/big.png")).toString()));
             }),
             QStringLiteral("图片超过10MB"));
  }
};

QTEST_GUILESS_MAIN(QrTest)
#include "tst_qr.moc"
