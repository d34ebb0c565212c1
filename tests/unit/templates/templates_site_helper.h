#pragma once
// A signed-in state for the templates page against loopback fakes: the site (posts of the signed-in
// user 1024 and of user 2048, searches, categories), the service (identities, the store interface
// of one game at "https://store.steampowered.com/app/2048/") and a vault over a map.
#include <QMap>
#include <QTemporaryDir>
#include <memory>

#include "base/json.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "fake_server.h"
#include "fake_service_follows.h"
#include "fake_site_posts.h"

class AppState;
class BrowseCache;

struct TemplatesHost {
  TemplatesHost();
  ~TemplatesHost();
  engine::MessageBus bus;
  engine::MethodChannel storage;
  engine::MethodChannel notifications;
  engine::MethodChannel platform;
  QMap<QString, QString> vault;
  bool vaultFails = false;  // writes fail as a locked keychain's do
};

struct TemplatesSite {
  TemplatesSite();
  ~TemplatesSite();
  // Signs in as user 1024, or as 2048 with `login` "other".
  void signIn(const QString& login = QStringLiteral("me"));

  static constexpr qint64 me = 1024;
  static constexpr qint64 other = 2048;
  static constexpr const char* storeLink = "https://store.steampowered.com/app/2048/";
  std::unique_ptr<QTemporaryDir> dir;
  std::unique_ptr<TemplatesHost> host;
  std::unique_ptr<FakeServer> site;
  std::unique_ptr<FakeServer> service;
  std::unique_ptr<FakeSitePosts> posts;
  std::unique_ptr<FakeFollowService> follows;
  std::unique_ptr<BrowseCache> cache;
  std::unique_ptr<AppState> state;
};
