/*
 * Checks how a width or height written as text becomes a number of pixels, and how that text is
 * picked out of a style string with a fallback. Both tests are tables of input and expected
 * result, and usable sizes come out no smaller than 1 and no larger than the limit or 10000.
 */
#include <QtTest>

#include "core/media/image_dimensions.h"

using image_dimensions::unbounded;

class ImageDimensionsTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void dimension_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("limit");
    QTest::addColumn<double>("expected");  // -1: none
    QTest::newRow("half") << "50%" << 800.0 << 400.0;
    // 150% of 800 would be 1200, so the limit applies to percentages as well as to pixel values.
    QTest::newRow("over 100%") << "150%" << 800.0 << 800.0;
    QTest::newRow("over the limit") << "20000px" << 800.0 << 800.0;
    QTest::newRow("upper case, spaces") << "  320PX " << 800.0 << 320.0;
    // A positive size below one pixel is raised to 1, whereas zero counts as no size.
    QTest::newRow("fraction below 1") << "0.5" << 800.0 << 1.0;
    QTest::newRow("decimal") << "12.5px" << 800.0 << 12.5;
    QTest::newRow("zero") << "0" << 800.0 << -1.0;
    QTest::newRow("em") << "12em" << 800.0 << -1.0;
    QTest::newRow("negative") << "-5" << 800.0 << -1.0;
    // A percentage needs a finite limit to be a share of; a plain number does not.
    QTest::newRow("percent of unbounded") << "80%" << unbounded << -1.0;
    QTest::newRow("plain, unbounded") << "80" << unbounded << 80.0;
    QTest::newRow("huge, unbounded") << "99999" << unbounded << 10000.0;
    QTest::newRow("limit 0") << "80" << 0.0 << -1.0;
    QTest::newRow("negative limit") << "80" << -3.0 << -1.0;
    // These digits read 40, but digits outside ASCII are not accepted.
    QTest::newRow("Arabic-Indic digits") << "\u0664\u0660" << 800.0 << -1.0;
  }
  void dimension() {
    QFETCH(QString, text);
    QFETCH(double, limit);
    QFETCH(double, expected);
    const auto value = image_dimensions::imageDimension(text, limit);
    if (expected < 0) {
      // The value is empty when this check passes, so the message uses value_or instead of reading
      // it.
      QVERIFY2(!value, qPrintable(QString::number(value.value_or(0))));
    } else {
      QVERIFY(value);
      QCOMPARE(*value, expected);
    }
  }

  void source_data() {
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("expected");
    // The property name must match as a whole: max-width ends in width but is passed over. Spaces
    // around the colon are dropped.
    QTest::newRow("max-width does not count") << "max-width: 100px; width : 50%"
                                              << "width"
                                              << "50%";
    QTest::newRow("first declaration") << "WIDTH:320px;height:10px"
                                       << "width"
                                       << "320px";
    QTest::newRow("height") << "width:320px; height: 240px "
                            << "height"
                            << "240px";
    QTest::newRow("missing") << "max-width: 100px"
                             << "width"
                             << "fallback";
    QTest::newRow("empty style") << ""
                                 << "width"
                                 << "fallback";
  }
  void source() {
    QFETCH(QString, style);
    QFETCH(QString, property);
    QFETCH(QString, expected);
    QCOMPARE(image_dimensions::imageDimensionSource(style, QStringLiteral("fallback"), property), expected);
  }
};

QTEST_GUILESS_MAIN(ImageDimensionsTest)
#include "tst_image_dimensions.moc"
