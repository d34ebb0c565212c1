// The read sync against the fake site and service: what confirm records, the batches that go to
// the site and the service, the caps, partial failures and reads coming back from other devices.
#include <QtTest>

#include "base/failure.h"
#include "core/notices/in_app_notices.h"
#include "core/notices/notice_read_sync.h"
#include "core/state/app_state.h"
#include "core/state/preferences.h"
#include "notices_helper.h"
#include "test_await.h"

using test::await;

namespace {

QStringList list(AppState& state, const char* name) {
  QStringList keys;
  const Json record = AccountSection(state.preferences(), "noticeReadSync").record(state.uid());
  const Json& values = api::member(record, name);
  if (values.is_array())
    for (const Json& key : values) keys << api::text(key);
  return keys;
}

QList<QStringList> siteBatches(FakeServer& site, const char* action) {
  QList<QStringList> batches;
  for (const RecordedRequest& request : site.requestsTo("/api/v1/user/makeNotificationAsRead")) {
    const Json body = request.json();
    if (body.value("action", std::string()) != action) continue;
    QStringList ids;
    for (const Json& id : body["ids"]) ids << api::text(id);
    batches << ids;
  }
  return batches;
}

}  // namespace

class NoticeReadSyncTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void confirmRecordsValidNewKeys() {
    NoticeFixture fixture;
    NoticeReadSync& sync = fixture.state->notices().readSync();
    sync.confirm({"dm:012", "chat:3:1"});
    QVERIFY(list(*fixture.state, "read").isEmpty());
    sync.confirm({"reply:5"}, false);
    QCOMPARE(list(*fixture.state, "read"), QStringList{"reply:5"});
    QVERIFY(list(*fixture.state, "site").isEmpty());
    sync.confirm({"reply:6", "dm:3"});
    QCOMPARE(list(*fixture.state, "site"), QStringList{"reply:6"});
    QCOMPARE(list(*fixture.state, "pending"), (QStringList{"reply:5", "reply:6", "dm:3"}));
    for (int i = 1; i <= 600; ++i) sync.confirm({QStringLiteral("dm:%1").arg(1000 + i)});
    QCOMPARE(list(*fixture.state, "read").size(), 512);
    QCOMPARE(list(*fixture.state, "read").last(), "dm:1600");
    QCOMPARE(list(*fixture.state, "read").first(), "dm:1089");
    QCOMPARE(list(*fixture.state, "pending").size(), 512);
  }

  // 45 site keys go out as 30 and 15; 100 pending keys as 60 and 40.
  void batches() {
    NoticeFixture fixture;
    NoticeReadSync& sync = fixture.state->notices().readSync();
    QStringList keys;
    for (int i = 1; i <= 45; ++i) keys << QStringLiteral("reply:%1").arg(i);
    for (int i = 1; i <= 55; ++i) keys << QStringLiteral("dm:%1").arg(i);
    sync.confirm(keys);
    await(sync.sync());
    QCOMPARE(siteBatches(*fixture.site.site, "reply").size(), 1);
    QCOMPARE(siteBatches(*fixture.site.site, "reply").first().size(), 30);
    QCOMPARE(siteBatches(*fixture.site.site, "reply").first().first(), "1");
    QCOMPARE(fixture.notices->readKeys.value(7).size(), 60);
    await(sync.sync());
    QCOMPARE(siteBatches(*fixture.site.site, "reply").last().size(), 15);
    QCOMPARE(fixture.notices->readKeys.value(7).size(), 100);
    QVERIFY(list(*fixture.state, "site").isEmpty());
    QVERIFY(list(*fixture.state, "pending").isEmpty());
  }

  // The site refuses the replies and takes the votes: the votes leave "site", the service steps
  // still run, and the sync fails with the site's failure afterwards.
  void partialSiteFailure() {
    NoticeFixture fixture;
    fixture.site.site->on("POST", "/api/v1/user/makeNotificationAsRead", [](const RecordedRequest& request) {
      if (request.json().value("action", std::string()) == "reply")
        return FakeReply::json(Json{{"code", 500}, {"message", "网站繁忙"}}, 500);
      return FakeReply::json(Json{{"code", 0}});
    });
    fixture.notices->readKeys[7] = {"checkin:20813"};
    NoticeReadSync& sync = fixture.state->notices().readSync();
    sync.confirm({"reply:1", "vote:2", "dm:9"});
    try {
      await(sync.sync());
      QFAIL("the site's failure must reach the caller");
    } catch (const ApiFailure& failure) {
      QCOMPARE(failure.code(), 500);
    }
    QCOMPARE(list(*fixture.state, "site"), QStringList{"reply:1"});
    QVERIFY(list(*fixture.state, "pending").isEmpty());
    QVERIFY(sync.contains("checkin:20813"));
  }

  // A read from another device marks the kept notice read and clears its banner; signed out,
  // nothing happens at all.
  void readsFromElsewhere() {
    NoticeFixture fixture;
    InAppNotices& engine = fixture.state->notices();
    engine.acceptChat(NoticeFixture::chatMessage(5, 9, true), "2");
    QCOMPARE(engine.banner()->key, "chat:2:5");
    fixture.notices->readKeys[7] = {"chat:2:5"};
    await(engine.readSync().sync());
    QVERIFY(engine.items().first().read);
    QVERIFY(!engine.banner().has_value());
    await(fixture.state->logout());
    engine.readSync().confirm({"dm:1"});
    await(engine.readSync().sync());
    QVERIFY(!engine.readSync().contains("dm:1"));
  }

  // Reading a kept reply notice here sends it to the site at the next sync; a read the site made
  // itself is not sent back.
  void readingHereMarksTheSite() {
    NoticeFixture fixture;
    InAppNotices& engine = fixture.state->notices();
    fixture.account->notifications = {};
    await(engine.refresh());
    fixture.account->notifications = {fixture.siteRow(11), fixture.siteRow(12)};
    await(engine.refresh());
    QCOMPARE(engine.unread(), 2);
    engine.read("reply:11");
    QTRY_COMPARE(siteBatches(*fixture.site.site, "reply").size(), 1);
    QCOMPARE(siteBatches(*fixture.site.site, "reply").first(), QStringList{"11"});
    Json body = Json::object();
    body["action"] = "reply";
    body["ids"] = Json::array({"12"});
    await(fixture.state->post("user/makeNotificationAsRead", body));
    QCOMPARE(engine.unread(), 0);
    await(engine.readSync().sync());
    QCOMPARE(siteBatches(*fixture.site.site, "reply").size(), 2);  // the state's own post only
  }
};

QTEST_GUILESS_MAIN(NoticeReadSyncTest)
#include "tst_notice_read_sync.moc"
