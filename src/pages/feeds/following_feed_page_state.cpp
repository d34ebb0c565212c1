/*
 * Shows a window of followed posts and decides when to take it from the store, reload it or extend
 * it. reset() shows what the store holds and queues a reload if that is stale; runReload() and
 * runLoadMore() wait for the store and pass the outcome to show(), which fills the model and asks
 * for a fill check. A reset or reload raises the request number, and active() rejects results
 * whose number or account scope is out of date. The scroll offset goes with the window: scrolled()
 * records it, remember() stores it, and fillCheck() hands it back once.
 */
#include "following_feed_page_state.h"

#include <QTimer>
#include <algorithm>

#include "core/diagnostics/zone.h"
#include "core/feeds/follow_status.h"
#include "core/feeds/following_feed_store.h"
#include "core/net/api.h"
#include "core/state/app_state.h"
#include "core/state/app_state_values.h"

using api::member;

FollowingFeedPageState::FollowingFeedPageState(QObject* parent) : QObject(parent) {}

FollowingFeedPageState::~FollowingFeedPageState() {
  remember();
  // Pointers to this page stay set until QObject's own destructor runs, so these two lines make
  // active() false for loads still under way.
  ++request;
  alive = false;
}

void FollowingFeedPageState::zone(QCoro::Task<> task) { zone::detach(std::move(task)); }

QObject* FollowingFeedPageState::appStateObject() const { return state.data(); }

void FollowingFeedPageState::setAppStateObject(QObject* value) {
  auto* next = qobject_cast<AppState*>(value);
  if (next == state) return;
  if (state) disconnect(state, nullptr, this, nullptr);
  state = next;
  if (state) connect(state, &AppState::changed, this, &FollowingFeedPageState::scopeChanged);
  started = true;
  // Set before reset() queues a load, since active() would reject the result if the stored scope
  // were still the old one.
  scope = scopeOf();
  reset();
}

void FollowingFeedPageState::setAuthor(qint64 id) {
  if (id == route) return;
  // The window must be stored before route changes, or it would be filed under the new author.
  // Before an AppState was set there is nothing to store or load, so only the route is kept.
  if (started) remember();
  route = id;
  if (started) reset();
  Q_EMIT changed();
}

FollowingFeedStore* FollowingFeedPageState::store() const {
  return state ? &state->followingFeed() : nullptr;
}

QString FollowingFeedPageState::scopeOf() const {
  if (!state) return {};
  // The four parts give a text such as 7:2:5:true, and a change in one of them makes a new scope.
  return QString::number(state->uid()) + ':' + QString::number(state->generation()) + ':' +
         QString::number(state->socialGeneration()) + ':' +
         (state->verified() ? QStringLiteral("true") : QStringLiteral("false"));
}

void FollowingFeedPageState::scopeChanged() {
  const QString now = scopeOf();
  // A change signal that leaves the scope alone must not reset the list and lose the reading
  // position.
  if (now == scope) return;
  scope = now;
  reset();
}

bool FollowingFeedPageState::active(int number) const {
  // The scope is worked out anew here, so an account change counts even before scopeChanged() has
  // run.
  return alive && number == request && state && state->verified() && scopeOf() == scope;
}

void FollowingFeedPageState::show(Json window) {
  shown = std::move(window);
  model.apply(member(*shown, "posts"));
  queueFill();
}

