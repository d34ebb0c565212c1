// The daily check-in against the fake site and service: already signed, a check-in that another
// client won, a failed confirmation, the throttle, cloud on and off with its session rules, a
// refused session, and the receipts' merge rules.
#include <QtTest>

#include "base/failure.h"
#include "core/checkin/checkin_controller.h"
#include "core/checkin/checkin_receipts.h"
#include "core/config/client_config_store.h"
#include "core/notices/in_app_notices.h"
#include "core/notices/notice_read_sync.h"
#include "core/state/app_state.h"
#include "core/state/preferences.h"
#include "core/state/secure_vault.h"
#include "notices_helper.h"
#include "pages/checkin/checkin_page_state.h"
#include "test_await.h"

using test::await;

namespace {

Json session(const std::string& token, qint64 user, const QDateTime& expires) {
  return Json{
      {"token", token}, {"user_id", user}, {"expires_at", expires.toString(Qt::ISODate).toStdString()}};
}

QStringList keysOf(const Json& events) {
  QStringList keys;
  for (const Json& row : events) keys << api::text(row["key"]);
  return keys;
}

int failureCode(QCoro::Task<> task) {
  try {
    await(std::move(task));
  } catch (const ApiFailure& failure) {
    return failure.code();
  }
  return 0;
}

}  // namespace

class CheckinTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Already signed today: no "user/signin", no receipt, the message says so.
  void alreadySigned() {
    NoticeFixture fixture;
    fixture.account->profile["is_signed"] = 1;
    CheckinController& checkin = fixture.state->checkin();
    await(checkin.run("manual", fixture.account->profile));
    QCOMPARE(fixture.checkin->signins, 0);
    QCOMPARE(checkin.message(), "今日已签到");
    QVERIFY(fixture.state->checkinReceipts().events().empty());
    QCOMPARE(api::text(checkin.latest()["status"]), "signed");
    // A fresh record without "is_signed" makes it ask "auth/me".
    fixture.site.site->clearRequests();
    await(checkin.run("manual", Json{{"id", 7}}));
    QCOMPARE(fixture.site.site->requestsTo("/api/v1/auth/me").size(), 1);
  }

  // Signing in works: a receipt of this client and the reward in the latest result.
  void signsAndRecords() {
    NoticeFixture fixture;
    CheckinController& checkin = fixture.state->checkin();
    await(checkin.run());
    QCOMPARE(fixture.checkin->signins, 1);
    QVERIFY(checkin.isSigned());
    const Json events = fixture.state->checkinReceipts().events();
    QCOMPARE(events.size(), size_t(1));
    QCOMPARE(api::text(events[0]["client"]), "macos");
    QCOMPARE(api::text(events[0]["method"]), "manual");
    QCOMPARE(api::number(checkin.latest()["point"]), 5);
  }

  // "user/signin" fails but the site reports the day signed: success without a receipt; still
  // unsigned: the first failure, and the card's message.
  void signinRaces() {
    NoticeFixture fixture;
    CheckinController& checkin = fixture.state->checkin();
    fixture.checkin->signinFailure = 500;
    fixture.account->profile["is_signed"] = 1;
    await(checkin.run("manual", Json{{"id", 7}, {"is_signed", 0}}));
    QVERIFY(fixture.state->checkinReceipts().events().empty());
    fixture.account->profile["is_signed"] = 0;
    QCOMPARE(failureCode(checkin.run()), 500);
    QCOMPARE(checkin.message(), "暂时未能完成签到，请检查网络与登录状态");
    QVERIFY(!checkin.busy());
  }

  // Automatic attempts: off unless asked for, throttled for 600 s unless forced, only the first
  // failure in a row is recorded, and an attempt during a manual run follows it.
  void automatic() {
    NoticeFixture fixture;
    CheckinController& checkin = fixture.state->checkin();
    await(checkin.automatic(true));
    QCOMPARE(fixture.checkin->signins, 0);  // "on_open" is off
    QCOMPARE(failureCode(checkin.setPreference("background", Json(true))), 400);
    await(checkin.setPreference("on_open", Json(true)));
    QTRY_COMPARE(fixture.checkin->signins, 1);
    QTRY_VERIFY(!checkin.busy());
    fixture.account->profile["is_signed"] = 0;
    fixture.now = fixture.now.addSecs(300);
    await(checkin.automatic(false));
    QCOMPARE(fixture.checkin->signins, 1);  // five minutes later: nothing
    fixture.site.site->on("GET", "/api/v1/auth/me",
                          FakeReply::json(Json{{"code", 500}, {"message", "维护中"}}, 500));
    await(checkin.automatic(true));
    QCOMPARE(checkin.failures(), 1);
    QCOMPARE(checkin.message(), "暂时无法访问网站，回到应用时将再次尝试");
    await(checkin.automatic(true));
    QCOMPARE(checkin.failures(), 2);
  }

  // Cloud on makes a session first, a 401 of the enable call makes one more and tries again;
  // off fails on the network but the status says off: done.
  void cloudSwitch() {
    NoticeFixture fixture;
    CheckinController& checkin = fixture.state->checkin();
    await(checkin.refreshCloud());  // no session: nothing asked
    QVERIFY(fixture.site.service->requestsTo("/checkin/v1/status").isEmpty());
    // An expired session in the vault is not used.
    fixture.site.host->vault.insert(
        SecureVaultKeys::cloudCheckin(7),
        QString::fromStdString(session(std::string(64, 'a'), 7, fixture.now.addDays(-1)).dump()));
    fixture.checkin->failures["/checkin/v1/enable"] = {401};
    await(checkin.setCloud(true));
    QCOMPARE(fixture.checkin->tokensIssued.size(), 2);
    QVERIFY(api::member(checkin.cloudStatus(), "enabled") == Json(true));
    fixture.checkin->failures["/checkin/v1/disable"] = {503};
    fixture.checkin->cloudEnabled = false;  // the call went through before it failed
    await(checkin.setCloud(false));
    QVERIFY(api::member(checkin.cloudStatus(), "enabled") == Json(false));
    // A status read refused with 401 deletes the session.
    fixture.checkin->failures["/checkin/v1/status"] = {401};
    QCOMPARE(failureCode(checkin.refreshCloud()), 401);
    QVERIFY(!fixture.site.host->vault.contains(SecureVaultKeys::cloudCheckin(7)));
    QVERIFY(checkin.cloudStatus().empty());
  }

  // A session the service makes is checked like one read back: a bad token, another user or a
  // past expiry is neither stored nor used.
  void refusedSessions_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<qint64>("user");
    QTest::addColumn<int>("days");
    QTest::newRow("upper-case token") << QString(64, 'A') << qint64(7) << 7;
    QTest::newRow("short token") << QString(63, 'a') << qint64(7) << 7;
    QTest::newRow("another user") << QString(64, 'a') << qint64(8) << 7;
    QTest::newRow("expired") << QString(64, 'a') << qint64(7) << -1;
  }
  void refusedSessions() {
    QFETCH(QString, token);
    QFETCH(qint64, user);
    QFETCH(int, days);
    NoticeFixture fixture;
    const QDateTime expires = fixture.now.addDays(days);
    fixture.checkin->sessionAnswer = [&](qint64) { return session(token.toStdString(), user, expires); };
    QCOMPARE(failureCode(fixture.state->checkin().setCloud(true)), 502);
    QVERIFY(!fixture.site.host->vault.contains(SecureVaultKeys::cloudCheckin(7)));
    QVERIFY(fixture.site.service->requestsTo("/checkin/v1/enable").isEmpty());
    QCOMPARE(checkin_page::errorText(std::make_exception_ptr(ApiFailure(502, "x"))),
             "签到服务暂时无法连接网站，请稍后重试");
  }

  // Logout switches the cloud off on the service and stops automatic attempts until the next
  // account; a cloud call that outlives the account fails with 409.
  void accountSwitch() {
    NoticeFixture fixture;
    CheckinController& checkin = fixture.state->checkin();
    await(checkin.setCloud(true));
    QVERIFY(fixture.checkin->cloudEnabled);
    await(fixture.state->logout());
    QVERIFY(!fixture.checkin->cloudEnabled);
    QVERIFY(checkin.stopped());
    QVERIFY(checkin.cloudStatus().empty());
    fixture.site.signIn(*fixture.state, "noa");
    QVERIFY(!checkin.stopped());
    auto gate = ReplyGate::make();
    fixture.site.service->on("POST", "/checkin/v1/session", [&](const RecordedRequest&) {
      FakeReply reply = FakeReply::json(session(std::string(64, 'b'), 8, fixture.now.addDays(7)));
      reply.gate = gate;
      return reply;
    });
    int code = 0;
    auto task = [](CheckinController& c, int& into) -> QCoro::Task<> {
      try {
        co_await c.setCloud(true);
      } catch (const ApiFailure& failure) {
        into = failure.code();
      }
    }(checkin, code);
    QVERIFY(fixture.site.service->waitForRequestsTo("/checkin/v1/session", 2));
    await(fixture.state->logout());
    gate->open();
    QTRY_COMPARE(code, 409);
    QVERIFY(!fixture.site.host->vault.contains(SecureVaultKeys::cloudCheckin(8)));
  }

  // One receipt per UTC day, the window of 14 days back and 60 s ahead, the known clients, the
  // caps, the pending list's first ten, and a service row replacing the local one of its day.
  void receipts() {
    NoticeFixture fixture;
    const QDateTime now = fixture.now;
    const auto row = [](const QDateTime& time, const char* client, const char* method) {
      return Json{
          {"time", time.toString(Qt::ISODateWithMs).toStdString()}, {"client", client}, {"method", method}};
    };
    QVERIFY(checkin_receipts::checkinReceipt(row(now.addSecs(60), "macos", "open"), now));
    QVERIFY(!checkin_receipts::checkinReceipt(row(now.addSecs(61), "macos", "open"), now));
    QVERIFY(checkin_receipts::checkinReceipt(row(now.addSecs(-1209600), "macos", "open"), now));
    QVERIFY(!checkin_receipts::checkinReceipt(row(now.addSecs(-1209601), "macos", "open"), now));
    QVERIFY(checkin_receipts::checkinReceipt(row(now, "cloud", "cloud"), now));
    QVERIFY(!checkin_receipts::checkinReceipt(row(now, "cloud", "manual"), now));
    QVERIFY(!checkin_receipts::checkinReceipt(row(now, "android", "cloud"), now));
    QVERIFY(!checkin_receipts::checkinReceipt(row(now, "linux", "open"), now));

    CheckinReceipts& log = fixture.state->checkinReceipts();
    // Fifteen days, the oldest right at the window's edge: it is the one the cap drops.
    for (int day = 14; day >= 0; --day) await(log.accept(row(now.addDays(-day), "android", "open")));
    await(log.accept(row(now.addSecs(-600), "windows", "manual")));  // the same UTC day as the newest
    const Json events = log.events();
    QCOMPARE(events.size(), size_t(14));
    QCOMPARE(api::text(events[0]["key"]), checkin_receipts::dayKey(now));
    QCOMPARE(api::text(events[0]["client"]), "android");
    const Json record = AccountSection(fixture.state->preferences(), "checkinReceipts").record(7);
    // Ten were pending when day 4 came, so its key never entered; the dropped oldest made room for today's.
    QStringList pending;
    for (const Json& key : record["pending"]) pending << api::text(key);
    QCOMPARE(pending.size(), 10);
    QVERIFY(pending.contains(checkin_receipts::dayKey(now)));
    QVERIFY(!pending.contains(checkin_receipts::dayKey(now.addDays(-4))));
    QVERIFY(!pending.contains(checkin_receipts::dayKey(now.addDays(-14))));
    // The service's row for a kept day replaces the local one, marked read without the site.
    fixture.checkin->receipts[7] = {
        Json{{"time", now.addDays(-2).addSecs(-60).toString(Qt::ISODateWithMs).toStdString()},
             {"client", "cloud"},
             {"method", "cloud"},
             {"read", true}}};
    const Json synced = await(log.sync());
    QCOMPARE(api::text(synced[2]["client"]), "cloud");
    QVERIFY(fixture.state->notices().readSync().contains(checkin_receipts::dayKey(now.addDays(-2))));
    QVERIFY(!fixture.state->notices().readSync().contains(checkin_receipts::dayKey(now)));
    QCOMPARE(keysOf(synced).size(), 14);
    // Uploaded: only those of the last 7 days, at most 10.
    QVERIFY(fixture.checkin->receipts[7].size() > 1);
    for (const Json& sent : fixture.checkin->receipts[7])
      QVERIFY(QDateTime::fromString(QString::fromStdString(sent["time"].get<std::string>()),
                                    Qt::ISODateWithMs) > now.addDays(-7));
  }
};

QTEST_GUILESS_MAIN(CheckinTest)
#include "tst_checkin.moc"
