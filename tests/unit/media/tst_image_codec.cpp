/*
 * Exercises AVIF recognition, the limits on picture size, frame count and frame time, and the
 * asynchronous codec that hands out decoded frames. The recognition table works on small boxes
 * built by hand, while the decoding tests encode solid or noisy pictures with avifenc, create a
 * codec from the bytes and pull frames from it in order. Pictures are compared by size, format and
 * approximate colour, since encoding changes pixel values. fixtures::wait turns a task into its
 * result or its exception, so a refusal can be caught like a synchronous one.
 */
#include <qcoro/qcorotask.h>
#include <QSemaphore>
#include <QThreadPool>
#include <QtEndian>
#include <QtTest>
#include <memory>

#include "base/failure.h"
#include "core/media/image_codec.h"
#include "fixtures_helper.h"

namespace {

const QByteArray zero(4, '\0');

// An ISO file-type box: size, "ftyp", major brand, minor version, compatible brands.
QByteArray ftyp(const QByteArray& major, const QByteArray& minor, const QList<QByteArray>& brands,
                qint64 sizeField = -1) {
  // The first four bytes only reserve room for the size, which is known once the brands are
  // appended.
  QByteArray box = QByteArray(4, '\0') + "ftyp" + major + minor;
  for (const QByteArray& brand : brands) box += brand;
  // A negative sizeField writes the true length. Another value makes the box misstate it: two
  // brands give 24 bytes, and a claim of 20 leaves the second brand outside the box.
  const quint32 size = quint32(sizeField < 0 ? box.size() : sizeField);
  qToBigEndian(size, box.data());
  return box;
}

// Allows less than 24 levels of difference per channel, because lossy encoding shifts even a solid
// colour. Alpha is not compared.
bool near(QRgb a, QColor b) {
  return std::abs(qRed(a) - b.red()) < 24 && std::abs(qGreen(a) - b.green()) < 24 &&
         std::abs(qBlue(a) - b.blue()) < 24;
}

}  // namespace

