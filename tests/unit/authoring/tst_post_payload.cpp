// What a submit sends: the tag rule, the cover and schedule checks, the payload's keys for new,
// edited, rejected and scheduled posts, and the endpoint each goes to.
#include <QtTest>

#include "core/authoring/post_payload.h"

using Json = nlohmann::ordered_json;

// Calls the authoring functions directly, with neither a site nor a window, so a guiless main is
// enough. Covers and schedules are table tests: Qt runs the _data slot first, then the test slot
// once for each row, where QFETCH and QTEST find the columns by name. The clock is an argument, so
// no result depends on the day of the run.
class PostPayloadTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Half-width and full-width commas both separate, blanks around a tag go, empty pieces vanish
  // and a repeated tag keeps its first place. Of t1 to t25 only t1 to t20 remain.
  void tags() {
    QCOMPARE(authoring::tags(QStringLiteral(" 像素 ,,游戏，像素， 音乐 ,")),
             (QStringList{"像素", "游戏", "音乐"}));
    QStringList many;
    for (int i = 1; i <= 25; ++i) many << QStringLiteral("t%1").arg(i);
    QCOMPARE(authoring::tags(many.join(QLatin1Char(','))), many.mid(0, 20));
  }

  void covers_data() {
    QTest::addColumn<QString>("thumb");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("https") << "https://img.example/a.jpg" << true;
    QTest::newRow("http") << "http://img.example/a.jpg" << false;
    QTest::newRow("leading space") << " https://img.example/a.jpg" << false;
    QTest::newRow("user info") << "https://u:p@img.example/a.jpg" << false;
  }
  void covers() {
    QFETCH(QString, thumb);
    QTEST(authoring::coverAccepted(thumb), "accepted");
  }

  void schedules_data() {
    QTest::addColumn<QString>("schedule");
    QTest::addColumn<bool>("accepted");
    // "now" is 2026-12-21 10:00 in Shanghai.
    QTest::newRow("one minute ahead") << "2026-12-21 10:01:00" << true;
    // Read as UTC, 09:59 would lie almost eight hours after the 02:00 UTC given as now; it is
    // refused because it means 01:59 UTC.
    QTest::newRow("one minute ago") << "2026-12-21 09:59:00" << false;
    QTest::newRow("T and no seconds") << " 2026-12-21T11:30 " << true;
    QTest::newRow("no dashes") << "20261222 08" << true;
    QTest::newRow("date only") << "2026-12-22" << false;
    QTest::newRow("words") << "明天" << false;
    // This is late enough in either zone, so the zone suffix alone gets it refused.
    QTest::newRow("own zone") << "2026-12-22 10:00:00Z" << false;
  }
  void schedules() {
    QFETCH(QString, schedule);
    const QDateTime now(QDate(2026, 12, 21), QTime(2, 0), Qt::UTC);
    QTEST(authoring::scheduleAccepted(schedule, now), "accepted");
  }

  void payloads() {
    DraftRecord draft;
    draft.title = QStringLiteral("  标题 ");
    draft.thumb = QStringLiteral(" https://img.example/c.jpg ");
    draft.tagText = QStringLiteral("a,b,a");
    draft.categoryIds = {4, 1};
    draft.status = QStringLiteral("future");
    draft.schedule = QStringLiteral(" 2030-01-01 08:00:00 ");
    // ordered_json compares objects in key order, so the order of the keys is fixed here too. Id 0
    // adds no id key.
    const Json expected = Json::parse(
        "{\"title\":\"标题\",\"content\":\"<p>x</p>\",\"thumb\":\"https://img.example/c.jpg\", "
        "\"tags\":[\"a\",\"b\"],\"categories\":[4,1],\"status\":\"future\",\"created_at\":\"2030-01-01 "
        "08:00:00\"}");
    QCOMPARE(authoring::postPayload(draft, QStringLiteral("<p>x</p>"), 0), expected);
    draft.status = QStringLiteral("pending");
    draft.oldStatus = QStringLiteral("rejected");
    // The schedule set above is still in the draft, so a leftover time must not be sent here.
    const Json review = authoring::postPayload(draft, QStringLiteral("<p>x</p>"), 12);
    QCOMPARE(review["id"], Json(12));
    QVERIFY(!review.contains("status"));
    QVERIFY(!review.contains("created_at"));
  }

  void endpoints() {
    // An id of 0 outweighs the old status.
    QCOMPARE(authoring::endpoint(0, QStringLiteral("rejected")), QStringLiteral("post/create"));
    QCOMPARE(authoring::endpoint(12, QStringLiteral("rejected")), QStringLiteral("post/review"));
    QCOMPARE(authoring::endpoint(12, QStringLiteral("publish")), QStringLiteral("post/update"));
  }

  void statusLabels() {
    QStringList keys;
    for (const auto& entry : authoring::postStatusLabels()) keys << entry.first;
    QCOMPARE(keys, (QStringList{"publish", "future", "draft", "pending", "rejected", "trash"}));
    QCOMPARE(authoring::statusLabel(QStringLiteral("rejected")), QStringLiteral("已退回"));
  }
};

QTEST_GUILESS_MAIN(PostPayloadTest)
#include "tst_post_payload.moc"
