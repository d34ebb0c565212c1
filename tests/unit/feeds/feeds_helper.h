#pragma once
// A scripted stand-in for the state's site and service reads: every call is recorded, answered by
// the test's function (which may throw), and held until the test opens the gate when one is set.
#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "base/completion.h"
#include "base/json.h"

struct FakeReads {
  struct Call {
    QString path;
    Json params;
  };
  QList<Call> calls;
  std::function<Json(const QString& path, const Json& params)> answer;
  std::shared_ptr<Completion> gate;  // reads started while it is set wait until it finishes

  void hold() { gate = std::make_shared<Completion>(); }
  void release() {
    auto open = std::move(gate);
    gate.reset();
    if (open) open->finish();
  }
  QList<Call> callsTo(const QString& path) const;

  QCoro::Task<Json> run(QString path, Json params);
  std::function<QCoro::Task<Json>(QString, Json)> reader() {
    return [this](QString path, Json params) { return run(std::move(path), std::move(params)); };
  }
  std::function<QCoro::Task<Json>(QString)> getter() {
    return [this](QString path) { return run(std::move(path), Json::object()); };
  }
};

// A site list page of posts with a page count.
Json listPage(Json posts, qint64 totalPages);
Json post(qint64 id, qint64 author, const char* createdAt = nullptr, Json extra = Json::object());

// ---- a signed-in state against a fake site and the fake follow service ----

#include <QMap>

#include "fake_service_follows.h"
#include "site_fixture.h"

// The site signs in user 1024 and answers "user/info" and "post/list" from `people` and `posts`;
// the service is the stateful follow service.
struct FeedSite : SignedInSite {
  FeedSite();
  ~FeedSite();
  void addAuthor(qint64 id, const QString& nickname);
  void addPost(Json post);
  // Signs in and, when asked, makes the service identity too.
  void signIn(bool identity);

  // Pages of "post/list" answered with a failure, and a page size in place of the asked one.
  std::function<bool(qint64 page)> failPage;
  qint64 rowsPerPage = 0;

  std::unique_ptr<FakeFollowService> follows;
  QMap<qint64, Json> people;
  QList<Json> posts;  // newest first
};

// QCOMPARE cannot take JSON values (their conversions make its overloads ambiguous).
#define JSON_COMPARE(actual, expected)                                                                \
  do {                                                                                                \
    const Json jsonActual = (actual);                                                                 \
    const Json jsonExpected = (expected);                                                             \
    QVERIFY2(jsonActual == jsonExpected, (jsonActual.dump() + " != " + jsonExpected.dump()).c_str()); \
  } while (false)
