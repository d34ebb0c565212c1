#pragma once
// The AI tools' tests: user 1024 signed in on the fake site, the follow service making identities
// on the service the deployment points at (the fixture's own, or one a test shares across cases),
// and the user's own chat-completion endpoint on loopback.
#include <QString>
#include <memory>

#include "fake_server.h"
#include "fake_service_follows.h"
#include "site_fixture.h"

struct AiFixture : SignedInSite {
  // `categories`: the site's category tree, there before the first sign-in reads it.
  explicit AiFixture(FakeServer* sharedService = nullptr, const Json& categories = Json::array());
  ~AiFixture();

  // The service the state talks to.
  FakeServer& deployedService() { return *deployedTo; }
  // Keeps AI settings in the vault that send the tools to `endpoint` with `model`.
  void useEndpoint(const char* model = "m1");

  std::unique_ptr<FakeServer> endpoint;
  std::unique_ptr<FakeFollowService> follows;

 private:
  FakeServer* deployedTo;
};
