#pragma once
// The notice and check-in fixture: the fake site with the account side and "user/signin", the
// service with the identity, notice reads, conversations, chat rooms and check-in, a signed-in
// user 7 ("mia") with a verified service identity, and a clock the test moves.
#include <QDateTime>
#include <QList>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "fake_service_checkin.h"
#include "fake_service_follows.h"
#include "fake_service_notices.h"
#include "fake_site_account.h"
#include "site_fixture.h"

struct NoticeFixture {
  explicit NoticeFixture(bool verify = true);
  ~NoticeFixture();
  // A reply (or vote) notification row of the site, unread.
  Json siteRow(int id, const char* action = "reply", const char* subjectType = "post");
  // A chat message of `sender` in a room that mentions user 7 when `mention`.
  static Json chatMessage(qint64 id, qint64 sender, bool mention);
  // The calls the app made on the notification channel, and what "request" answers.
  QList<QPair<QString, QVariant>> hostCalls;
  QVariant permission = true;
  // While set, "request" gets no answer until releaseRequests().
  bool holdRequests = false;
  QList<std::function<void()>> heldRequests;
  void releaseRequests();
  QStringList hostMethods() const;

  QDateTime now = QDateTime(QDate(2026, 12, 26), QTime(10, 0), Qt::UTC);
  SiteFixture site;
  std::unique_ptr<FakeSiteAccount> account;
  std::unique_ptr<FakeFollowService> follows;
  std::unique_ptr<FakeNoticeService> notices;
  std::unique_ptr<FakeCheckinService> checkin;
  std::unique_ptr<AppState> state;
};
