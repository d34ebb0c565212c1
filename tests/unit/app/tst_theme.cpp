/*
 * Checks colours, star positions and a width as plain values, without showing a window. The
 * readability test takes pairs of Theme property names from its data table, reads both colours
 * through Qt's property system in each brightness, and passes them through luminance() and
 * contrast() to compare the ratio with the row's minimum. The star field and the snack bar are
 * checked through static functions that need no theme.
 */
#include <QtTest>
#include <algorithm>
#include <cmath>

#include "app/universe_painter.h"
#include "look/theme.h"
#include "ui/shared_views.h"

namespace {

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted. The
// weights add up to 1, so black gives 0 and white gives 1.
double luminance(const QColor& color) {
  auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

class ThemeTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void brightnessSwitchesOnce() {
    Theme theme(nullptr);
    QSignalSpy changed(&theme, &Theme::changed);
    const QColor lightSurface = theme.surface();
    theme.setDark(true);
    theme.setDark(true);
    // Setting the value it already has emits nothing.
    QCOMPARE(changed.count(), 1);
    // Dark surfaces are darker than light ones; the brand colour stays.
    QVERIFY(luminance(theme.surface()) < luminance(lightSurface));
    // The margin lets the dark background be slightly lighter than the surface, but not clearly
    // so.
    QVERIFY(luminance(theme.background()) < luminance(theme.surface()) + 0.05);
    QCOMPARE(theme.primary(), Theme(nullptr).primary());
  }

  // Every text colour stays readable on what it is drawn on, light and dark: a contrast of 4.5 for
  // text, 3 for the bold labels of filled buttons.
  void textStaysReadable_data() {
    // The names must match Theme's properties exactly, since they are looked up at run time and
    // the compiler cannot check them.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("ground");
    QTest::addColumn<double>("least");
    QTest::newRow("body") << QByteArray("onSurface") << QByteArray("surface") << 4.5;
    QTest::newRow("body on background") << QByteArray("onSurface") << QByteArray("background") << 4.5;
    QTest::newRow("field text") << QByteArray("onSurface") << QByteArray("fieldFill") << 4.5;
    QTest::newRow("secondary text") << QByteArray("onSurfaceVariant") << QByteArray("surface") << 4.5;
    QTest::newRow("tonal container") << QByteArray("onPrimaryContainer") << QByteArray("primaryContainer")
                                     << 4.5;
    QTest::newRow("secondary container")
        << QByteArray("onSecondaryContainer") << QByteArray("secondaryContainer") << 4.5;
    QTest::newRow("tooltip") << QByteArray("tooltipText") << QByteArray("tooltipBackground") << 4.5;
    QTest::newRow("snack bar") << QByteArray("inverseOnSurface") << QByteArray("inverseSurface") << 4.5;
    QTest::newRow("error") << QByteArray("onError") << QByteArray("error") << 4.5;
    QTest::newRow("filled button") << QByteArray("onPrimary") << QByteArray("primary") << 3.0;
  }
  void textStaysReadable() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, ground);
    QFETCH(double, least);
    Theme theme(nullptr);
    for (bool dark : {false, true}) {
      // The colours are read after the switch, as the same property holds another value in each
      // brightness.
      theme.setDark(dark);
      const double ratio = contrast(theme.property(text.constData()).value<QColor>(),
                                    theme.property(ground.constData()).value<QColor>());
      QVERIFY2(
          ratio >= least,
          qPrintable(QStringLiteral("%1 dark=%2: %3").arg(QString::fromLatin1(text)).arg(dark).arg(ratio)));
    }
  }

  void starFieldIsTheSameEveryTime() {
    const auto first = UniversePainter::stars();
    const auto again = UniversePainter::stars();
    QCOMPARE(first.size(), 35);
    for (int i = 0; i < first.size(); ++i) {
      QCOMPARE(first[i].x, again[i].x);
      // Positions are fractions from 0 up to, but not including, 1.
      QVERIFY(first[i].x >= 0 && first[i].x < 1 && first[i].y >= 0 && first[i].y < 1);
      QVERIFY(first[i].radius >= 0.5 && first[i].radius < 2.3);
    }
  }

  // The rows fit a margin of 32 in total and a cap of 480: 512 - 32 = 480, 400 - 32 = 368, and 20
  // - 32 is negative, so it becomes 0.
  void snackBarWidth_data() {
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("width");
    QTest::newRow("wide") << 1280 << 480;
    QTest::newRow("exactly") << 512 << 480;
    QTest::newRow("narrow") << 400 << 368;
    QTest::newRow("tiny") << 20 << 0;
  }
  void snackBarWidth() {
    QFETCH(int, window);
    QFETCH(int, width);
    QCOMPARE(SharedViews::snackBarWidth(window), width);
  }
};

QTEST_MAIN(ThemeTest)
#include "tst_theme.moc"
