/*
 * Builds the signed-in site in a fixed order: the deployment and the site's routes come first,
 * then start() and signIn() run against them. A shared service takes the place of the fixture's
 * own in both `deployedTo` and the deployment.
 */
#include "ai_fixture.h"

#include "base/json.h"
#include "core/state/app_state.h"

AiFixture::AiFixture(FakeServer* sharedService, const Json& categories)
    : endpoint(std::make_unique<FakeServer>()), deployedTo(sharedService ? sharedService : service.get()) {
  if (sharedService) {
    deployment.setService(*sharedService);
    deploy();
  }
  follows = std::make_unique<FakeFollowService>(*deployedTo);
  site->on("POST", "/api/v1/auth/logout", FakeReply::json(Json{{"code", 0}}));
  if (!categories.empty())
    site->onPrefix("GET", "/api/v1/category", FakeReply::json(Json{{"code", 0}, {"data", categories}}));
  start();
  signIn();
}

// The state goes before the fakes it may still be talking to.
AiFixture::~AiFixture() { state.reset(); }

void AiFixture::useEndpoint(const char* model) {
  // For user 1024 the entry is "ai.1024"; a second call replaces it.
  host->vault.insert(QStringLiteral("ai.%1").arg(me), QString::fromStdString(Json{
                                                          {"custom", true},
                                                          {"address", endpoint->origin().toStdString()},
                                                          {"model", model},
                                                          {"key", "sk-test"}}.dump()));
}
