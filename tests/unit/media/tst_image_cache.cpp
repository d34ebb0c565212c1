#include <QBuffer>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtTest>

#include "base/failure.h"
#include "core/config/deployment.h"
#include "core/state/browse_cache.h"
#include "fake_server.h"
#include "fixtures_helper.h"
#include "picture_site.h"
#include "test_ca.h"
#include "ui/images/image_cache.h"

// The picture pipeline of the views, headless: the browse cache's image layer against a TLS fake,
// decoding through Qt's readers and libavif, the decoded-picture cache in front.
class ImageCacheTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  std::unique_ptr<FakeServer> server;
  int fileNumber = 0;

  static QByteArray png(int width, int height) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    fixtures::noise(width, height, 3).save(&buffer, "PNG");
    return bytes;
  }
  QString serve(const QByteArray& bytes, int status = 200) {
    const QString path = QStringLiteral("/img/%1.png").arg(++fileNumber);
    FakeReply reply;
    reply.status = status;
    reply.body = bytes;
    server->on("GET", path, reply);
    return server->url(path).toString();
  }
  static ImageKey keyOf(const QString& url, int width = 0, QMap<QByteArray, QByteArray> headers = {}) {
    ImageKey key;
    key.url = url;
    key.decodeWidth = width;
    key.headers = std::move(headers);
    return key;
  }
  static std::shared_ptr<const DecodedImage> load(const ImageKey& key) {
    return fixtures::wait(ImageCache::shared().load(key));
  }

 private Q_SLOTS:
  void initTestCase() {
    server = test::startPictureSite();
    BrowseCache::shared().setDirectory(dir.filePath(QStringLiteral("browse-cache")));
  }
  void init() { server->clearRequests(); }

  void headersAreTheKeyNotTheDownload() {
    const QString url = serve(png(40, 30));
    const int before = ImageCache::shared().decodes();
    QMap<QByteArray, QByteArray> referer{{"Referer", server->origin().toUtf8() + "/"}};
    load(keyOf(url, 0, referer));
    load(keyOf(url, 0, referer));  // equal keys: one decode
    QCOMPARE(ImageCache::shared().decodes() - before, 1);
    QCOMPARE(server->lastRequest().header("Referer"), referer["Referer"]);
    QMap<QByteArray, QByteArray> other{{"Referer", "https://elsewhere.test/"}};
    load(keyOf(url, 0, other));  // another header map: decoded again, bytes from the browse cache
    QCOMPARE(ImageCache::shared().decodes() - before, 2);
    QCOMPARE(server->requests().size(), 1);
  }

  void decodeWidth() {
    const QString url = serve(png(800, 400));
    QCOMPARE(load(keyOf(url))->frames[0].size(), QSize(800, 400));
    QCOMPARE(load(keyOf(url, 200))->frames[0].size(), QSize(200, 100));
    QCOMPARE(server->requests().size(), 1);
    QCOMPARE(load(keyOf(serve(png(300, 100)), 1000))->frames[0].size(), QSize(300, 100));  // never scaled up
  }

  void thirdViewOfAnAddress() {
    // Three decode widths of one address: the bytes come from the browse cache each time.
    const QString url = serve(png(90, 60));
    bool shown = true;
    for (int width : {0, 30, 60}) {
      try {
        load(keyOf(url, width));
      } catch (const std::exception&) {
        shown = false;
      }
    }
    QVERIFY(shown);
  }

  void avifAtFullSize() {
    if (!fixtures::toolAvailable(QStringLiteral("avifenc"))) QSKIP("avifenc is needed");
    const QByteArray still = fixtures::avif(dir, {fixtures::solid(64, 48, Qt::red)});
    QVERIFY(!still.isEmpty());
    const auto picture = load(keyOf(serve(still), 16));
    QVERIFY(picture->avif);
    QCOMPARE(picture->frames[0].size(), QSize(64, 48));
    const QByteArray moving =
        fixtures::avif(dir, {fixtures::solid(32, 32, Qt::red), fixtures::solid(32, 32, Qt::blue),
                             fixtures::solid(32, 32, Qt::green)});
    const auto frames = load(keyOf(serve(moving)))->frames;
    QCOMPARE(frames.size(), 3);
    // Each frame in its own colour, in order, ready to draw.
    const QList<QColor> colours{Qt::red, Qt::blue, Qt::green};
    for (int i = 0; i < frames.size(); ++i) {
      QCOMPARE(frames[i].format(), QImage::Format_ARGB32_Premultiplied);
      const QColor pixel = frames[i].pixelColor(16, 16);
      QVERIFY2(qAbs(pixel.red() - colours[i].red()) < 24 && qAbs(pixel.green() - colours[i].green()) < 24 &&
                   qAbs(pixel.blue() - colours[i].blue()) < 24,
               qPrintable(QStringLiteral("frame %1 is %2").arg(i).arg(pixel.name())));
    }
  }

  void animationsShowTheirFirstFrameFirst() {
    if (!fixtures::toolAvailable(QStringLiteral("avifenc"))) QSKIP("avifenc is needed");
    const QString moving =
        serve(fixtures::avif(dir, {fixtures::solid(32, 32, Qt::red), fixtures::solid(32, 32, Qt::blue),
                                   fixtures::solid(32, 32, Qt::green)}));
    // Two views of one animation, the second joining the first's download, and a view of a still.
    struct Told {
      QList<std::shared_ptr<const DecodedImage>> frames;
      bool beforeTheWhole = true;  // the whole picture was not decoded yet when the frame came
    } first, joined, still;
    const auto teller = [&moving](Told& told) {
      return [&told, &moving](std::shared_ptr<const DecodedImage> frame) {
        told.frames.append(std::move(frame));
        told.beforeTheWhole = told.beforeTheWhole && !ImageCache::shared().contains(keyOf(moving));
      };
    };
    auto a = ImageCache::shared().load(keyOf(moving), teller(first));
    auto b = ImageCache::shared().load(keyOf(moving), teller(joined));
    auto c = ImageCache::shared().load(keyOf(serve(png(20, 20))), teller(still));
    const auto whole = fixtures::wait(std::move(a));
    fixtures::wait(std::move(b));
    fixtures::wait(std::move(c));
    QCOMPARE(whole->frames.size(), 3);
    for (const Told* told : {&first, &joined}) {
      QCOMPARE(told->frames.size(), 1);
      QVERIFY(told->beforeTheWhole);
      QCOMPARE(told->frames[0]->frames.size(), 1);
      // The first frame is the whole picture's own, not a copy.
      QCOMPARE(told->frames[0]->frames[0].constBits(), whole->frames[0].constBits());
    }
    QVERIFY(still.frames.isEmpty());
    // Found in the cache later, the picture is whole at once.
    Told later;
    QCOMPARE(fixtures::wait(ImageCache::shared().load(keyOf(moving), teller(later)))->frames.size(), 3);
    QVERIFY(later.frames.isEmpty());
  }

  void gifFrames() {
    const QString a = dir.filePath(QStringLiteral("a.png")), b = dir.filePath(QStringLiteral("b.png"));
    QVERIFY(fixtures::savePng(fixtures::solid(20, 20, Qt::red), a));
    QVERIFY(fixtures::savePng(fixtures::solid(20, 20, Qt::blue), b));
    const QString gif = dir.filePath(QStringLiteral("anim.gif"));
    QVERIFY(fixtures::run(QStringLiteral("convert"), {QStringLiteral("-delay"), QStringLiteral("10"), a, b,
                                                      QStringLiteral("-loop"), QStringLiteral("0"), gif}));
    const auto picture = load(keyOf(serve(fixtures::readFile(gif))));
    QCOMPARE(picture->frames.size(), 2);
    QCOMPARE(picture->durations[0], 100);
  }

  void failureIsNotKept() {
    FakeReply missing;
    missing.status = 404;
    server->on("GET", QStringLiteral("/later.png"), missing);
    const QString url = server->url(QStringLiteral("/later.png")).toString();
    QVERIFY_THROWS_EXCEPTION(ApiFailure, load(keyOf(url)));
    QVERIFY(!ImageCache::shared().contains(keyOf(url)));
    FakeReply fine;
    fine.body = png(10, 10);
    server->on("GET", QStringLiteral("/later.png"), fine);
    QCOMPARE(load(keyOf(url))->frames[0].size(), QSize(10, 10));  // a new load, not the old failure
    QCOMPARE(server->requestsTo(QStringLiteral("/later.png")).size(), 2);
    // Bytes that are no picture fail too, and are tried again next time.
    const QString junk = serve("not a picture");
    QVERIFY_THROWS_EXCEPTION(FormatError, load(keyOf(junk)));
    QVERIFY(!ImageCache::shared().contains(keyOf(junk)));
  }

  void limitCountsOnlyIdlePictures() {
    // Pictures of 40 by 40 (6,400 bytes decoded each), room for one that no view holds.
    ImageCache& cache = ImageCache::shared();
    cache.clear();
    cache.setLimit(8000);
    const QString held = serve(png(40, 40)), older = serve(png(40, 40)), newer = serve(png(40, 40));
    auto shown = load(keyOf(held));  // a view holds it
    load(keyOf(older));
    load(keyOf(newer));
    load(keyOf(newer));                    // a load looks at what no view holds any more
    QVERIFY(cache.contains(keyOf(held)));  // shown: not counted, and found again
    QVERIFY(!cache.contains(keyOf(older)));
    QVERIFY(cache.contains(keyOf(newer)));
    // Let go, it counts too, and the least recently used idle picture goes at the next load.
    shown.reset();
    load(keyOf(newer));
    QVERIFY(!cache.contains(keyOf(held)));
    QVERIFY(cache.contains(keyOf(newer)));
    cache.setLimit(ImageCache::defaultLimit);
  }

  void httpRefused() {
    try {
      load(keyOf(QStringLiteral("http://localhost/a.png")));
      QFAIL("an http picture loaded");
    } catch (const FormatError& error) {
      QCOMPARE(error.message(), QStringLiteral("图片地址无效"));
    }
  }

  void oneDownloadForConcurrentViews() {
    FakeReply slow;
    slow.body = png(30, 30);
    slow.gate = ReplyGate::make();
    server->on("GET", QStringLiteral("/slow.png"), slow);
    const QString url = server->url(QStringLiteral("/slow.png")).toString();
    const int before = ImageCache::shared().decodes();
    auto first = ImageCache::shared().load(keyOf(url));
    auto second = ImageCache::shared().load(keyOf(url, 10));  // another key, same address
    auto third = ImageCache::shared().load(keyOf(url));
    // All three views ask before the picture can come.
    QVERIFY(server->waitForRequestsTo(QStringLiteral("/slow.png")));
    slow.gate->open();
    std::shared_ptr<const DecodedImage> a, b, c;
    try {
      a = fixtures::wait(std::move(first));
    } catch (const std::exception&) {
    }
    try {
      b = fixtures::wait(std::move(second));
    } catch (const std::exception&) {
    }
    try {
      c = fixtures::wait(std::move(third));
    } catch (const std::exception&) {
    }
    QVERIFY(a == c);  // one key, one decode, one picture
    QCOMPARE(server->requestsTo(QStringLiteral("/slow.png")).size(), 1);
    QCOMPARE(ImageCache::shared().decodes() - before, 2);
    QVERIFY(a && b && b->frames[0].width() == 10);
  }
};

QTEST_GUILESS_MAIN(ImageCacheTest)
#include "tst_image_cache.moc"