void FollowingFeedPageState::reset() {
  // Loads under way become stale with the new number and will no longer clear their flags, so the
  // flags are cleared here.
  ++request;
  isLoading = isLoadingMore = false;
  error = moreError = nullptr;
  budget = 2;
  FollowingFeedStore* feed = store();
  std::optional<Json> window = feed ? feed->timeline(route) : std::nullopt;
  // A remembered timeline can hold several appended windows, so the store's cached window is only
  // the second choice.
  if (!window && feed) window = feed->cached(route);
  if (window) {
    show(*window);
  } else {
    shown.reset();
    model.apply(Json::array());
  }
  lastOffset = feed ? feed->timelineOffset(route) : 0;
  // The offset can be applied only once the rows are laid out, so it waits for fillCheck().
  pendingOffset = lastOffset;
  Q_EMIT changed();
  if (!state || !state->verified()) return;
  // A remembered timeline is judged by its own age. The age of the cached window counts only when
  // no timeline is remembered, so a stale timeline is reloaded even if fresh() says yes.
  if (feed->timelineFresh(route) || (!feed->timeline(route) && feed->fresh(route))) return;
  QPointer<FollowingFeedPageState> self(this);
  // Starts from the event loop, after the caller is done; setAuthor(), for one, still has its own
  // signal to emit.
  QTimer::singleShot(0, this, [self] {
    if (self) self->reload(false);
  });
}

QCoro::Task<> FollowingFeedPageState::runReload(bool force) {
  if (!alive || !state || !state->verified()) co_return;
  QPointer<FollowingFeedPageState> self(this);
  // The new number makes an earlier reload or load-more stale. That load-more can no longer clear
  // its flag, which is why isLoadingMore is cleared below.
  const int number = ++request;
  if (force) {
    store()->clear();
    state->refreshBrowsing();
  }
  isLoading = true;
  isLoadingMore = false;
  error = moreError = nullptr;
  budget = 2;
  Q_EMIT changed();
  try {
    // Named first: GCC 12 loses temporaries of a co_await expression.
    FollowingFeedStore::Partial early = [self, number](const Json& partial) {
      // A partial answer only fills an empty page; it never replaces a window that is already
      // shown.
      if (self && self->active(number) && !self->shown) {
        self->show(partial);
        Q_EMIT self->changed();
      }
    };
    auto loading = store()->load(route, 1, std::move(early));
    const Json result = co_await std::move(loading);
    if (self && self->active(number)) {
      self->cacheAuthors(result);
      // A forced reload ends at the top. Otherwise a jump still waiting is kept, and without one
      // the current offset is set, so that the new window leaves the reader in place.
      if (force) {
        self->pendingOffset = 0;
      } else if (!self->pendingOffset) {
        self->pendingOffset = self->lastOffset;
      }
      self->show(result);
      self->remember();
    }
  } catch (...) {
    if (self && self->active(number)) self->error = std::current_exception();
  }
  // A stale load must not switch off the loading flag of the one that replaced it.
  if (self && self->active(number)) {
    self->isLoading = false;
    Q_EMIT self->changed();
  }
}

QCoro::Task<> FollowingFeedPageState::runLoadMore() {
  if (!shown || isLoading || isLoadingMore || member(*shown, "has_more") != Json(true) || !state ||
      !state->verified())
    co_return;
  // The current number is kept, not raised: a reset or reload that begins meanwhile then makes
  // this result stale, and it is not appended to a different window.
  const int number = request;
  const qint64 next = api::number(member(*shown, "next_page"));
  if (next <= 0) co_return;
  QPointer<FollowingFeedPageState> self(this);
  isLoadingMore = true;
  moreError = nullptr;
  Q_EMIT changed();
  try {
    auto loading = store()->load(route, next);
    const Json result = co_await std::move(loading);
    if (self && self->active(number)) {
      self->cacheAuthors(result);
      self->show(following_feed::appendFollowingWindow(*self->shown, result));
      self->remember();
    }
  } catch (...) {
    if (self && self->active(number)) self->moreError = std::current_exception();
  }
  if (self && self->active(number)) {
    self->isLoadingMore = false;
    Q_EMIT self->changed();
  }
}

void FollowingFeedPageState::scrolled(double offset, double maxExtent) {
  lastOffset = offset;
  // With an extent of 2000, offset 1581 leaves 419 and loads, while 1580 leaves 420 and does not.
  // A list standing at 0 is left to fillCheck().
  if (offset > 0 && maxExtent - offset < nearEnd && !moreError) loadMore();
}

