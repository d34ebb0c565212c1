/*
 * Builds the feed of posts by followed authors out of pages of a post list, and keeps recent
 * results. load is the way in: it joins a running load of the same window or runs build, which
 * gets the followed ids, reads pages, drops other authors' posts and orders the rest. The store
 * may be destroyed or cleared during a co_await, so build, ids and load test a QPointer and the
 * generation they began with before they write to it. Timelines are a separate cache, filled
 * through rememberTimeline.
 */
#include "core/feeds/following_feed_store.h"

#include <QPointer>
#include <QSet>
#include <algorithm>
#include <map>

#include "core/feeds/follow_status.h"
#include "base/iso_time.h"
#include "core/net/api.h"
#include "core/state/app_state_values.h"
#include "base/completion.h"

using api::member;

namespace {

const QString changedText = QStringLiteral("账号或关注列表已变化");

QString windowKey(qint64 author, qint64 page) {
  return QString::number(author) + ':' + QString::number(page);
}

QDateTime year2000() { return QDateTime(QDate(2000, 1, 1), QTime(0, 0)); }

// Pinned as the site marks it: true, 1 or "1" (not "true").
bool pinned(const Json& post) {
  const Json value = member(post, "is_sticky");
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value == Json(1);
  if (value.is_string()) return value.get<std::string>() == "1";
  return false;
}

QSet<qint64> idSet(const Json& answer) {
  QSet<qint64> ids;
  const Json list = member(answer, "ids");
  if (list.is_array()) {
    for (const Json& id : list) ids.insert(api::number(id));
  }
  return ids;
}

qint64 pageCount(const Json& answer) {
  return api::number(
      member(member(member(answer, "meta"), "pagination"), "total_pages"));
}

}  // namespace

namespace following_feed {

qint64 postId(const Json& post) { return api::number(member(post, "id")); }

qint64 postAuthor(const Json& post) {
  const qint64 own = api::number(member(post, "user_id"));
  if (own >= 1) return own;
  const Json user = member(post, "user");
  return user.is_object() ? api::number(member(user, "id")) : 0;
}

std::optional<QDateTime> publication(const Json& post) {
  const Json value = member(post, "created_at");
  if (!value.is_string()) return std::nullopt;
  return iso_time::parse(QString::fromStdString(value.get<std::string>()), iso_time::Unzoned::Local);
}

void sortFollowingPosts(Json& posts) {
  if (!posts.is_array()) return;
  QHash<qint64, qsizetype> recorded;
  // Insert replaces, so an id that occurs twice keeps its last position, and all ids below 1 share
  // the key 0.
  for (size_t i = 0; i < posts.size(); ++i)
    recorded.insert(std::max<qint64>(postId(posts[i]), 0), qsizetype(i));
  struct Keyed {
    std::optional<QDateTime> time;
    qint64 id;
    qsizetype index;
    Json post;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(posts.size());
  for (Json& post : posts) {
    const qint64 id = std::max<qint64>(postId(post), 0);
    // The post is moved last: a braced list is evaluated from left to right, so publication()
    // still reads it whole.
    keyed.push_back({publication(post), id, recorded.value(id), std::move(post)});
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    // Undated posts follow all dated ones. With ids 3 and 9 both at noon and an undated 5, the
    // order is 9, 3, 5.
    if (a.time && b.time) {
      if (*a.time != *b.time) return *a.time > *b.time;
      return a.id > b.id;
    }
    if (a.time || b.time) return bool(a.time);
    return a.index < b.index;
  });
  Json sorted = Json::array();
  for (Keyed& item : keyed) sorted.push_back(std::move(item.post));
  posts = std::move(sorted);
}

// While more pages remain, a pinned post older than the oldest time scanned is set aside. With a
// floor of 10 May, a pinned post of 2 March shown now would have posts from later pages pushed in
// above it. Posts that are not pinned are never held.
Json chronologicalFollowingWindow(const Json& window, const Json& posts) {
  const Json floorText = member(window, "scan_floor");
  std::optional<QDateTime> floor;
  if (floorText.is_string()) floor = iso_time::parse(QString::fromStdString(floorText.get<std::string>()));
  const bool gate =
      api::number(member(window, "chronology")) == 1 && member(window, "has_more") == Json(true);
  Json shown = Json::array();
  Json deferred = Json::array();
  for (const Json& post : posts) {
    bool held = false;
    if (gate && pinned(post)) {
      const auto time = publication(post);
      // Without a floor or a readable time nothing shows that the scan has reached the post, so it
      // is held.
      held = !floor || !time || *time < *floor;
    }
    (held ? deferred : shown).push_back(post);
  }
  sortFollowingPosts(shown);
  Json out = api::object(window);
  out["posts"] = std::move(shown);
  out["deferred_posts"] = std::move(deferred);
  return out;
}

// Deferred posts of both windows are judged again by the next window's floor and has_more, so a
// held post appears once the scan has passed its time or no pages remain. The next window's ids
// also drop authors no longer followed.
Json appendFollowingWindow(const Json& current, const Json& next) {
  const QSet<qint64> ids = idSet(next);
  const qint64 selected = api::number(member(next, "selected"));
  Json kept = Json::array();
  QSet<qint64> keptIds;
  // The first copy of an id is kept, so the current window's posts win over the next one's.
  const Json lists[] = {member(current, "posts"), member(current, "deferred_posts"), member(next, "posts"),
                        member(next, "deferred_posts")};
  for (const Json& list : lists) {
    for (const Json& post : api::rows(list)) {
      const qint64 id = postId(post);
      const qint64 author = postAuthor(post);
      if (id <= 0 || !ids.contains(author) || (selected != 0 && author != selected) || keptIds.contains(id))
        continue;
      keptIds.insert(id);
      kept.push_back(post);
    }
  }
  return chronologicalFollowingWindow(next, kept);
}

}  // namespace following_feed

