#pragma once
// A signed-in state for the templates page against loopback fakes: the site (posts of the signed-in
// user 1024 and of user 2048, searches, categories), the service (identities, the store interface
// of one game at "https://store.steampowered.com/app/2048/") and a vault over a map.
#include <memory>

#include "fake_service_follows.h"
#include "fake_site_posts.h"
#include "site_fixture.h"

struct TemplatesSite : SignedInSite {
  TemplatesSite();
  ~TemplatesSite();
  // Signs in as user 1024, or as 2048 with `login` "other".
  using SignedInSite::signIn;

  static constexpr qint64 other = 2048;
  static constexpr const char* storeLink = "https://store.steampowered.com/app/2048/";
  std::unique_ptr<FakeSitePosts> posts;
  std::unique_ptr<FakeFollowService> follows;
};
