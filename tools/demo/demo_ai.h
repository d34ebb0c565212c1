#pragma once
// The demo service's built-in AI: deterministic Chinese translations of the demo work's
// introduction (and of anything else, marked as a machine draft), and the store interface of the
// demo work for the deployment's game-store host.
class FakeDeployment;
class FakeServer;

void serveDemoAi(FakeServer& service, FakeDeployment& deployment);
