/*
 * Checks how a chosen picture is turned into a JPEG small enough to upload, and how unsuitable
 * input is refused. Most tests encode a generated picture in memory, pass it to prepareJpeg and
 * decode the answer to compare size and colour; refusals are checked by code and message.
 * compressImage and prepareFile give tasks, so their tests wait for the result. The tests that
 * rely on external tools skip themselves when a tool is absent, leaving the others to run.
 */
#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <QtTest>

#include "base/failure.h"
#include "core/media/media.h"
#include "fixtures_helper.h"

namespace {

// The default quality of -1 leaves the choice to Qt's image writer.
QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, quality);
  return bytes;
}

// Naming the format makes this a check too: bytes that are not a JPEG leave a null image, whose
// size matches no expected one.
QImage decoded(const QByteArray& jpeg) {
  QImage image;
  image.loadFromData(jpeg, "JPEG");
  return image;
}

// A BMP header for a picture of the given size, without its pixels.
QByteArray bmpHeader(qint32 width, qint32 height) {
  // 14 bytes of file header and 40 of picture header make 54. Numbers are little-endian: file size
  // at 2, start of pixels at 10, picture header length at 14, width at 18, height at 22, planes at
  // 26 and bits per pixel at 28.
  QByteArray header(54, '\0');
  char* d = header.data();
  d[0] = 'B';
  d[1] = 'M';
  qToLittleEndian<quint32>(54, d + 2);
  qToLittleEndian<quint32>(54, d + 10);
  qToLittleEndian<quint32>(40, d + 14);
  qToLittleEndian<qint32>(width, d + 18);
  qToLittleEndian<qint32>(height, d + 22);
  qToLittleEndian<quint16>(1, d + 26);
  qToLittleEndian<quint16>(24, d + 28);
  return header;
}

QImage gradient(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
    // Integer division keeps the channels below 255: at width 4000 the last column gives 3999 *
    // 255 / 4000 = 254. The smooth change compresses well, unlike the noise fixture.
    for (int x = 0; x < width; ++x) line[x] = qRgb(x * 255 / width, y * 255 / height, 128);
  }
  return image;
}

// QFAIL and QCOMPARE normally return from this helper and not from the calling test, so the
// callers use it as their last statement.
void expectFailure(const QByteArray& bytes, int code, const QString& message,
                   qint64 limit = media::maxPreparedBytes) {
  try {
    media::prepareJpeg(bytes, limit);
    QFAIL("prepared");
  } catch (const ApiFailure& failure) {
    QCOMPARE(failure.code(), code);
    QCOMPARE(failure.message(), message);
  }
}

// JPEG is lossy, so a channel may be off by up to 29 levels.
bool near(QRgb a, QColor b) {
  return std::abs(qRed(a) - b.red()) < 30 && std::abs(qGreen(a) - b.green()) < 30 &&
         std::abs(qBlue(a) - b.blue()) < 30;
}

}  // namespace

class ImagePreparationTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

 private Q_SLOTS:
  void plan_data() {
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QList<QSize>>("sizes");
    // The longer side steps through 1280, 921, 663, 477 and 343, each about 0.72 of the one
    // before. The other side keeps the proportion and is rounded: 921 * 3000 / 4000 = 690.75 gives
    // 691.
    QTest::newRow("4000x3000") << QSize(4000, 3000)
                               << QList<QSize>{{1280, 960}, {921, 691}, {663, 497}, {477, 358}, {343, 257}};
    QTest::newRow("portrait") << QSize(1000, 2000)
                              << QList<QSize>{{640, 1280}, {461, 921}, {332, 663}, {239, 477}, {172, 343}};
    // A picture is not enlarged, so the 1280 step leaves 1000 as it is and shrinking begins at
    // 921.
    QTest::newRow("between steps keeps its size first")
        << QSize(1000, 500) << QList<QSize>{{1000, 500}, {921, 461}, {663, 332}, {477, 239}, {343, 172}};
    QTest::newRow("below 343 never resized") << QSize(342, 100) << QList<QSize>(5, QSize(342, 100));
    // 1280 / 40000 would round the height to 0, which is no valid picture, so it is held at 1.
    QTest::newRow("thin strip clamps to 1")
        << QSize(40000, 1) << QList<QSize>{{1280, 1}, {921, 1}, {663, 1}, {477, 1}, {343, 1}};
  }
  void plan() {
    QFETCH(QSize, source);
    QFETCH(QList<QSize>, sizes);
    const QList<media::Attempt> attempts = media::attempts(source);
    QCOMPARE(attempts.size(), 15);
    for (int i = 0; i < 15; ++i) {
      // Five sizes with three qualities make 15 attempts, and quality changes fastest: attempt 4
      // uses the second size at quality 70. A size is thus given up only after its lowest quality.
      QCOMPARE(attempts[i].size, sizes[i / 3]);
      QCOMPARE(attempts[i].quality, (QList<int>{85, 70, 55})[i % 3]);
    }
  }

  void photoComesOutAt1280() {
    const QByteArray jpeg = media::prepareJpeg(encoded(gradient(4000, 3000), "PNG"));
    QVERIFY(jpeg.size() <= media::maxPreparedBytes);
    const QImage out = decoded(jpeg);
    QCOMPARE(out.size(), QSize(1280, 960));
    QVERIFY(!out.hasAlphaChannel());
    // These two bytes are the marker that starts a JPEG.
    QVERIFY(jpeg.startsWith("\xff\xd8"));
  }

  void noiseStepsDownUntilItFits() {
    // Noise does not compress: 1280 pixels at any quality is far beyond 192 KiB.
    const QByteArray jpeg = media::prepareJpeg(encoded(fixtures::noise(1600, 1200, 11), "PNG"));
    QVERIFY(jpeg.size() <= media::maxPreparedBytes);
    const QImage out = decoded(jpeg);
    // Which step fits depends on the encoder, so the test accepts a width from 343 up to just
    // below 1280.
    QVERIFY2(out.width() < 1280 && out.width() >= 343, qPrintable(QString::number(out.width())));
    // Rounding the sides bends the ratio slightly: 343 by 257 is 1.3346 instead of 1.3333.
    QVERIFY(qAbs(double(out.width()) / out.height() - 4.0 / 3.0) < 0.01);
  }

  // A width of 300 lies below the last step of 343, so the attempts differ in quality alone.
  void nothingFitsTheBound() {
    // A bound no encoding can meet: the small picture is tried at its own size, and refused.
    expectFailure(encoded(fixtures::noise(300, 200, 5), "PNG"), 413,
                  QStringLiteral("图片压缩后仍然过大，请选择较小的图片"), 2000);
  }

  // JPEG has no alpha channel, so clear pixels need a background colour; Qt::transparent itself is
  // black with zero alpha.
  void transparencyBecomesWhite() {
    QImage image = fixtures::solid(80, 60, Qt::transparent);
    for (int x = 0; x < 40; ++x)
      for (int y = 0; y < 60; ++y) image.setPixelColor(x, y, QColor(200, 0, 0, 255));
    const QImage out = decoded(media::prepareJpeg(encoded(image, "PNG")));
    QCOMPARE(out.size(), QSize(80, 60));
    // Both samples lie 30 pixels from the edge at x = 40, away from the colour bleeding that JPEG
    // causes there.
    QVERIFY(near(out.pixel(70, 30), Qt::white));
    QVERIFY(near(out.pixel(10, 30), QColor(200, 0, 0)));
  }

  void refusedOnTheHeader_data() {
    QTest::addColumn<QByteArray>("bytes");
    // One pixel above 40 million. No pixel data follows the header, so getting the size message
    // and not the format message shows that the size is judged before decoding.
    QTest::newRow("1 by 40000001") << bmpHeader(1, 40000001);
    QTest::newRow("not a picture") << QByteArray("hello, this is text and not a picture at all");
    QTest::newRow("empty") << QByteArray();
  }
  void refusedOnTheHeader() {
    QFETCH(QByteArray, bytes);
    expectFailure(bytes, 413, QStringLiteral("图片尺寸过大或格式不支持，请选择4000万像素以内的图片"));
  }

  void undecodableFirstFrame() {
    // A PNG cut early in its pixel data: the size reads, the pixels do not.
    const QByteArray png = encoded(fixtures::noise(64, 64, 2), "PNG");
    // The cut keeps the four letters of IDAT and 36 bytes after them. The size stands in an
    // earlier chunk and stays readable, so the failure is a 400 from decoding and not the 413 for
    // the header.
    expectFailure(png.left(png.indexOf("IDAT") + 40), 400, QStringLiteral("图片格式暂不支持"));
  }

  void exifOrientation() {
    if (!fixtures::toolAvailable(QStringLiteral("convert")) ||
        !fixtures::toolAvailable(QStringLiteral("exiftool")))
      QSKIP("ImageMagick and exiftool are needed");
    QVERIFY(dir.isValid());
    // Stored wide, red left and blue right; EXIF says it is shown turned a quarter clockwise.
    // (ImageMagick 6 writes no orientation into a JPEG without a profile, so exiftool sets it.)
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    // A quarter turn clockwise brings the left edge to the top, so red is expected at y = 20 and
    // blue at y = 180 in a picture of 100 by 200.
    for (int x = 0; x < 100; ++x)
      for (int y = 0; y < 100; ++y) wide.setPixel(x, y, qRgb(255, 0, 0));
    const QString png = dir.filePath(QStringLiteral("wide.png"));
    const QString jpg = dir.filePath(QStringLiteral("rotated.jpg"));
    QVERIFY(wide.save(png));
    QVERIFY(fixtures::run(QStringLiteral("convert"),
                          {png, QStringLiteral("-quality"), QStringLiteral("95"), jpg}));
    // The # makes exiftool take 6 as the raw value and not as a description.
    QVERIFY(fixtures::run(QStringLiteral("exiftool"),
                          {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                           QStringLiteral("-Orientation#=6"), jpg}));
    const QByteArray source = fixtures::readFile(jpg);
    // The source must carry the metadata first, or its absence from the result would prove
    // nothing.
    QVERIFY(source.contains("Exif"));
    const QByteArray jpeg = media::prepareJpeg(source);
    QVERIFY(!jpeg.contains("Exif"));
    const QImage out = decoded(jpeg);
    QCOMPARE(out.size(), QSize(100, 200));
    QVERIFY(near(out.pixel(50, 20), Qt::red));
    QVERIFY(near(out.pixel(50, 180), Qt::blue));
  }

  void animationGivesItsFirstFrame() {
    if (!fixtures::toolAvailable(QStringLiteral("convert"))) QSKIP("ImageMagick is not installed");
    // An animation gives its first frame.
    const QString red = dir.filePath(QStringLiteral("red.png"));
    const QString green = dir.filePath(QStringLiteral("green.png"));
    const QString gif = dir.filePath(QStringLiteral("anim.gif"));
    QVERIFY(fixtures::solid(60, 40, QColor(220, 0, 0)).save(red));
    QVERIFY(fixtures::solid(60, 40, QColor(0, 200, 0)).save(green));
    QVERIFY(fixtures::run(QStringLiteral("convert"),
                          {QStringLiteral("-delay"), QStringLiteral("10"), red, green, gif}));
    const QImage first = decoded(media::prepareJpeg(fixtures::readFile(gif)));
    QCOMPARE(first.size(), QSize(60, 40));
    QVERIFY(near(first.pixel(30, 20), QColor(220, 0, 0)));
  }

  void avifSource() {
    if (!fixtures::toolAvailable(QStringLiteral("avifenc"))) QSKIP("avifenc is not installed");
    const QByteArray avif = fixtures::avif(dir, {fixtures::solid(90, 30, QColor(0, 0, 200))});
    const QImage out = decoded(media::prepareJpeg(avif));
    // A longer side of 90 is under every step, so the picture keeps its size.
    QCOMPARE(out.size(), QSize(90, 30));
    QVERIFY(near(out.pixel(45, 15), QColor(0, 0, 200)));
  }

  void onAWorker() {
    const QByteArray jpeg = fixtures::wait(media::compressImage(encoded(gradient(300, 200), "PNG")));
    QCOMPARE(decoded(jpeg).size(), QSize(300, 200));
  }

  void pickedFileOver20MiB() {
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("huge.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // resize sets the length, one byte over the limit, without writing a picture. The size message
    // therefore shows that the length is checked before the content is decoded.
    QVERIFY(file.resize(media::maxPickedBytes + 1));
    file.close();
    try {
      fixtures::wait(media::prepareFile(path));
      QFAIL("prepared");
    } catch (const ApiFailure& failure) {
      QCOMPARE(failure.code(), 413);
      QCOMPARE(failure.message(), QStringLiteral("请选择20MB以内的图片"));
    }
  }

  void confirmation() {
    // 100001 / 1024 is 97.66, shown rounded as 98 KB.
    QCOMPARE(media::confirmationText(100001),
             QStringLiteral("压缩后 98 KB · 已去除EXIF信息\n动图只保留一帧"));
    QCOMPARE(media::confirmationText(1024), QStringLiteral("压缩后 1 KB · 已去除EXIF信息\n动图只保留一帧"));
  }

  void answers() {
    QCOMPARE(media::decode(R"({"image":{"id":"ab","width":2}})"), Json::parse(R"({"id":"ab","width":2})"));
    // decode returns the object under image. An array there gives an empty object, and decodeJson
    // treats a top-level array or invalid text the same way, without throwing.
    QCOMPARE(media::decode(R"({"image":[1]})"), Json::object());
    QCOMPARE(media::decodeJson("[1,2]"), Json::object());
    QCOMPARE(media::decodeJson("not json"), Json::object());
    // Compared as text, because 2.0 and 2 are equal as numbers and a lost decimal point would go
    // unnoticed.
    QCOMPARE(media::decodeJson(R"({"a":2.0})").dump(), std::string(R"({"a":2.0})"));
  }
};

QTEST_GUILESS_MAIN(ImagePreparationTest)
#include "tst_image_preparation.moc"
