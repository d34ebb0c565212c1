#pragma once
// A fake host for the channels the state uses (vault kept in a map, notifications answered), and
// a fake site on loopback TLS that signs users in, for the shell and login controllers.
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "base/json.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "fake_server.h"

class AppState;
class BrowseCache;

struct AppHost {
  AppHost();
  ~AppHost();
  engine::MessageBus bus;
  engine::MethodChannel storage;
  engine::MethodChannel notifications;
  engine::MethodChannel platform;
  QMap<QString, QString> vault;
  int proxyCalls = 0;
};

// The fake site: "/login" hands out the XSRF cookie, "auth/login" accepts `password` for the users
// added with addUser, and "post/info" answers the posts added with addPost.
struct SiteFixture {
  SiteFixture();
  ~SiteFixture();
  void addUser(qint64 id, const QString& login, const QString& nickname);
  void addPost(const Json& post);
  // A started state (support directory of its own) against the fake site.
  std::unique_ptr<AppState> startedState();
  // A state not yet started, in its own directory below the fixture's.
  std::unique_ptr<AppState> newState(const QString& subdir);
  // Signs `login` in through the state, waiting for it.
  void signIn(AppState& state, const QString& login);

  QString password = QStringLiteral("secret");
  int loginDelayMs = 0;
  std::unique_ptr<QTemporaryDir> dir;
  std::unique_ptr<AppHost> host;
  std::unique_ptr<FakeServer> site;
  std::unique_ptr<FakeServer> service;  // answers 404 unless a test routes a path
  std::unique_ptr<BrowseCache> cache;
  QMap<QString, Json> users;
  QMap<qint64, Json> posts;
};
