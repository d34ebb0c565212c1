/*
 * Presents the quick feed store of the current AppState as a page; loading state and message are
 * read from the store on each call. The store's signals lead to sync(), which refills the model
 * and tells the view. In the other direction start(), scrolling, the model's fetch callback and a
 * plain retry lead to the store's load(). A fresh batch goes through runRefresh(), which calls
 * load(true) and can send the view to the top.
 */
#include "quick_feed_page_state.h"

#include <algorithm>
#include <cmath>

#include "core/diagnostics/zone.h"
#include "core/feeds/quick_feed_store.h"
#include "core/net/api.h"
#include "core/state/app_state.h"
#include "core/state/app_state_values.h"

namespace quick_feed_page {

Layout layoutFor(double width) {
  Layout layout;
  if (width < 650) {
    layout.columns = width < 330 ? 1 : 2;
    layout.cardHeight = 292;
    layout.rowGap = 14;
    layout.columnGap = 12;
    layout.sideInset = 16;
  } else {
    // One column for each full 260 of width: 650 gives 2, 800 gives 3, and 1560 would give 6 but
    // is held at 5.
    layout.columns = std::clamp(int(std::floor(width / 260)), 2, 5);
    layout.cardHeight = 306;
    layout.rowGap = 20;
    layout.columnGap = 18;
    layout.sideInset = 28;
  }
  return layout;
}

}  // namespace quick_feed_page

QuickFeedPageState::QuickFeedPageState(QObject* parent) : QObject(parent) {
  // Both callbacks look up the store when called, so they follow a change of AppState. The answer
  // is no while a load runs or once the store is exhausted.
  model.more = [this] { return store() && !store()->loading() && !store()->exhausted(); };
  model.fetch = [this] { loadMore(); };
}

// A refresh still waiting can find its page pointer set during destruction; this flag keeps it
// from emitting then.
QuickFeedPageState::~QuickFeedPageState() { alive = false; }

void QuickFeedPageState::detachTask(QCoro::Task<> task) { zone::detach(std::move(task)); }

QObject* QuickFeedPageState::appStateObject() const { return state.data(); }

void QuickFeedPageState::setAppStateObject(QObject* value) {
  auto* next = qobject_cast<AppState*>(value);
  if (next == state) return;
  // The connections were made to the store, not to the AppState, so they are cut there.
  if (state) disconnect(&state->quickFeed(), nullptr, this, nullptr);
  state = next;
  if (state) {
    QuickFeedStore* feed = &state->quickFeed();
    connect(feed, &QuickFeedStore::changed, this, &QuickFeedPageState::sync);
    connect(feed, &QuickFeedStore::postsReset, this, [this] { model.apply(Json::array()); });
  }
  // Also runs without a state, which empties the grid.
  sync();
}

QuickFeedStore* QuickFeedPageState::store() const { return state ? &state->quickFeed() : nullptr; }

void QuickFeedPageState::sync() {
  model.apply(store() ? store()->posts() : Json::array());
  Q_EMIT changed();
}

bool QuickFeedPageState::loading() const { return store() && store()->loading(); }
bool QuickFeedPageState::refreshing() const { return store() && store()->refreshing(); }
QString QuickFeedPageState::message() const { return store() ? store()->message() : QString(); }

QVariantList QuickFeedPageState::interests() const {
  QVariantList out;
  if (!store()) return out;
  for (const Json& node : store()->preferredCategories()) {
    out << QVariantMap{{"id", api::number(api::member(node, "id"))},
                       {"name", api::text(api::member(node, "name"))}};
  }
  return out;
}

QString QuickFeedPageState::interestHint() const {
  return interests().isEmpty() ? QStringLiteral("先随便看看，阅读后推荐会更懂你")
                               : QStringLiteral("根据本机阅读足迹推荐，也为你留一点新发现");
}

QString QuickFeedPageState::footer() const {
  QuickFeedStore* feed = store();
  if (!feed) return QStringLiteral("retry");
  // Loading is tested first, so a message left from an earlier failure does not show the retry
  // button while a new load runs.
  if (feed->loading()) return feed->posts().empty() ? QStringLiteral("picking") : QStringLiteral("spinner");
  if (feed->exhausted() || feed->posts().empty() || !feed->message().isEmpty())
    return QStringLiteral("retry");
  return QStringLiteral("more");
}

QString QuickFeedPageState::retryLabel() const {
  return store() && store()->exhausted() ? QStringLiteral("换一批继续发现") : QStringLiteral("重新加载");
}

void QuickFeedPageState::start() {
  // Posts already in the store are kept when the page is opened again.
  if (store() && store()->posts().empty()) loadMore();
}

void QuickFeedPageState::loadMore() {
  if (store()) detachTask(store()->load());
}

void QuickFeedPageState::retry() {
  if (!store()) return;
  // An exhausted store needs a fresh batch; after a plain failure the next load is enough. The
  // view stays where it is in both cases.
  if (store()->exhausted()) {
    detachTask(runRefresh(false));
  } else {
    loadMore();
  }
}

QCoro::Task<> QuickFeedPageState::runRefresh(bool jump) {
  QuickFeedStore* feed = store();
  if (!feed) co_return;
  QPointer<QuickFeedPageState> self(this);
  // The page and the store can each be gone when the wait ends, so both are watched.
  QPointer<QuickFeedStore> watched(feed);
  co_await feed->load(true);
  // If the store reports a message after the load, the reader is not moved.
  if (jump && self && self->alive && watched && watched->message().isEmpty()) Q_EMIT self->jumpToTop();
}

bool QuickFeedPageState::released(double overshoot) {
  // A pull of exactly 72 counts, 71 does not. A pull during a load is refused, so the caller gets
  // false.
  if (overshoot < pullDistance || !store() || store()->loading()) return false;
  detachTask(runRefresh(false));
  return true;
}

void QuickFeedPageState::scrolled(double offset, double maxExtent) {
  // With an extent of 2000, loading begins once the offset passes 1350; overscroll counts as
  // nothing left.
  if (std::max(0.0, maxExtent - offset) < nearEnd) loadMore();
}

QVariantMap QuickFeedPageState::layout(double width) const {
  const quick_feed_page::Layout l = quick_feed_page::layoutFor(width);
  return {{"columns", l.columns},
          {"cardHeight", l.cardHeight},
          {"rowGap", l.rowGap},
          {"columnGap", l.columnGap},
          {"sideInset", l.sideInset}};
}
