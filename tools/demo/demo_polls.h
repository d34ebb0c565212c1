#pragma once
// The demo's polls and lotteries: the demo user may edit polls and, as one of the site's
// editors, insert lotteries; a handful of each to page through, search and insert.
#include <memory>

#include "fake_site_account.h"
#include "fake_site_polls.h"

class DemoAccounts;
std::unique_ptr<FakeSitePolls> demoPolls(FakeServer& site, DemoAccounts& accounts);