FollowingFeedStore::FollowingFeedStore(FollowingFeedSources sources, QObject* parent)
    : QObject(parent), sources(std::move(sources)), followIdsAt(year2000()) {}

FollowingFeedStore::~FollowingFeedStore() = default;

QDateTime FollowingFeedStore::now() const {
  return sources.clock ? sources.clock() : QDateTime::currentDateTime();
}

// Reads members, so a coroutine must test its QPointer before calling this. identityReady has to
// be set, whereas an unset clock falls back to the system time.
void FollowingFeedStore::check(int generation) const {
  if (generation != clearGeneration || !sources.identityReady()) throw ApiFailure(409, changedText);
}

// Parameters are taken by value so that they live in the coroutine's frame until the read ends.
// The answer is written before finish(), because waiters read it once they resume.
QCoro::Task<> FollowingFeedStore::settle(QCoro::Task<Json> work, Shared shared) {
  try {
    *shared.answer = co_await work;
    shared.done->finish();
  } catch (...) {
    shared.done->finish(std::current_exception());
  }
}

QCoro::Task<Json> FollowingFeedStore::ids(int generation) {
  if (followIds && followIdsAt.secsTo(now()) < following_feed::freshSeconds) {
    Json known = *followIds;
    co_return known;
  }
  if (!followIdsRequest) {
    followIdsRequest = Shared{std::make_shared<Completion>(), std::make_shared<Json>()};
    const Shared started = *followIdsRequest;
    // Runs to its end by itself; every load waits on the shared completion.
    auto running = settle(sources.social(following::idsPath()), started);
  }
  // A copy, since clear() or another waiter may reset the member during the wait.
  const Shared request = *followIdsRequest;
  QPointer<FollowingFeedStore> self(this);
  std::exception_ptr failure;
  try {
    co_await wait(request.done);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) throw ApiFailure(409, changedText);
  // Dropped on failure too, so that the next call asks again. The comparison keeps a waiter of an
  // old request from dropping a newer one.
  if (self->followIdsRequest && self->followIdsRequest->done == request.done) self->followIdsRequest.reset();
  if (failure) std::rethrow_exception(failure);
  self->check(generation);
  self->followIds = *request.answer;
  self->followIdsAt = self->now();
  Json answer = *request.answer;
  co_return answer;
}

QCoro::Task<Json> FollowingFeedStore::fetch(qint64 page, qint64 selected) {
  Json params = Json::object();
  params["page"] = page;
  params["per_page"] = 24;
  params["simple"] = 1;
  params["include"] = "user,categories:simple";
  params["with[0]"] = "user";
  params["with[1]"] = "categories";
  params["order_by"] = "created_at";
  // Newest first is what build() relies on when it takes the oldest unpinned time as the depth the
  // scan has reached.
  params["order"] = "desc";
  params["sticky"] = "0";
  if (selected > 0) params["user_id"] = selected;
  return sources.read(QStringLiteral("post/list"), std::move(params));
}

