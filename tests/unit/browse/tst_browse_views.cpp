// The rules behind the browsing views: grid columns and gaps, card measures, the tab strip's
// wheel, and the page bar's jump field.
#include <QSignalSpy>
#include <QtTest>

#include "ui/browse_pagination_state.h"
#include "ui/post_grid_layout.h"
#include "ui/tab_strip_wheel.h"

// Slots come in pairs: Qt Test runs grid() once for each row of grid_data(), and QFETCH reads the
// columns by name and type, so a renamed column has to change in both. The layout and wheel
// helpers are called with plain numbers, while the page bar keeps state, so pagination() is one
// ordered script where each step starts from what the last one left.
class BrowseViewsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void grid_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("gap");
    // Rows stand on both sides of each threshold: at 300 the second column appears while the gap
    // stays 12, at 600 the gap grows to 22 while the columns stay at 2.
    QTest::newRow("299") << 299.0 << 1 << 12;
    QTest::newRow("300") << 300.0 << 2 << 12;
    QTest::newRow("599") << 599.0 << 2 << 12;
    QTest::newRow("600") << 600.0 << 2 << 22;
    // From here to 1488 each width is 248 times its column count (3 x 248 = 744, 6 x 248 = 1488),
    // so a count must hold from exactly that width. 1600 / 248 is about 6.45 and still gives 6: a
    // part column does not count.
    QTest::newRow("744") << 744.0 << 3 << 22;
    QTest::newRow("992") << 992.0 << 4 << 22;
    QTest::newRow("1240") << 1240.0 << 5 << 22;
    QTest::newRow("1488") << 1488.0 << 6 << 22;
    QTest::newRow("1600") << 1600.0 << 6 << 22;
  }
  void grid() {
    QFETCH(double, width);
    QFETCH(int, columns);
    QFETCH(int, gap);
    QCOMPARE(post_grid::columns(width), columns);
    QCOMPARE(post_grid::gap(width), gap);
  }

  void card() {
    // The cover grows at 700, the same width that brings in the view count; with the flag set it
    // stays 128 on both sides of that width.
    QCOMPARE(post_grid::coverHeight(699, false), 145);
    QCOMPARE(post_grid::coverHeight(700, false), 156);
    QCOMPARE(post_grid::coverHeight(699, true), 128);
    QCOMPARE(post_grid::coverHeight(1400, true), 128);
    QVERIFY(!post_grid::showsViewCount(699));
    QVERIFY(post_grid::showsViewCount(700));
  }

  void wheel_data() {
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("target");  // -1: left to the page
    QTest::newRow("row fits: never claimed") << 0.0 << 0.0 << 120.0 << 0.0 << -1.0;
    QTest::newRow("down moves towards the end") << 0.0 << 0.0 << 120.0 << 500.0 << 120.0;
    QTest::newRow("at the end, further down is the page's") << 500.0 << 0.0 << 120.0 << 500.0 << -1.0;
    QTest::newRow("at the end, up moves back") << 500.0 << 0.0 << -120.0 << 500.0 << 380.0;
    // A horizontal part wins outright and the vertical 200 is ignored: 100 + 30 = 130, not 330.
    QTest::newRow("horizontal part alone") << 100.0 << 30.0 << 200.0 << 500.0 << 130.0;
    // 400 + 5000 is cut to the maximum of 500. The event is still claimed, because the strip
    // moved; only a strip already at that end gives it up.
    QTest::newRow("large delta stops at the end") << 400.0 << 0.0 << 5000.0 << 500.0 << 500.0;
    QTest::newRow("at the start, up is the page's") << 0.0 << 0.0 << -120.0 << 500.0 << -1.0;
  }
  void wheel() {
    QFETCH(double, offset);
    QFETCH(double, dx);
    QFETCH(double, dy);
    QFETCH(double, maximum);
    QFETCH(double, target);
    // An empty result becomes -1, which cannot be mistaken for a position because the expected
    // ones lie between 0 and the maximum.
    QCOMPARE(tab_strip::wheelTarget(offset, dx, dy, 0, maximum).value_or(-1), target);
  }

  void wheelDeltasFromQt() {
    // Qt's deltas are positive upwards; a mouse gives angles only.
    QCOMPARE(tab_strip::scrollDelta(QPointF(), QPointF(0, -120)), QPointF(0, 120));
    // When both deltas are present the first one decides, and both of its axes change sign.
    QCOMPARE(tab_strip::scrollDelta(QPointF(-8, -3), QPointF(0, -120)), QPointF(8, 3));
  }

  void pagination() {
    BrowsePaginationState bar;
    // The spy is attached before the first call, so its counts cover the whole script, refused
    // jumps included.
    QSignalSpy chosen(&bar, &BrowsePaginationState::chosen);
    // The page arrives before the count and must survive until the count is known.
    bar.setPage(2);
    bar.setCount(7);
    QVERIFY(bar.shown());
    QCOMPARE(bar.input(), QStringLiteral("2"));
    QCOMPARE(bar.label(), QStringLiteral("第 2 / 7 页"));

    bar.setInput("0");
    // A refused jump leaves the typed text in the field, so the user can correct it.
    QVERIFY(!bar.jump());
    QCOMPARE(bar.error(), QStringLiteral("请输入 1\u20137 页"));
    QCOMPARE(bar.input(), QStringLiteral("0"));
    bar.setInput("5");  // typing clears the message
    QVERIFY(bar.error().isEmpty());

    bar.setInput("9");
    QVERIFY(!bar.jump());
    bar.setInput("2");  // the page shown: no page chosen, the error goes
    // True means the input was acceptable, not that a page was chosen: the signal stays silent for
    // the page already shown.
    QVERIFY(bar.jump());
    QVERIFY(bar.error().isEmpty());
    QCOMPARE(chosen.count(), 0);

    bar.setInput(" 5 ");
    QVERIFY(bar.jump());
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toInt(), 5);

    // The owner shows page 5: the field follows; a new count alone clears the error.
    bar.setPage(5);
    QCOMPARE(bar.input(), QStringLiteral("5"));
    bar.setInput("abc");
    // The result is not needed here; the call only puts up the error that the new count must clear
    // without touching the text.
    bar.jump();
    bar.setCount(9);
    QVERIFY(bar.error().isEmpty());
    QCOMPARE(bar.input(), QStringLiteral("abc"));

    bar.setCount(1);
    QVERIFY(!bar.shown());
  }
};

QTEST_GUILESS_MAIN(BrowseViewsTest)
#include "tst_browse_views.moc"
