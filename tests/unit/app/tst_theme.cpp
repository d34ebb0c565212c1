#include <QtTest>

#include "look/theme.h"
#include "app/universe_painter.h"
#include "ui/shared_views.h"

class ThemeTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void overridesPerBrightness() {
    Theme theme(nullptr);
    QSignalSpy changed(&theme, &Theme::changed);
    QCOMPARE(theme.primary(), QColor("#8A6ADB"));
    QCOMPARE(theme.surface(), QColor("#FFFFFF"));
    QCOMPARE(theme.background(), QColor("#F8F7FC"));
    QCOMPARE(theme.fieldFill(), QColor("#F5F2FB"));
    theme.setDark(true);
    theme.setDark(true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(theme.primary(), QColor("#8A6ADB"));
    QCOMPARE(theme.surface(), QColor("#252232"));
    QCOMPARE(theme.onSurface(), QColor("#EEE8FB"));
    QCOMPARE(theme.background(), QColor("#1B1926"));
    QCOMPARE(theme.tooltipBackground(), QColor("#EEE7FC"));
    QCOMPARE(theme.scrollbarThumb().alphaF(), 0.45f);
    QCOMPARE(theme.textSize("titleLarge"), 21);
    QCOMPARE(theme.textWeight("titleLarge"), 700);
  }

  void starFieldIsTheSameEveryTime() {
    const auto first = UniversePainter::stars();
    const auto again = UniversePainter::stars();
    QCOMPARE(first.size(), 35);
    for (int i = 0; i < first.size(); ++i) {
      QCOMPARE(first[i].x, again[i].x);
      QVERIFY(first[i].x >= 0 && first[i].x < 1 && first[i].y >= 0 && first[i].y < 1);
      QVERIFY(first[i].radius >= 0.5 && first[i].radius < 2.3);
    }
  }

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
