#pragma once
// A fake site on loopback TLS that signs users in, and the states that run against it over a fake
// host: for the shell, the login controllers and the pages built on a signed-in state.
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "base/json.h"
#include "fake_deployment.h"
#include "fake_host.h"
#include "fake_server.h"

class AppState;
class BrowseCache;

// The fake site: "/login" hands out the XSRF cookie, "auth/login" accepts `password` for the users
// added with addUser (held while `loginGate` is closed), and "post/info" answers the posts added
// with addPost (held while `postGate` is closed).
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
  // Makes `deployment` (pointing at the fixture's site and service until a test changes it) the
  // current one; the constructor has done so once.
  void deploy();

  QString password = QStringLiteral("secret");
  std::shared_ptr<ReplyGate> loginGate;  // when set, "auth/login" answers once it is open
  std::shared_ptr<ReplyGate> postGate;   // when set, "post/info" answers once it is open
  std::unique_ptr<QTemporaryDir> dir;
  std::unique_ptr<test::FakeHost> host;
  std::unique_ptr<FakeServer> site;
  std::unique_ptr<FakeServer> service;  // answers 404 unless a test routes a path
  std::unique_ptr<BrowseCache> cache;
  FakeDeployment deployment;
  QMap<QString, Json> users;
  QMap<qint64, Json> posts;
};

// One user, 1024 "我" (login "me", password "pw"), and a state of the fixture's own with its cache
// on disk: what the pages built on a signed-in state share. The state starts in start(), once the
// test's routes and deployment are in place.
struct SignedInSite : SiteFixture {
  static constexpr qint64 me = 1024;
  SignedInSite();
  ~SignedInSite();
  void start();
  using SiteFixture::signIn;
  void signIn(const QString& login = QStringLiteral("me"));

  std::unique_ptr<AppState> state;
};