// The front is evicted first. Moving to the end makes an entry the newest: storing A in A, B gives
// B, A. Without the move a known key keeps its place.
void FollowingFeedStore::store(const QString& key, CachedFeed entry, bool moveToEnd) {
  auto found =
      std::find_if(windows.begin(), windows.end(), [&](const auto& item) { return item.first == key; });
  if (found != windows.end() && !moveToEnd) {
    found->second = std::move(entry);
  } else {
    if (found != windows.end()) windows.erase(found);
    windows.emplace_back(key, std::move(entry));
  }
  while (windows.size() > size_t(following_feed::windowCap)) windows.erase(windows.begin());
}

QCoro::Task<Json> FollowingFeedStore::build(qint64 author, qint64 page, int generation, Partial onPartial) {
  QPointer<FollowingFeedStore> self(this);
  const Json idsAnswer = co_await ids(generation);
  if (!self) throw ApiFailure(409, changedText);
  self->check(generation);
  const QSet<qint64> followed = idSet(idsAnswer);
  if (followed.isEmpty()) {
    Json empty = api::object(idsAnswer);
    empty["posts"] = Json::array();
    empty["next_page"] = page;
    empty["has_more"] = false;
    empty["selected"] = 0;
    co_return empty;
  }
  // An author who is not followed gives the feed of all followed authors, though the window stays
  // under the requested author's key.
  const qint64 selected = followed.contains(author) ? author : 0;

  std::map<qint64, Json> answers;
  {
    Json first = co_await self->fetch(page, selected);
    if (!self) throw ApiFailure(409, changedText);
    self->check(generation);
    answers[page] = std::move(first);
  }
  const qint64 count = pageCount(answers[page]);

  auto snapshot = [&](qint64 last) {
    std::optional<QDateTime> floor;
    Json kept = Json::array();
    QSet<qint64> keptIds;
    for (qint64 p = page; p <= last; ++p) {
      auto answer = answers.find(p);
      if (answer == answers.end()) continue;
      const Json data = member(answer->second, "data");
      if (!data.is_array()) continue;
      for (const Json& row : data) {
        if (!row.is_object()) continue;
        // The floor is taken before the author filter, because the scan has covered those rows
        // too. Pinned rows are left out: an old one would pull the floor past times not yet read.
        if (!pinned(row)) {
          if (auto time = following_feed::publication(row); time && (!floor || *time < *floor)) floor = time;
        }
        const qint64 owner = following_feed::postAuthor(row);
        if (!followed.contains(owner) || (selected > 0 && owner != selected)) continue;
        const qint64 id = following_feed::postId(row);
        if (id <= 0 || keptIds.contains(id)) continue;
        keptIds.insert(id);
        kept.push_back(row);
      }
    }
    Json window = api::object(idsAnswer);
    window["chronology"] = 1;
    window["scan_floor"] = floor ? Json(iso_time::utcText(*floor).toStdString()) : Json(nullptr);
    window["next_page"] = last + 1;
    // With 5 pages, snapshot(3) gives next_page 4 and has_more true, and snapshot(5) gives
    // has_more false.
    window["has_more"] = last < count;
    window["selected"] = selected;
    return following_feed::chronologicalFollowingWindow(window, kept);
  };

  Json window = snapshot(page);
  // Replaces even a complete entry with an incomplete one, which fresh() does not accept until
  // load() stores the full window.
  self->store(windowKey(author, page), CachedFeed{window, self->now(), false}, false);
  if (onPartial) onPartial(window);
  // The callback may have destroyed the store.
  if (!self) throw ApiFailure(409, changedText);

  // Page 1 of 5 also reads pages 2 and 3, page 4 only page 5, and the last page none.
  const qint64 extra = selected == 0 ? std::clamp<qint64>(count - page, 0, 2) : 0;
  if (extra > 0) {
    std::vector<std::pair<qint64, QCoro::Task<Json>>> reads;
    for (qint64 p = page + 1; p <= page + extra; ++p) reads.emplace_back(p, self->fetch(p, selected));
    std::exception_ptr failure;
    // Every read is awaited even after one has failed, so none is left pending when the first
    // failure is rethrown.
    for (auto& [p, pending] : reads) {
      try {
        Json answer = co_await pending;
        if (!self) throw ApiFailure(409, changedText);
        self->check(generation);
        answers[p] = std::move(answer);
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
    if (failure) std::rethrow_exception(failure);
    window = snapshot(page + extra);
  }
  co_return window;
}

QCoro::Task<Json> FollowingFeedStore::load(qint64 author, qint64 page, Partial onPartial) {
  const QString key = windowKey(author, page);
  // A caller who joins never gets its onPartial called. After the wait it reads only the shared
  // answer, not the store.
  if (auto running = inFlight.find(key); running != inFlight.end()) {
    const Shared shared = running.value();
    co_await wait(shared.done);
    Json answer = *shared.answer;
    co_return answer;
  }
  const Shared mine{std::make_shared<Completion>(), std::make_shared<Json>()};
  inFlight.insert(key, mine);
  const int generation = clearGeneration;
  QPointer<FollowingFeedStore> self(this);
  std::exception_ptr failure;
  try {
    Json window = co_await build(author, page, generation, std::move(onPartial));
    if (!self) throw ApiFailure(409, changedText);
    self->check(generation);
    self->store(key, CachedFeed{window, self->now(), true}, true);
    *mine.answer = std::move(window);
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    // After a clear() the key may belong to a newer load, which must stay registered.
    if (auto entry = self->inFlight.find(key); entry != self->inFlight.end() && entry->done == mine.done)
      self->inFlight.erase(entry);
  }
  // Finished on failure as well, or joined callers would wait forever; the key is already free for
  // a new load.
  mine.done->finish(failure);
  if (failure) std::rethrow_exception(failure);
  Json answer = *mine.answer;
  co_return answer;
}

bool FollowingFeedStore::fresh(qint64 author) const {
  const QString key = windowKey(author, 1);
  for (const auto& [name, entry] : windows) {
    if (name == key) return entry.complete && entry.savedAt.secsTo(now()) < following_feed::freshSeconds;
  }
  return false;
}

// Gives the window whatever its age and even when incomplete; fresh() tells the difference.
std::optional<Json> FollowingFeedStore::cached(qint64 author) const {
  const QString key = windowKey(author, 1);
  for (const auto& [name, entry] : windows) {
    if (name == key) return entry.window;
  }
  return std::nullopt;
}

std::optional<Json> FollowingFeedStore::timeline(qint64 author) const {
  for (const auto& [id, entry] : timelines) {
    if (id == author) return entry.window;
  }
  return std::nullopt;
}

double FollowingFeedStore::timelineOffset(qint64 author) const {
  for (const auto& [id, entry] : timelines) {
    if (id == author) return entry.offset;
  }
  return 0;
}

bool FollowingFeedStore::timelineFresh(qint64 author) const {
  for (const auto& [id, entry] : timelines) {
    if (id == author) return entry.savedAt.secsTo(now()) < following_feed::freshSeconds;
  }
  return false;
}

void FollowingFeedStore::rememberTimeline(qint64 author, Json window, double offset) {
  if (!sources.identityReady()) return;
  // The old entry goes before the size test, so a window with too many posts leaves none behind
  // rather than an outdated one.
  timelines.erase(std::remove_if(timelines.begin(), timelines.end(),
                                 [&](const auto& item) { return item.first == author; }),
                  timelines.end());
  if (api::rows(member(window, "posts")).size() > size_t(following_feed::timelinePostCap)) return;
  timelines.emplace_back(author, Timeline{std::move(window), offset, now()});
  while (timelines.size() > size_t(following_feed::timelineCap)) timelines.erase(timelines.begin());
}

void FollowingFeedStore::clear() {
  // Loads under way keep their old number and fail at their next check() instead of filling the
  // emptied caches.
  ++clearGeneration;
  windows.clear();
  inFlight.clear();
  timelines.clear();
  followIds.reset();
  followIdsRequest.reset();
  followIdsAt = year2000();
  // Emitted last, so that listeners find the store already empty.
  Q_EMIT changed();
}
