#pragma once
// The cloud check-in service and the check-in receipts of the client's service, with state, and
// the site's "user/signin": sessions made from the site cookie for the expected user, the enable /
// disable switch with its status and history, the receipts of each user and the keys reported
// read. A test can replace the session answer or make a path fail. Shared by the tests and the demo.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <nlohmann/json.hpp>

class FakeServer;
struct FakeReply;
struct RecordedRequest;

class FakeCheckinService {
 public:
  using Json = nlohmann::ordered_json;
  // Routes the check-in endpoints of `service`, and "user/signin" of `site` over `profile` (the
  // fake account's "auth/me" record: signing in sets its "is_signed" to 1).
  FakeCheckinService(FakeServer& service, FakeServer& site, Json& profile);

  // Replaces the answer of "/checkin/v1/session" (tests of refused sessions).
  std::function<Json(qint64 user)> sessionAnswer;
  // Answers with this status (and {"error": ...}) instead, once per entry, for the path.
  QHash<QString, QList<int>> failures;
  bool cloudEnabled = false;
  QList<Json> history;
  QHash<qint64, QList<Json>> receipts;  // per user, as uploaded or added by the test
  QHash<qint64, QStringList> readReceipts;
  QStringList tokensIssued;
  int signins = 0;
  // The site refuses "user/signin" with this status when not 0 (and still marks nothing).
  int signinFailure = 0;

 private:
  qint64 userOf(const QByteArray& authorization) const;
  bool failing(const QString& path, FakeReply& reply);

  QHash<QString, qint64> tokens;
  QHash<QString, QString> expiries;
};
