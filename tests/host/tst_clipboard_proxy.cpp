// The clipboard-image and platform channels: picture limits checked from headers before any
// decoding, TIFF converted to PNG, and the proxy answered from the start-up environment.
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QtTest>
#include <cstdlib>

#include "channel_helper.h"
#include "engine/messenger.h"
#include "native_bridge.h"

using engine::MethodReply;
using testing_host::call;
using testing_host::encoded;

Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {
const QString clipboardError = QStringLiteral("clipboard_image");
const QString clipboardMessage = QStringLiteral("图片不能超过 1 MB，或图片格式无法识别。");

QImage plain(int w, int h, QImage::Format format = QImage::Format_RGB32) {
  QImage image(w, h, format);
  if (format == QImage::Format_Mono)
    image.fill(1);
  else
    image.fill(QColor(30, 120, 200));
  return image;
}

// TIFF with LZW compression, so that large plain pictures stay small files.
QByteArray tiff(const QImage& image) { return encoded(image, "tiff", 1); }

struct Fixture {
  engine::MessageBus bus;
  testing_host::MemoryClipboard* clipboard = nullptr;
  std::unique_ptr<LyranoNativeBridge> bridge;
  engine::MethodChannel images{QString::fromLatin1(channel_names::imageClipboard), bus.appSide()};
  engine::MethodChannel platform{QString::fromLatin1(channel_names::platform), bus.appSide()};
  explicit Fixture(host_platform::ProxySnapshot proxy = {}, bool systemClipboard = false) {
    PlatformBackends backends;
    backends.keychain = std::make_unique<testing_host::MemoryKeychain>();
    if (!systemClipboard) {
      auto memory = std::make_unique<testing_host::MemoryClipboard>();
      clipboard = memory.get();
      backends.clipboard = std::move(memory);
    }
    backends.notifications = std::make_unique<testing_host::RecordingCenter>();
    backends.proxy = [proxy] { return proxy; };
    bridge = std::make_unique<LyranoNativeBridge>(bus.hostSide(), std::move(backends));
  }
};

void expectRefused(const MethodReply& reply) {
  QCOMPARE(int(reply.kind), int(MethodReply::Kind::Error));
  QCOMPARE(reply.code, clipboardError);
  QCOMPARE(reply.message, clipboardMessage);
  QVERIFY(!reply.details.isValid());
}
}  // namespace

class ClipboardProxyTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void pngRules_data() {
    QTest::addColumn<std::optional<QByteArray>>("png");
    QTest::addColumn<std::optional<QByteArray>>("tiff");
    QTest::addColumn<bool>("accepted");
    const QByteArray goodTiff = tiff(plain(8, 8));
    QTest::newRow("exactly 1 MiB") << std::optional(testing_host::pngOfSize(1048576))
                                   << std::optional<QByteArray>() << true;
    QTest::newRow("1 MiB + 1, tiff present")
        << std::optional(testing_host::pngOfSize(1048577)) << std::optional(goodTiff) << false;
    QTest::newRow("unreadable png, tiff present")
        << std::optional(QByteArray("\x89PNG\r\n\x1a\n garbage")) << std::optional(goodTiff) << false;
    QTest::newRow("empty png") << std::optional(QByteArray()) << std::optional(goodTiff) << false;
    QTest::newRow("10001 x 1") << std::optional(encoded(plain(10001, 1), "png"))
                               << std::optional<QByteArray>() << false;
    QTest::newRow("10000 x 4001") << std::optional(encoded(plain(10000, 4001, QImage::Format_Mono), "png"))
                                  << std::optional<QByteArray>() << false;
    QTest::newRow("10000 x 4000") << std::optional(encoded(plain(10000, 4000, QImage::Format_Mono), "png"))
                                  << std::optional<QByteArray>() << true;
    QTest::newRow("1 x 1") << std::optional(encoded(plain(1, 1), "png")) << std::optional<QByteArray>()
                           << true;
  }
  // An accepted PNG is handed over byte for byte, never decoded or re-encoded.
  void pngRules() {
    QFETCH(std::optional<QByteArray>, png);
    QFETCH(std::optional<QByteArray>, tiff);
    QFETCH(bool, accepted);
    Fixture f;
    f.clipboard->pngData = png;
    f.clipboard->tiffData = tiff;
    const MethodReply reply = call(f.images, QStringLiteral("readImage"));
    if (!accepted) return expectRefused(reply);
    QVERIFY(reply.ok());
    QCOMPARE(reply.value.typeId(), int(QMetaType::QByteArray));
    QCOMPARE(reply.value.toByteArray(), *png);
  }

  void tiffRules_data() {
    QTest::addColumn<QByteArray>("tiff");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("small") << tiff(plain(40, 30)) << true;
    QTest::newRow("10001 x 1") << tiff(plain(10001, 1)) << false;
    QTest::newRow("10000 x 4001") << tiff(plain(10000, 4001, QImage::Format_Mono)) << false;
    QTest::newRow("garbage") << QByteArray("II*\0garbage", 11) << false;
    QByteArray padded = tiff(plain(8, 8));
    padded.append(QByteArray(16777217 - padded.size(), '\0'));
    QTest::newRow("16 MiB + 1") << padded << false;
    // Passes every check, but its PNG is larger than 1 MiB.
    QTest::newRow("png too large") << encoded(testing_host::noise(1000, 1000), "tiff", 0) << false;
  }
  void tiffRules() {
    QFETCH(QByteArray, tiff);
    QFETCH(bool, accepted);
    Fixture f;
    f.clipboard->tiffData = tiff;
    const MethodReply reply = call(f.images, QStringLiteral("readImage"));
    if (!accepted) return expectRefused(reply);
    QVERIFY(reply.ok());
    const QImage back = QImage::fromData(reply.value.toByteArray(), "png");
    QCOMPARE(back.size(), QSize(40, 30));
    QCOMPARE(back.pixelColor(5, 5), QColor(30, 120, 200));
  }

  // The largest accepted picture, 40 million pixels at 32 bits, is past Qt's default allocation
  // limit and must still decode.
  void largestTiffDecodes() {
    const QByteArray file = tiff(plain(10000, 4000));
    QVERIFY(file.size() <= 16777216);
    Fixture f;
    f.clipboard->tiffData = file;
    const MethodReply reply = call(f.images, QStringLiteral("readImage"));
    QVERIFY2(reply.ok(), qPrintable(reply.code));
    QImageReader reader(nullptr);
    QBuffer buffer;
    buffer.setData(reply.value.toByteArray());
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
    QCOMPARE(reader.format(), QByteArray("png"));
    QCOMPARE(reader.size(), QSize(10000, 4000));
  }

  void emptyClipboardAndMethods() {
    Fixture f;
    const MethodReply none = call(f.images, QStringLiteral("readImage"), QVariantList{1, 2});
    QVERIFY(none.ok());
    QVERIFY(!none.value.isValid());
    QCOMPARE(int(call(f.images, QStringLiteral("readText")).kind), int(MethodReply::Kind::NotImplemented));
    QCOMPARE(int(call(f.platform, QStringLiteral("proxies")).kind), int(MethodReply::Kind::NotImplemented));
  }

  // The system clipboard as users fill it: text only, then a PNG, then a TIFF.
  void systemClipboard() {
    Fixture f({}, true);
    QClipboard* board = QGuiApplication::clipboard();
    board->setText(QStringLiteral("只有文字"));
    const MethodReply text = call(f.images, QStringLiteral("readImage"));
    QVERIFY(text.ok());
    QVERIFY(!text.value.isValid());

    const QByteArray png = encoded(plain(16, 9), "png");
    auto* pngData = new QMimeData;
    pngData->setData(QStringLiteral("image/png"), png);
    board->setMimeData(pngData);
    QCOMPARE(call(f.images, QStringLiteral("readImage")).value.toByteArray(), png);

    auto* tiffData = new QMimeData;
    tiffData->setData(QStringLiteral("image/tiff"), tiff(plain(40, 30)));
    board->setMimeData(tiffData);
    const QImage back =
        QImage::fromData(call(f.images, QStringLiteral("readImage")).value.toByteArray(), "png");
    QCOMPARE(back.size(), QSize(40, 30));
    board->clear();
  }

  void proxyGroups_data() {
    QTest::addColumn<QVariant>("https");
    QTest::addColumn<QVariant>("http");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    const QVariant none;
    QTest::newRow("both: https wins")
        << QVariant("http://secure.corp:3129") << QVariant("http://plain.corp:3128") << "secure.corp" << 3129;
    QTest::newRow("http only") << none << QVariant("http://plain.corp:3128") << "plain.corp" << 3128;
    QTest::newRow("credentials dropped")
        << QVariant("http://alice:s3cret@proxy.corp:8080/") << none << "proxy.corp" << 8080;
    QTest::newRow("https without host")
        << QVariant("http://:8080") << QVariant("http://plain.corp:3128") << "plain.corp" << 3128;
    QTest::newRow("https empty") << QVariant("") << QVariant("http://plain.corp:3128") << "plain.corp"
                                 << 3128;
    QTest::newRow("socks skipped") << QVariant("socks5://s.corp:1080") << QVariant("http://plain.corp:3128")
                                   << "plain.corp" << 3128;
    QTest::newRow("no scheme skipped") << QVariant("proxy.corp:3128") << none << "" << 0;
    QTest::newRow("https proxy url") << QVariant("https://tls.corp") << none << "tls.corp" << 443;
    QTest::newRow("http default port") << none << QVariant("http://plain.corp") << "plain.corp" << 80;
    QTest::newRow("upper-case scheme") << QVariant("HTTP://Proxy.Corp:1") << none << "proxy.corp" << 1;
    QTest::newRow("ipv6") << QVariant("http://[::1]:8888") << none << "::1" << 8888;
    QTest::newRow("spaces in host") << QVariant("http://bad host:80") << none << "" << 0;
    QTest::newRow("port out of range") << QVariant("http://p.corp:70000") << none << "" << 0;
    QTest::newRow("nothing") << none << none << "" << 0;
  }
  void proxyGroups() {
    QFETCH(QVariant, https);
    QFETCH(QVariant, http);
    QFETCH(QString, host);
    QFETCH(int, port);
    host_platform::ProxySnapshot snapshot;
    if (https.isValid()) snapshot.httpsProxy = https.toString();
    if (http.isValid()) snapshot.httpProxy = http.toString();
    Fixture f(snapshot);
    // Arguments are ignored.
    const MethodReply reply = call(f.platform, QStringLiteral("proxy"), QVariantMap{{"host", "x"}});
    QVERIFY(reply.ok());
    const QVariantMap answer = reply.value.toMap();
    QCOMPARE(answer.keys(), QStringList({"host", "port"}));
    QCOMPARE(answer.value("host").typeId(), int(QMetaType::QString));
    QCOMPARE(answer.value("port").typeId(), int(QMetaType::Int));
    QCOMPARE(answer.value("host").toString(), host);
    QCOMPARE(answer.value("port").toInt(), port);
  }

  // The answer is what the environment held at start, not what it holds now.
  void proxyFromStartupSnapshot() {
    setenv("HTTPS_PROXY", "http://start.corp:3128", 1);
    unsetenv("https_proxy");
    host_platform::ProxySnapshot::capture();
    setenv("HTTPS_PROXY", "http://rewritten.corp:9999", 1);
    engine::MessageBus bus;
    PlatformBackends backends;
    backends.keychain = std::make_unique<testing_host::MemoryKeychain>();
    backends.clipboard = std::make_unique<testing_host::MemoryClipboard>();
    backends.notifications = std::make_unique<testing_host::RecordingCenter>();
    LyranoNativeBridge bridge(bus.hostSide(), std::move(backends));
    engine::MethodChannel platform(QString::fromLatin1(channel_names::platform), bus.appSide());
    const QVariantMap answer = call(platform, QStringLiteral("proxy")).value.toMap();
    QCOMPARE(answer.value("host").toString(), QStringLiteral("start.corp"));
    QCOMPARE(answer.value("port").toInt(), 3128);
    unsetenv("HTTPS_PROXY");
  }
};

QTEST_MAIN(ClipboardProxyTest)
#include "tst_clipboard_proxy.moc"