void FollowingFeedPageState::pushedTowardsEnd(double offset, double maxExtent) {
  // Overscroll past the end counts as nothing left. A push near the end also renews the budget, so
  // the screen may fill itself again afterwards.
  if (moreError || std::max(0.0, maxExtent - offset) >= nearEnd) return;
  budget = 2;
  loadMore();
}

void FollowingFeedPageState::queueFill() {
  // Several windows shown before the next check share one request for it.
  if (fillWanted) return;
  fillWanted = true;
  Q_EMIT fillQueued();
}

double FollowingFeedPageState::fillCheck(double maxExtent) {
  fillWanted = false;
  if (!alive) return -1;
  double jump = -1;
  if (pendingOffset) {
    // A remembered 900 on a timeline that now ends at 600 becomes 600. Since -1 stands for no
    // jump, 0 remains a real target, the top.
    jump = std::clamp(*pendingOffset, 0.0, std::max(0.0, maxExtent));
    pendingOffset.reset();
  }
  if (budget > 0 && !isLoading && !isLoadingMore && !moreError && shown &&
      !api::rows(member(*shown, "posts")).empty() && maxExtent < shortScreen) {
    // Spent before the load, so windows with few or no new posts cannot keep the page loading
    // without end.
    --budget;
    loadMore();
  }
  return jump;
}

void FollowingFeedPageState::remember() {
  // After an account change the window still belongs to the old scope and must not be stored for
  // the new one.
  if (!shown || !state || !state->verified() || scopeOf() != scope) return;
  store()->rememberTimeline(route, *shown, lastOffset);
}

void FollowingFeedPageState::cacheAuthors(const Json& window) {
  if (!state) return;
  for (const Json& post : api::rows(member(window, "posts"))) {
    const Json user = member(post, "user");
    const qint64 id = user.is_object() ? api::number(member(user, "id")) : 0;
    if (id > 0) state->siteProfiles().insert(id, user);
  }
}

QString FollowingFeedPageState::phase() const {
  if (!state || !state->verified()) return QStringLiteral("gate");
  // An error takes over the page only when there is no window; a failed reload leaves the timeline
  // in place.
  if (!shown) return error ? QStringLiteral("error") : QStringLiteral("spinner");
  return QStringLiteral("timeline");
}

QVariantList FollowingFeedPageState::authors() const {
  QVariantList out;
  if (!shown) return out;
  for (const Json& row : api::rows(member(*shown, "authors"))) {
    const qint64 id = std::max<qint64>(api::number(member(row, "id")), 0);
    Json source = row;
    // A profile in the cache is preferred to the author's row from the window, which may carry
    // less or older data.
    if (state && id > 0 && state->siteProfiles().contains(id)) source = *state->siteProfiles().value(id);
    out << QVariantMap{{"id", id},
                       {"user", state_values::toVariant(source)},
                       {"nickname", api::text(member(source, "nickname"))},
                       {"selected", id == route}};
  }
  return out;
}

bool FollowingFeedPageState::allSelected() const {
  return !shown || following::n(member(*shown, "selected")) == 0;
}

QString FollowingFeedPageState::emptyKind() const {
  if (!shown || !api::rows(member(*shown, "posts")).empty()) return {};
  const Json ids = member(*shown, "ids");
  return ids.is_array() && !ids.empty() ? QStringLiteral("quiet") : QStringLiteral("first");
}

QString FollowingFeedPageState::footerText() const {
  // The first match wins. A failed load-more comes before the has_more text, because has_more is
  // still true after the failure.
  if (isLoadingMore) return QStringLiteral("正在加载更多动态…");
  if (moreError) return QStringLiteral("加载失败，点击重试");
  if (isLoading) return QStringLiteral("正在同步最新动态…");
  if (shown && member(*shown, "has_more") == Json(true)) return QStringLiteral("上拉加载更多");
  if (shown && !api::rows(member(*shown, "posts")).empty()) return QStringLiteral("已经到底啦");
  return QStringLiteral("关注作者后，新投稿会出现在这里");
}
