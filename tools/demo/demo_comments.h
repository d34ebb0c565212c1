#pragma once
// The demo's comments: threads with pinned comments, stickers, pictures and replies under every
// post a user opens, likes, replies and posting as the demo user, and picture uploads.
#include <memory>

#include "fake_site_comments.h"

std::unique_ptr<FakeSiteComments> demoComments(FakeServer& site);
