/*
 * Checks that time text is parsed to the right instant and written back in UTC and local form.
 * Expected instants are built in UTC, while the process runs in a fixed zone set up before the
 * other tests, so a mix-up of UTC, local and site time changes the result. The rows of parse_data
 * feed parse, which covers accepted and refused text. The last test writes one moment in both
 * forms and parses each again.
 */
#include <QtTest>
#include <ctime>

#include "base/iso_time.h"

using iso_time::Unzoned;

namespace {

// Built with Qt::UTC, so the expected values do not depend on the TZ setting under test.
qint64 utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch();
}

}  // namespace

class IsoTimeTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() {
    // Local time three hours east of UTC, without daylight saving, so local and UTC differ.
    qputenv("TZ", "XST-3");
    // Makes the C library read the new TZ value. In POSIX notation the number is what is added to
    // local time to reach UTC, so "-3" means east, not west.
    tzset();
  }

  void parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("site");       // unzoned text is the site's UTC+8
    QTest::addColumn<qint64>("instant");  // ms since the epoch; -1 = does not parse
    // Most accepted rows are other spellings of this one instant: 18:00 at +08:00, 05:30 at -04:30
    // and 13:00 local time all mean 10:00 UTC.
    const qint64 ten = utc(2026, 12, 21, 10);
    QTest::newRow("Z") << "2026-12-21T10:00:00Z" << false << ten;
    QTest::newRow("space for T") << "2026-12-21 10:00:00Z" << false << ten;
    QTest::newRow("lower-case t and z") << "2026-12-21t10:00:00z" << false << ten;
    QTest::newRow("offset with colon") << "2026-12-21T18:00:00+08:00" << false << ten;
    QTest::newRow("offset without colon") << "2026-12-21T18:00:00+0800" << false << ten;
    QTest::newRow("offset hours only") << "2026-12-21T18:00:00+08" << false << ten;
    QTest::newRow("negative half-hour offset") << "2026-12-21T05:30:00-04:30" << false << ten;
    QTest::newRow("minutes only") << "2026-12-21T10:00Z" << false << ten;
    QTest::newRow("hour only") << "2026-12-21T10Z" << false << ten;
    QTest::newRow("basic form") << "20261221T100000Z" << false << ten;
    QTest::newRow("white space around") << "  2026-12-21T10:00:00Z\n" << false << ten;
    QTest::newRow("one fraction digit")
        << "2026-12-21T10:00:00.5Z" << false << utc(2026, 12, 21, 10, 0, 0, 500);
    // Digits past the third are dropped, not rounded; rounding would give 124 ms.
    QTest::newRow("nine fraction digits cut")
        << "2026-12-21T10:00:00.123999999Z" << false << utc(2026, 12, 21, 10, 0, 0, 123);
    QTest::newRow("comma fraction") << "2026-12-21T10:00:00,25Z" << false << utc(2026, 12, 21, 10, 0, 0, 250);
    QTest::newRow("no zone is local") << "2026-12-21T13:00:00.000" << false << ten;
    // The same kind of unzoned text as the row above, read eight hours east instead of three:
    // 18:00 less 8 is 10:00 UTC.
    QTest::newRow("no zone is site time") << "2026-12-21 18:00:00" << true << ten;
    QTest::newRow("zone wins over site time") << "2026-12-21T10:00:00Z" << true << ten;
    // Midnight three hours east of UTC is 21:00 UTC on the day before, hence 20 December.
    QTest::newRow("date alone is local midnight") << "2026-12-21" << false << utc(2026, 12, 20, 21);
    QTest::newRow("leap day") << "2024-02-29T00:00:00Z" << false << utc(2024, 2, 29);

    // From here on the text must be refused. The cast is needed because the column holds qint64
    // and QTest checks the type of each value.
    QTest::newRow("empty") << "" << false << qint64(-1);
    QTest::newRow("words") << "yesterday" << false << qint64(-1);
    QTest::newRow("month 13") << "2026-13-01T00:00:00Z" << false << qint64(-1);
    // Well formed but not a calendar day; it must fail rather than roll over into March.
    QTest::newRow("30 February") << "2026-02-30T00:00:00Z" << false << qint64(-1);
    QTest::newRow("hour 24") << "2026-12-21T24:00:00Z" << false << qint64(-1);
    QTest::newRow("minute 60") << "2026-12-21T10:60Z" << false << qint64(-1);
    QTest::newRow("empty fraction") << "2026-12-21T10:00:00.Z" << false << qint64(-1);
    QTest::newRow("one-digit offset") << "2026-12-21T10:00:00+8:00" << false << qint64(-1);
    QTest::newRow("one-digit hour") << "2026-12-21T1:00:00Z" << false << qint64(-1);
    // Dashes must be used throughout or not at all.
    QTest::newRow("half-dashed date") << "2026-1221T10:00:00Z" << false << qint64(-1);
    QTest::newRow("no separator") << "2026-12-2110:00:00Z" << false << qint64(-1);
    QTest::newRow("trailing junk") << "2026-12-21T10:00:00Zjunk" << false << qint64(-1);
    QTest::newRow("two-digit year") << "26-12-21T10:00:00Z" << false << qint64(-1);
  }
  void parse() {
    QFETCH(QString, text);
    QFETCH(bool, site);
    QFETCH(qint64, instant);
    const auto parsed = iso_time::parse(text, site ? Unzoned::SiteTime : Unzoned::Local);
    // -1 is the marker for refused text, so this table cannot expect an instant before 1970.
    if (instant < 0) {
      QVERIFY2(!parsed, qPrintable(parsed ? parsed->toString(Qt::ISODateWithMs) : QString()));
      return;
    }
    QVERIFY(parsed);
    // Compares instants, not QDateTime objects, so the zone in which the result is expressed does
    // not matter.
    QCOMPARE(parsed->toMSecsSinceEpoch(), instant);
  }

  void formats() {
    // 18:00:00.005 at +08:00 is 10:00:00.005 in UTC and 13:00:00.005 in the test's zone. The five
    // milliseconds show that fractions are padded to three digits.
    const QDateTime time(QDate(2026, 12, 21), QTime(18, 0, 0, 5), Qt::OffsetFromUTC, 8 * 3600);
    QCOMPARE(iso_time::utcText(time), QStringLiteral("2026-12-21T10:00:00.005Z"));
    QCOMPARE(iso_time::localText(time), QStringLiteral("2026-12-21T13:00:00.005"));
    QCOMPARE(iso_time::parse(iso_time::utcText(time))->toMSecsSinceEpoch(), time.toMSecsSinceEpoch());
    // The local text carries no zone, so this round trip holds only if parse reads unzoned text as
    // local by default. Read as site time, 13:00 would become 05:00 UTC.
    QCOMPARE(iso_time::parse(iso_time::localText(time))->toMSecsSinceEpoch(), time.toMSecsSinceEpoch());
  }
};

QTEST_GUILESS_MAIN(IsoTimeTest)
#include "tst_iso_time.moc"
