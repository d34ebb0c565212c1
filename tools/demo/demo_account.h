#pragma once
// The demo's account: the signed-in user's record, uploads, security changes and the account
// lists, with content shaped like the site's.
#include <memory>

#include "fake_site_account.h"

std::unique_ptr<FakeSiteAccount> demoAccount(FakeServer& site, FakeServer& service);