// Qt Test runs the private slots in order. A slot ending in _data fills a table, and the slot of
// the same name without that ending runs once per row, reading it with QFETCH.
class ImageCodecTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir.isValid());
    // A skip in initTestCase skips the whole class, including the tables that need no encoder.
    if (!fixtures::toolAvailable(QStringLiteral("avifenc"))) QSKIP("avifenc (libavif-bin) is not installed");
  }

  void signature_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("avif");
    QTest::newRow("major avif") << ftyp("avif", zero, {"mif1"}) << true;
    QTest::newRow("sequence brand avis") << ftyp("msf1", zero, {"avis"}) << true;
    QTest::newRow("compatible avif at 16") << ftyp("mif1", zero, {"avif", "miaf"}) << true;
    // A box without compatible brands has 16 bytes. Cutting it to 15 leaves the major brand
    // readable, yet the data must be refused as too short.
    QTest::newRow("15 bytes") << ftyp("avif", zero, {}).left(15) + QByteArray(0, '\0') << false;
    QTest::newRow("avif only as minor version") << ftyp("mif1", "avif", {"miaf"}) << false;
    // The length of 20 is passed because the literal holds NUL bytes; without it QByteArray would
    // stop at the first one and be empty.
    QTest::newRow("no ftyp") << QByteArray("\0\0\0\x18moovavif\0\0\0\0mif1", 20) << false;
    QTest::newRow("brand outside the box size") << ftyp("mif1", zero, {"miaf", "avif"}, 20) << false;
    QTest::newRow("box size below 16 counts as 16") << ftyp("mif1", zero, {"miaf"}, 3) << false;
    const QList<QByteArray> filler(27, QByteArray("miaf"));  // brands at 16 to 120
    // 27 brands of 4 bytes after offset 16 end at 124, so avif fills bytes 124 to 127 and still
    // counts. One more brand before it moves it to 128, where it is ignored although the box
    // includes it.
    QTest::newRow("brand at 124") << ftyp("mif1", zero, filler + QList<QByteArray>{"avif"}) << true;
    QTest::newRow("brand at 128") << ftyp("mif1", zero, filler + QList<QByteArray>{"miaf", "avif"}) << false;
  }
  void signature() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, avif);
    QCOMPARE(image_codec::isAvif(bytes), avif);
  }

  // The boxes above are hand-made; here the brands are those a real encoder writes.
  void realFiles() {
    const QByteArray avif = fixtures::avif(dir, {fixtures::solid(32, 16, Qt::red)});
    QVERIFY(!avif.isEmpty());
    QVERIFY(image_codec::isAvif(avif));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    fixtures::solid(32, 16, Qt::red).save(&buffer, "PNG");
    QVERIFY(!image_codec::isAvif(png));
  }

  void limits_data() {
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<bool>("ok");
    QTest::newRow("still") << 640LL << 480LL << 1LL << true;
    // Both bounds are inclusive: 8000 * 8000 is exactly 64,000,000 pixels and passes, as do 10000
    // frames, while one more of either is refused.
    QTest::newRow("64 million pixels") << 8000LL << 8000LL << 1LL << true;
    QTest::newRow("one pixel more") << 64000001LL << 1LL << 1LL << false;
    QTest::newRow("no images") << 10LL << 10LL << 0LL << false;
    QTest::newRow("10000 frames") << 10LL << 10LL << 10000LL << true;
    QTest::newRow("10001 frames") << 10LL << 10LL << 10001LL << false;
  }
  void limits() {
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    QFETCH(qint64, count);
    QFETCH(bool, ok);
    QCOMPARE(image_codec::headerWithinLimits(width, height, count), ok);
  }

  // A frame needs four bytes per pixel, so 2 by 3 takes 24 bytes and 23 are too few. An empty side
  // is refused even when zero bytes would match, and 8001 by 8000 is refused for its pixels though
  // its byte count is right.
  void frameLimits() {
    QVERIFY(image_codec::frameWithinLimits(2, 3, 24));
    QVERIFY(!image_codec::frameWithinLimits(2, 3, 23));
    QVERIFY(!image_codec::frameWithinLimits(0, 3, 0));
    QVERIFY(!image_codec::frameWithinLimits(8001, 8000, 8001LL * 8000 * 4));
  }

  void durations_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("ms");
    // Seconds become whole milliseconds: 33.4 gives 33 and 33.5 gives 34. Negative and
    // not-a-number input give 0, and long frames are cut to one minute.
    QTest::newRow("30 fps") << 0.0334 << 33;
    QTest::newRow("rounds half up") << 0.0335 << 34;
    QTest::newRow("negative") << -1.0 << 0;
    QTest::newRow("two minutes") << 120.0 << 60000;
    QTest::newRow("not a number") << std::nan("") << 0;
  }
  void durations() {
    QFETCH(double, seconds);
    QFETCH(int, ms);
    QCOMPARE(image_codec::frameDurationMs(seconds), ms);
  }

  void stillPicture() {
    const QByteArray avif = fixtures::avif(dir, {fixtures::solid(64, 48, QColor(220, 30, 30))});
    auto codec = fixtures::wait(AvifUiCodec::create(avif));
    QVERIFY(codec);
    QCOMPARE(codec->frameCount(), 1);
    // A still picture reports 0 repetitions, where the animation further down reports -1.
    QCOMPARE(codec->repetitionCount(), 0);
    QVERIFY(QRegularExpression(QStringLiteral("^lyrano-\\d+-\\d+$")).match(codec->key()).hasMatch());
    const AvifFrame frame = fixtures::wait(codec->getNextFrame());
    QCOMPARE(frame.image.size(), QSize(64, 48));
    QCOMPARE(frame.image.format(), QImage::Format_RGBA8888);
    QVERIFY(near(frame.image.pixel(10, 10), QColor(220, 30, 30)));
    QCOMPARE(qAlpha(frame.image.pixel(10, 10)), 255);
    codec->dispose();
    // Disposal takes effect at once, and a later fetch must throw StateError instead of returning
    // a frame.
    QVERIFY(codec->disposed());
    try {
      fixtures::wait(codec->getNextFrame());
      QFAIL("a disposed codec gave a frame");
    } catch (const StateError& error) {
      QCOMPARE(error.message(), QStringLiteral("Image codec disposed"));
    }
    codec->dispose();  // a second dispose does nothing
  }

  // The key belongs to the codec and not to its data: the same bytes opened twice give two keys.
  void keysAreDistinct() {
    const QByteArray avif = fixtures::avif(dir, {fixtures::solid(8, 8, Qt::blue)});
    auto a = fixtures::wait(AvifUiCodec::create(avif));
    auto b = fixtures::wait(AvifUiCodec::create(avif));
    QVERIFY(a->key() != b->key());
  }

  void animation() {
    const QList<QColor> colors{QColor(220, 30, 30), QColor(30, 200, 30), QColor(30, 30, 220)};
    QList<QImage> frames;
    for (const QColor& color : colors) frames << fixtures::solid(40, 30, color);
    // The 10 is the frame rate, which is why 100 ms is expected for each frame below.
    const QByteArray avif = fixtures::avif(dir, frames, 10);
    QVERIFY(!avif.isEmpty());
    QVERIFY(image_codec::isAvif(avif));
    auto codec = fixtures::wait(AvifUiCodec::create(avif));
    QCOMPARE(codec->frameCount(), 3);
    QCOMPARE(codec->repetitionCount(), -1);
    for (int round = 0; round < 2; ++round) {  // after the last frame the animation starts over
      for (int i = 0; i < 3; ++i) {
        const AvifFrame frame = fixtures::wait(codec->getNextFrame());
        QCOMPARE(frame.image.size(), QSize(40, 30));
        QCOMPARE(frame.duration, std::chrono::milliseconds(100));
        QVERIFY2(near(frame.image.pixel(20, 15), colors[i]), qPrintable(QStringLiteral("frame %1").arg(i)));
      }
    }
  }

  void disposedWhileFetching() {
    const QByteArray avif = fixtures::avif(dir, {fixtures::noise(256, 256, 7)});
    auto codec = fixtures::wait(AvifUiCodec::create(avif));
    // Every pool thread waits at a gate, so the frame cannot be decoded before the codec is gone.
    QThreadPool* pool = QThreadPool::globalInstance();
    auto gate = std::make_shared<QSemaphore>();  // a blocker may start after this test is over
    for (int i = 0; i < pool->maxThreadCount(); ++i) pool->start([gate] { gate->acquire(); });
    // The order matters: the fetch starts while the codec lives, the codec goes, and then the gate
    // opens, so destruction falls between request and result.
    auto pending = codec->getNextFrame();
    codec.reset();  // destroyed before the frame arrives
    // One permit for each blocker. Without them the pool threads would stay blocked and the frame
    // task could not run.
    gate->release(pool->maxThreadCount());
    QVERIFY_THROWS_EXCEPTION(StateError, fixtures::wait(std::move(pending)));
  }

  void refusedData_data() {
    QTest::addColumn<QByteArray>("bytes");
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    fixtures::solid(16, 16, Qt::green).save(&buffer, "PNG");
    QTest::newRow("png") << png;
    const QByteArray avif = fixtures::avif(dir, {fixtures::noise(64, 64, 3)});
    QTest::newRow("truncated avif") << avif.left(avif.size() / 2);
    QTest::newRow("header only") << avif.left(40);
    QTest::newRow("empty") << QByteArray();
  }
  void refusedData() {
    QFETCH(QByteArray, bytes);
    bool failed = false;
    // Bad data may be noticed on opening or only when the first frame is decoded, so both calls
    // share one try block. An exception of another type is not caught and fails the test.
    try {
      auto codec = fixtures::wait(AvifUiCodec::create(bytes));
      fixtures::wait(codec->getNextFrame());
    } catch (const DecoderError&) {
      failed = true;
    }
    QVERIFY(failed);
  }

  void oversizedHeader() {
    // The header's image size box claims 9000 by 9000: refused before any pixel is decoded.
    QByteArray avif = fixtures::avif(dir, {fixtures::solid(16, 16, Qt::red)});
    const qsizetype ispe = avif.indexOf("ispe");
    // indexOf gives -1 when the box is missing, and the writes below would then change unrelated
    // bytes.
    QVERIFY(ispe > 0);
    // After the four letters come four bytes of version and flags, then width and height as
    // big-endian 32-bit numbers, hence offsets 8 and 12. 9000 * 9000 is 81 million pixels, above
    // the limit of 64 million.
    qToBigEndian<quint32>(9000, avif.data() + ispe + 8);
    qToBigEndian<quint32>(9000, avif.data() + ispe + 12);
    try {
      fixtures::wait(AvifUiCodec::create(avif));
      QFAIL("an oversized picture was accepted");
    } catch (const FormatError& error) {
      QCOMPARE(error.message(), QStringLiteral("AVIF尺寸或帧数无效"));
    }
  }

  // Unlike the codec, decodeFirstFrame returns the picture directly, with no task to wait for.
  void firstFrameForUploads() {
    const QByteArray avif = fixtures::avif(dir, {fixtures::solid(20, 10, Qt::blue)});
    QCOMPARE(image_codec::decodeFirstFrame(avif).size(), QSize(20, 10));
  }
};

QTEST_GUILESS_MAIN(ImageCodecTest)
#include "tst_image_codec.moc"
