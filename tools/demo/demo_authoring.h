#pragma once
// The demo's authoring side: the demo user's own posts in every status (a rejected one with its
// reason, one in the recycle bin), accepting new posts, edits, reviews, edit locks, trash and
// restore, so the client can write and publish against it. The demo user may publish.
#include <memory>

#include "fake_site_account.h"
#include "fake_site_posts.h"

class DemoAccounts;
std::unique_ptr<FakeSitePosts> demoAuthoring(FakeServer& site, DemoAccounts& accounts);
