// Site times: zoned times moved to UTC+8, unzoned ones only tidied.
#include <QtTest>

#include "core/reader/site_time.h"

// Runs each input through reader::siteTimestamp and compares the whole string, so the rows also
// fix what happens to text that isn't a usable time. A zone counts here as a capital Z or an
// offset with a colon.
class SiteTimeTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void siteTimestamp_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("site zone with fraction") << "2024-05-01T12:30:45.123+08:00"
                                             << "2024-05-01 12:30:45";
    QTest::newRow("utc") << "2024-05-01T04:30:45Z"
                         << "2024-05-01 12:30:45";
    // 20:00 at -05:00 is 01:00 UTC on the next day, and eight hours more give 09:00 on 1 January.
    QTest::newRow("across the year") << "2024-12-31T20:00:00-05:00"
                                     << "2025-01-01 09:00:00";
    QTest::newRow("space and no seconds") << "2024-05-01 04:30Z"
                                          << "2024-05-01 12:30:00";
    QTest::newRow("unzoned fraction") << "2024-05-01T12:30:45.000000"
                                      << "2024-05-01 12:30:45";
    QTest::newRow("unzoned plain") << "2024-05-01 12:30:45"
                                   << "2024-05-01 12:30:45";
    // With no zone recognised the clock isn't shifted: the T becomes a space and the offset stays
    // as text.
    QTest::newRow("offset without colon is no zone") << "2024-05-01T12:30:45+0800"
                                                     << "2024-05-01 12:30:45+0800";
    QTest::newRow("lower-case z is no zone") << "2024-05-01T04:30:45z"
                                             << "2024-05-01 04:30:45z";
    QTest::newRow("ends in Z but no time") << "QUIZ"
                                           << "QUIZ";
    // A zoned time that can't be a real date comes back untouched, even its T.
    QTest::newRow("impossible date") << "2024-02-30T10:00:00Z"
                                     << "2024-02-30T10:00:00Z";
    // Cutting the fraction at the dot leaves nothing.
    QTest::newRow("leading dot") << ".5"
                                 << "";
  }

  void siteTimestamp() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(reader::siteTimestamp(input), expected);
  }
};

QTEST_GUILESS_MAIN(SiteTimeTest)
#include "tst_site_time.moc"
