#pragma once
// The demo's notices and check-in: the service's notice reads and chat rooms, the cloud check-in
// and its receipts, the site's check-in, and new replies, likes and chat mentions arriving every
// half minute or so, so that notices show up while the demo runs.
#include <memory>

class FakeServer;
class FakeSiteAccount;

struct DemoNotices;
std::shared_ptr<DemoNotices> demoNotices(FakeServer& site, FakeServer& service, FakeSiteAccount& account);
