// The two feeds of the application state, made on first use over the state's own reads.
#include "core/feeds/following_feed_store.h"
#include "core/feeds/quick_feed_store.h"
#include "core/state/app_state.h"

// Builds each feed store on the first call and returns the same one afterwards. The stores reach
// the state through callbacks that capture `this`, so the uid, identity, clock and history are
// asked for at the moment of use and follow an account switch without a rebuild.
FollowingFeedStore& AppState::followingFeed() {
  if (!following) {
    FollowingFeedSources sources;
    sources.identityReady = [this] { return verified() && uid() > 0; };
    // Goes through get() and not siteRead(), so answers taken from the cache arrive carrying the
    // "_lyrano_cache" mark.
    sources.read = [this](QString path, Json params) { return get(std::move(path), std::move(params)); };
    sources.social = [this](QString path) { return social(std::move(path)); };
    sources.clock = [this] { return now(); };
    following = std::make_unique<FollowingFeedStore>(std::move(sources));
  }
  return *following;
}

QuickFeedStore& AppState::quickFeed() {
  if (!quick) {
    QuickFeedSources sources;
    sources.uid = [this] { return uid(); };
    sources.categories = [this] { return categories(); };
    sources.read = [this](QString path, Json params) { return get(std::move(path), std::move(params)); };
    sources.history = [this] { return history(); };
    sources.rememberCategories = [this](qint64 owner, Json posts) {
      return rememberHistoryCategories(owner, std::move(posts));
    };
    quick = std::make_unique<QuickFeedStore>(std::move(sources));
  }
  return *quick;
}
