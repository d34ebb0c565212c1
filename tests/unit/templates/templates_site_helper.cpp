/*
 * Builds the signed-in test site in a fixed order: fake posts and users first, then the Steam
 * origin pointed at the service fake, then deploy(), the canned replies and finally start(). The
 * replies are registered before start(), so a request made while starting already finds them. The
 * destructor drops the state ahead of the members it may still use.
 */
#include "templates_site_helper.h"

#include "core/state/app_state.h"

TemplatesSite::TemplatesSite()
    : posts(std::make_unique<FakeSitePosts>(*site)), follows(std::make_unique<FakeFollowService>(*service)) {
  posts->user = Json{{"id", me}, {"nickname", "我"}};
  addUser(other, QStringLiteral("other"), QStringLiteral("我"));
  deployment.publicWeb.insert(QStringLiteral("steam_api_origin"), service->origin());
  deploy();
  site->onPrefix(
      "GET", "/api/v1/category",
      FakeReply::json(
          Json{{"code", 0},
               {"data", Json::array({Json{{"id", 3}, {"name", "游戏"}, {"children", Json::array()}}})}}));
  // Search answers with an empty list by default, so a test that needs hits has to register its
  // own reply.
  site->onPrefix("GET", "/api/v1/post/search", FakeReply::json(Json{{"code", 0}, {"data", Json::array()}}));
  service->on("GET", "/api/appdetails",
              FakeReply::json(Json{
                  {"2048",
                   {{"success", true},
                    {"data",
                     {{"name", "Lantern Harbor"},
                      {"type", "game"},
                      {"short_description", "A cozy exploration game about a lighthouse keeper."},
                      {"detailed_description", "<p>Repair the old lighthouse and light the way home.</p>"},
                      {"header_image", "https://cdn.example.com/2048/header.jpg"}}}}}}));
  start();
}

// The state goes before the fakes it may still be talking to.
TemplatesSite::~TemplatesSite() { state.reset(); }
