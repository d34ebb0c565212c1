// The notice engine over the fake site and service: first runs, the admission rules, caps, the
// chat batch cursor, generation guards, the foreground and the background, and the switches.
#include <QtTest>

#include "base/failure.h"
#include "core/checkin/checkin_receipts.h"
#include "core/notices/app_notice.h"
#include "core/notices/in_app_notices.h"
#include "core/notices/notice_kinds.h"
#include "core/notices/notice_read_sync.h"
#include "core/state/app_state.h"
#include "notices_helper.h"
#include "test_await.h"

using test::await;

namespace {
QStringList keysOf(const InAppNotices& engine) {
  QStringList keys;
  for (const AppNotice& notice : engine.items()) keys << notice.key;
  return keys;
}
}  // namespace

class NoticeEngineTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void keys_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("valid");
    for (const char* key : {"checkin:19723", "dm:1", "chat:2:1234567890123456", "reply:abc-DEF_1", "vote:X"})
      QTest::newRow(key) << QString::fromLatin1(key) << true;
    for (const char* key : {"checkin:0", "dm:012", "dm:12345678901234567", "chat:3:5",
                            "chat:1:", "reply:", "vote:a.b", "Reply:1", "dm:1 "})
      QTest::newRow(key) << QString::fromLatin1(key) << false;
  }
  void keys() {
    QFETCH(QString, key);
    QFETCH(bool, valid);
    QCOMPARE(notice_read_sync::validNoticeKey(key), valid);
  }

  void dayKeysAndPreviews() {
    QCOMPARE(checkin_receipts::dayKey(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)), "checkin:19723");
    QCOMPARE(checkin_receipts::dayKey(QDateTime(QDate(2024, 1, 1), QTime(23, 59, 59, 999), Qt::UTC)),
             "checkin:19723");
    QCOMPARE(
        checkin_receipts::dayKey(QDateTime(QDate(2024, 1, 1), QTime(7, 59, 59), Qt::OffsetFromUTC, 8 * 3600)),
        "checkin:19722");
    QCOMPARE(AppNotice::preview("<p>第一行</p><p>  第二行 </p>"), "第一行 第二行");
    const QString emoji = QString::fromUtf8("😀");
    QCOMPARE(AppNotice::preview(emoji + QString(149, QLatin1Char('a'))),
             emoji + QString(99, QLatin1Char('a')));
    QCOMPARE(notice_texts::chatMention(Json{{"id", 5}, {"sender", {{"nickname", ""}}}, {"text", nullptr}},
                                       "2", true, QDateTime())
                 .title,
             " 在频道二艾特了你");
    const AppNotice unnamed =
        notice_texts::chatMention(Json{{"id", 5}, {"sender", Json::object()}}, "1", false, QDateTime());
    QCOMPARE(unnamed.title, "墨舍用户 在频道一回复了你");
    QCOMPARE(unnamed.body, "[图片]");
  }

  // Only the boolean false turns a kind off; only the boolean true turns preview or system on.
  void switches() {
    QVERIFY(notice_kinds::isOn(Json{{"enabled", "false"}}, "enabled"));
    QVERIFY(notice_kinds::isOn(Json{{"enabled", 0}}, "enabled"));
    QVERIFY(notice_kinds::isOn(Json{{"enabled", nullptr}}, "enabled"));
    QVERIFY(!notice_kinds::isOn(Json{{"enabled", false}}, "enabled"));
    QVERIFY(!notice_kinds::isOn(Json{{"system", "true"}}, "system"));
    QVERIFY(notice_kinds::isOn(Json{{"system", true}}, "system"));
    QCOMPARE(notice_kinds::sourcesFor("chatMention"), (QStringList{"chat:1", "chat:2"}));
    QCOMPARE(notice_kinds::sourcesFor("commentReply"), QStringList{"reply"});
    NoticeFixture fixture;
    InAppNotices& engine = fixture.state->notices();
    await(engine.setPreference("system", true));
    QVERIFY(engine.systemEnabled());
    await(engine.setPreference("enabled", false));
    QVERIFY(!engine.systemEnabled());
    QCOMPARE(engine.status(), "应用内提醒已关闭");
  }

  // The first run records cursors only; what arrives afterwards becomes a notice with a banner.
  void siteFirstRunThenNews() {
    NoticeFixture fixture;
    fixture.account->notifications = {fixture.siteRow(1), fixture.siteRow(2, "vote", "comment")};
    InAppNotices& engine = fixture.state->notices();
    await(engine.refresh());
    QVERIFY(engine.items().isEmpty());
    QCOMPARE(engine.status(), "应用使用期间约每 30 秒检查新消息");
    fixture.account->notifications << fixture.siteRow(3) << fixture.siteRow(4, "reply", "comment")
                                   << fixture.siteRow(5, "vote", "post");
    Json readRow = fixture.siteRow(6);
    readRow["read_at"] = "2026-12-26 09:00:00";
    fixture.account->notifications << readRow;
    fixture.now = fixture.now.addSecs(30);
    await(engine.refresh());
    QCOMPARE(keysOf(engine).size(), 3);
    QVERIFY(keysOf(engine).contains("reply:3") && keysOf(engine).contains("reply:4") &&
            keysOf(engine).contains("vote:5"));
    for (const AppNotice& notice : engine.items()) {
      if (notice.key == "reply:3") {
        QCOMPARE(notice.title, "阿澈回复了你的帖子");
        QCOMPARE(notice.body, "写得真好");
        QCOMPARE(notice.target, 42);
      } else if (notice.key == "reply:4") {
        QCOMPARE(notice.kind, "commentReply");
        QCOMPARE(notice.target, 42);
      } else {
        QCOMPARE(notice.title, "阿澈赞了你的帖子");
      }
    }
    QVERIFY(engine.banner().has_value());
    QCOMPARE(engine.unread(), 3);
    // A row the site later reports read becomes read here.
    fixture.account->notifications[2]["read_at"] = "2026-12-26 10:01:00";
    await(engine.refresh());
    QCOMPARE(engine.unread(), 2);
    // Another cycle raises nothing twice.
    await(engine.refresh());
    QCOMPARE(engine.items().size(), 3);
  }

  // A 61st notice pushes the oldest out; switched-off kinds are not listed.
  void capsAndSwitchedOffKinds() {
    NoticeFixture fixture;
    InAppNotices& engine = fixture.state->notices();
    for (int id = 1; id <= 61; ++id) {
      fixture.now = fixture.now.addSecs(1);
      engine.acceptChat(NoticeFixture::chatMessage(id, 9, true), "1");
    }
    QCOMPARE(engine.items().size(), 60);
    QCOMPARE(engine.items().first().key, "chat:1:61");
    QCOMPARE(engine.items().last().key, "chat:1:2");
    // Not above the cursor: ignored; the user's own message only moves it.
    engine.acceptChat(NoticeFixture::chatMessage(61, 9, true), "1");
    engine.acceptChat(NoticeFixture::chatMessage(70, 7, true), "1");
    QCOMPARE(engine.items().first().key, "chat:1:61");
    QCOMPARE(api::number(engine.seenState()["chat:1"]), 70);
    await(engine.setPreference("chatMention", false));
    engine.acceptChat(NoticeFixture::chatMessage(80, 9, true), "1");
    QCOMPARE(engine.items().first().key, "chat:1:61");
    QVERIFY(!engine.seenState().contains("chat:1"));
  }

  // More than 90 messages between two cycles: the newest 90 first with a batch cursor, then the
  // older ones below it, then the cursor jumps to the newest id seen.
  void chatBatchCursor() {
    NoticeFixture fixture;
    InAppNotices& engine = fixture.state->notices();
    await(engine.refresh());  // first run: the room is empty
    QCOMPARE(api::number(engine.seenState()["chat:1"]), 0);
    for (int id = 1; id <= 100; ++id)
      fixture.notices->rooms["1"].append(NoticeFixture::chatMessage(id, 9, id % 10 == 0));
    await(engine.refresh());
    QVERIFY(engine.chatBatches().contains("chat:1"));
    QCOMPARE(engine.chatBatches().value("chat:1").before, 11);
    QCOMPARE(engine.chatBatches().value("chat:1").newest, 100);
    QCOMPARE(api::number(engine.seenState()["chat:1"]), 0);
    QCOMPARE(engine.items().size(), 9);  // 20, 30, ..., 100
    await(engine.refresh());
    QVERIFY(!engine.chatBatches().contains("chat:1"));
    QCOMPARE(api::number(engine.seenState()["chat:1"]), 100);
    QCOMPARE(engine.items().size(), 10);
    // A live message moving the cursor makes the next cycle drop an unfinished batch.
    for (int id = 101; id <= 200; ++id)
      fixture.notices->rooms["1"].append(NoticeFixture::chatMessage(id, 9, false));
    await(engine.refresh());
    QVERIFY(engine.chatBatches().contains("chat:1"));
    engine.acceptChat(NoticeFixture::chatMessage(201, 9, false), "1");
    await(engine.refresh());
    QVERIFY(!engine.chatBatches().contains("chat:1"));
    QCOMPARE(api::number(engine.seenState()["chat:1"]), 201);
  }

  // A cycle that comes back under a newer notice generation applies nothing and marks nothing.
  void staleCyclesApplyNothing() {
    NoticeFixture fixture;
    InAppNotices& engine = fixture.state->notices();
    await(engine.refresh());
    fixture.account->notifications << fixture.siteRow(3);
    auto gate = ReplyGate::make();
    fixture.site.site->on("GET", "/api/v1/user/notification", [&](const RecordedRequest& request) {
      const bool replies = request.queryItem("action") == "reply";
      FakeReply reply = FakeReply::json(
          FakeSiteAccount::page(replies ? fixture.account->notifications : QList<Json>(), 1, 30));
      if (replies) reply.gate = gate;
      return reply;
    });
    bool done = false;
    auto cycle = [](InAppNotices& e, bool& flag) -> QCoro::Task<> {
      co_await e.refresh();
      flag = true;
    }(engine, done);
    QVERIFY(fixture.site.site->waitForRequestsTo("/api/v1/user/notification", 4));
    // A switch change is a new notice generation: a new cycle may start while the old one is out.
    await(engine.setPreference("preview", true));
    gate->open();
    QTRY_VERIFY(done);
    QVERIFY(engine.items().isEmpty());
    QVERIFY(engine.failedSources().isEmpty());
    await(engine.refresh());
    QCOMPARE(keysOf(engine), QStringList{"reply:3"});
  }

  // In front, a notice about what is on screen is read at once and shows no banner; a
  // conversation read on the service marks its notices read.
  void visibleNoticesAndConversations() {
    NoticeFixture fixture;
    InAppNotices& engine = fixture.state->notices();
    auto row = [](qint64 peer, qint64 last, qint64 unread, qint64 readThrough, qint64 sender) {
      return Json{{"peer", {{"id", peer}, {"nickname", "小林"}}},
                  {"last_message", {{"id", last}, {"text", "在吗"}, {"sender_id", sender}}},
                  {"unread", unread},
                  {"read_through", readThrough}};
    };
    fixture.notices->conversations = {row(30, 10, 0, 10, 30), row(31, 20, 0, 20, 31)};
    await(engine.refresh());
    QVERIFY(engine.items().isEmpty());
    engine.setView("dm", 30);
    fixture.notices->conversations = {row(30, 11, 1, 10, 30), row(31, 41, 2, 20, 31), row(32, 5, 1, 0, 7)};
    await(engine.refresh());
    QCOMPARE(keysOf(engine).size(), 2);  // the user's own message raises nothing
    for (const AppNotice& notice : engine.items()) {
      if (notice.key == "dm:11") QVERIFY(notice.read);
      if (notice.key == "dm:41") {
        QVERIFY(!notice.read);
        QCOMPARE(notice.title, "小林 发来私信");
      }
    }
    QCOMPARE(engine.banner()->key, "dm:41");
    QVERIFY(engine.readSync().contains("dm:11"));
    // read_through 41 with unread left marks it; unread 0 marks everything of that peer.
    fixture.notices->conversations = {row(31, 41, 0, 41, 31)};
    await(engine.refresh());
    QCOMPARE(engine.unread(), 0);
    QVERIFY(!engine.banner().has_value());
  }

  // In the background with "system" on and previews off, notices go to the host with the
  // neutral texts (a check-in keeps its own); with "system" off the timer stops.
  void background() {
    NoticeFixture fixture;
    InAppNotices& engine = fixture.state->notices();
    await(engine.refresh());
    engine.pause(true);
    QCOMPARE(engine.status(), "应用在后台时暂停检查");
    fixture.notices->conversations = {
        Json{{"peer", {{"id", 30}, {"nickname", "小林"}}},
             {"last_message", {{"id", 12}, {"text", "在吗"}, {"sender_id", 30}}},
             {"unread", 1}}};
    await(engine.refresh());
    QVERIFY(engine.items().isEmpty());  // not polled in the background
    await(engine.setPreference("system", true));
    QCOMPARE(engine.status(), "正在后台接收新消息");
    fixture.hostCalls.clear();
    await(engine.refresh());
    QTRY_VERIFY(fixture.hostMethods().contains("show"));
    QVariantMap alert;
    for (const auto& call : fixture.hostCalls)
      if (call.first == "show") alert = call.second.toMap();
    QCOMPARE(alert.value("title").toString(), "岚帆 · 新消息");
    QCOMPARE(alert.value("body").toString(), "你有一条新的消息，点击查看");
    QCOMPARE(alert.value("key").toString(), "dm:12");
    QCOMPARE(alert.value("uid").toLongLong(), 7);
    QVERIFY(!engine.banner().has_value());
    // Refused permission leaves the switch off.
    await(engine.setPreference("system", false));
    fixture.permission = false;
    try {
      await(engine.setPreference("system", true));
      QFAIL("a refused permission must fail");
    } catch (const ApiFailure& failure) {
      QCOMPARE(failure.code(), 400);
      QCOMPARE(failure.message(), "系统通知未授权，可在系统设置中开启");
    }
    QVERIFY(!engine.systemEnabled());
  }

  // The host's permission answer is held while the user signs out and another signs in: the grant
  // belongs to the first account, so it switches nothing on for the second (nor for the first).
  void permissionAcrossAccountSwitch() {
    NoticeFixture fixture;
    InAppNotices& engine = fixture.state->notices();
    fixture.holdRequests = true;
    bool done = false;
    auto asked = [](InAppNotices& engine, bool& done) -> QCoro::Task<> {
      co_await engine.setPreference("system", true);
      done = true;
    };
    auto task = asked(engine, done);
    QTRY_COMPARE(fixture.heldRequests.size(), 1);
    await(fixture.state->logout());
    fixture.site.signIn(*fixture.state, "noa");
    QCOMPARE(fixture.state->uid(), 8);
    fixture.releaseRequests();
    QTRY_VERIFY(done);
    QVERIFY(!engine.systemEnabled());
    QVERIFY(!engine.preferences().contains("system"));
    await(fixture.state->logout());
    fixture.site.signIn(*fixture.state, "mia");
    QVERIFY(!engine.systemEnabled());
  }

  // Switching "postReply" off drops the reply cursor, so the next cycle is a first run again.
  void switchingOffDropsCursors() {
    NoticeFixture fixture;
    fixture.account->notifications = {fixture.siteRow(1)};
    InAppNotices& engine = fixture.state->notices();
    await(engine.refresh());
    QVERIFY(engine.seenState().contains("reply"));
    await(engine.setPreference("postReply", false));
    QVERIFY(!engine.seenState().contains("reply"));
    fixture.account->notifications << fixture.siteRow(2, "reply", "comment");
    await(engine.refresh());
    QVERIFY(engine.items().isEmpty());  // a first run
    fixture.account->notifications << fixture.siteRow(3, "reply", "comment") << fixture.siteRow(4);
    await(engine.refresh());
    QCOMPARE(keysOf(engine), QStringList{"reply:3"});  // postReply stays off
  }

  // Receipts of the last days reappear without an alert; only today's unseen one alerts.
  void checkinNotices() {
    NoticeFixture fixture;
    InAppNotices& engine = fixture.state->notices();
    const auto receipt = [&](int daysBack, const char* client, const char* method) {
      return Json{{"time", fixture.now.addDays(-daysBack).toString(Qt::ISODateWithMs).toStdString()},
                  {"client", client},
                  {"method", method}};
    };
    fixture.checkin->receipts[7] = {receipt(2, "android", "open"), receipt(1, "cloud", "cloud")};
    await(engine.refresh());
    QCOMPARE(engine.items().size(), 2);
    QVERIFY(!engine.banner().has_value());
    QCOMPARE(engine.items().first().body, "云端服务 · 云端自动签到");
    fixture.checkin->receipts[7] << receipt(0, "windows", "manual");
    await(engine.refresh());
    QCOMPARE(engine.banner()->title, "签到成功");
    QCOMPARE(engine.banner()->body, "Windows 客户端 · 手动签到");
    engine.clear();
    await(engine.refresh());
    QCOMPARE(engine.items().size(), 3);
    QVERIFY(!engine.banner().has_value());  // seen already
  }
};

QTEST_GUILESS_MAIN(NoticeEngineTest)
#include "tst_notice_engine.moc"
