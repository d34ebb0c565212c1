// Site reads through the browse cache, site writes, the category tree and the reading history.
#include <QPointer>

#include "base/failure.h"
#include "base/iso_time.h"
#include "base/json.h"
#include "core/diagnostics/zone.h"
#include "core/net/site_api.h"
#include "core/notices/in_app_notices.h"
#include "core/state/account_guard.h"
#include "core/state/app_state.h"
#include "core/state/app_state_values.h"
#include "core/state/browse_cache.h"

using api::member;

namespace {
// Leads a read from get() through siteRead(), which joins equal requests running at the same time,
// to read(), which chooses between a fresh cached answer, the site and, when the site is
// unreachable, the last cached answer. A failure that means the session expired signs the user out
// before it reaches the caller, for reads and posts alike. A successful post calls
// refreshBrowsing(), so reads shortly after it skip the fresh cache. The category tree and the
// reading history are kept by the methods at the end, tied to the current account.
thread_local bool revalidateFlag = false;

// An exception_ptr can be examined only by rethrowing it. Failures of other types, and codes that
// do not mean an expired session, give nullopt.
std::optional<int> expiryCode(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ApiFailure& error) {
    if (failure_kind::sessionExpired(error.code())) return error.code();
  } catch (...) {
  }
  return std::nullopt;
}

// Only a null value means no parameters; an empty object is still passed on as one.
std::optional<Json> siteParams(const Json& params) {
  if (params.is_null()) return std::nullopt;
  return params;
}
}  // namespace

void AppState::setBrowsingRevalidate(bool on) { revalidateFlag = on; }
bool AppState::browsingRevalidate() { return revalidateFlag; }

void AppState::refreshBrowsing() {
  const QDateTime until = now().addSecs(3);
  // The end of the window only moves later: calls at 10:00:00 and 10:00:02 leave it at 10:00:05.
  if (until > revalidateUntil) revalidateUntil = until;
}

QCoro::Task<Json> AppState::get(QString path, Json params) {
  SiteRead result = co_await siteRead(std::move(path), std::move(params));
  Json answer = std::move(result.answer);
  if (result.cached) {
    answer["_lyrano_cache"] = true;
    if (result.offline) answer["_lyrano_offline"] = true;
  }
  co_return answer;
}

QCoro::Task<SiteRead> AppState::siteRead(QString path, Json params) {
  // Reads that may not be cached are not shared either: each caller gets its own request.
  if (!browse_cache::cacheableRead(path, params)) co_return co_await read(path, params);
  const bool revalidating = browsingRevalidate() || now() < revalidateUntil;
  // The generation keeps a caller from joining a read begun before an account switch. The last
  // part keeps a forced read from joining one that may be answered from the cache: in generation 2
  // the two keys are "2:...:true" and "2:...:false".
  const QString key = QString::number(accountGeneration) + QLatin1Char(':') +
                      browse_cache::browsingKey(uid(), path, params) + QLatin1Char(':') +
                      (revalidating ? QStringLiteral("true") : QStringLiteral("false"));
  // Equal reads at the same time share one request.
  if (auto pending = inFlight.find(key); pending != inFlight.end()) {
    // Copied out of the hash, since the entry is erased before the waiters go on; the shared
    // pointers keep the answer alive.
    const PendingRead shared = pending.value();
    co_await wait(shared.done);
    // A named copy: GCC 12 loses the value of "co_return *pointer".
    SiteRead answer = *shared.answer;
    co_return answer;
  }
  const PendingRead mine{std::make_shared<Completion>(), std::make_shared<SiteRead>()};
  inFlight.insert(key, mine);
  QPointer<AppState> self(this);
  std::exception_ptr failure;
  try {
    *mine.answer = co_await read(path, params);
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    // Comparing the Completion makes sure that only this read's own entry is erased. It goes
    // before finish(), so a waiter that reads again at once starts a new request instead of
    // joining the finished one.
    if (auto entry = self->inFlight.find(key); entry != self->inFlight.end() && entry->done == mine.done) {
      self->inFlight.erase(entry);
    }
  }
  mine.done->finish(failure);
  if (failure) std::rethrow_exception(failure);
  SiteRead answer = *mine.answer;
  co_return answer;
}

// The session has ended on the site: sign out (a failing step is recorded), then the caller reports
// the expiry.
QCoro::Task<> AppState::signOutExpiredSession() {
  try {
    co_await logout();
  } catch (...) {
    zone::record(std::current_exception(), QStringLiteral("logout"));
  }
}

QCoro::Task<SiteRead> AppState::read(QString path, Json params) {
  QPointer<AppState> self(this);
  const AccountGuard guard(this);
  const qint64 owner = guard.uid();
  BrowseCache* cache = browseCache;
  // Taken before the request and handed over with the answer, so that the cache can tell a write
  // that began under an earlier generation.
  const int cacheGeneration = cache->generation();
  // Without a signed-in user nothing is taken from the cache or put into it.
  const bool cacheable = owner >= 1 && browse_cache::cacheableRead(path, params);
  const QString key = browse_cache::browsingKey(owner, path, params);
  const bool revalidating = browsingRevalidate() || now() < revalidateUntil;

  if (cacheable && !revalidating) {
    // The category list counts as fresh for a day, other reads for five minutes. Revalidation
    // skips only this shortcut: the answer is still stored, and the offline fallback below still
    // applies.
    const qint64 maxAge = path == QLatin1String("category/list") ? 86400 : 300;
    if (auto fresh = cache->json(key, maxAge); fresh && guard.holds())
      co_return SiteRead{*fresh, true, false};
  }

  // Carried out of the handler because co_await is not allowed inside a catch block, and signing
  // out has to wait.
  std::exception_ptr failure;
  Json answer;
  try {
    answer = co_await siteApi->request(path, true, std::nullopt, siteParams(params));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    // Checked before the answer is stored or returned, because the account may have changed during
    // the request.
    guard.require();
    if (cacheable) zone::detach(cache->putJson(key, answer, cacheGeneration));
    co_return SiteRead{std::move(answer), false, false};
  }
  if (self && expiryCode(failure)) {
    co_await self->signOutExpiredSession();
    std::rethrow_exception(failure);
  }
  if (cacheable && failure_kind::unreachable(failure) && guard.holds()) {
    // No age is given here, unlike above: when the site cannot be reached, an old answer is better
    // than none. Both flags are set, so get() adds both marks.
    if (auto last = cache->json(key); last && guard.holds()) co_return SiteRead{*last, true, true};
  }
  std::rethrow_exception(failure);
}

QCoro::Task<Json> AppState::post(QString path, Json body) {
  QPointer<AppState> self(this);
  const AccountGuard guard(this);
  std::exception_ptr failure;
  Json answer;
  try {
    answer = co_await siteApi->request(path, true, body);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (self && expiryCode(failure)) co_await self->signOutExpiredSession();
    std::rethrow_exception(failure);
  }
  // The site has accepted the write, so the caller gets the answer even when the state is gone.
  if (!self) co_return answer;
  // The local notices are confirmed only after the site took the request, and only for the account
  // that sent it.
  if (path == QLatin1String("user/makeNotificationAsRead") && guard.holds()) {
    QStringList ids;
    const Json list = member(body, "ids");
    if (list.is_array()) {
      for (const Json& id : list) ids.append(api::text(id));
    }
    // Only the JSON value true counts as "all"; 1 or "true" does not.
    notices().confirmSiteRead(api::text(member(body, "action")), member(body, "all") == Json(true), ids);
  }
  refreshBrowsing();
  co_return answer;
}

QCoro::Task<> AppState::loadCategories() {
  QPointer<AppState> self(this);
  const AccountGuard guard(this);
  try {
    Json params = Json::object();
    params["all"] = "1";
    params["type"] = "post";
    const Json answer = co_await get(QStringLiteral("category/list"), std::move(params));
    // A tree that arrives after an account switch is dropped, so it cannot replace the tree of the
    // new account.
    if (guard.holds()) {
      self->categoryTree = api::rows(member(answer, "data"));
      self->notify();
    }
  } catch (...) {
    // The tree stays as it was; pages that find it empty ask again.
  }
}

Json AppState::history() const { return api::rows(accountSection("history")); }

// Puts the post at the front with a fresh reading time and skips its older row, so a post read
// again moves up instead of appearing twice.
QCoro::Task<> AppState::addHistory(Json post) {
  const Json id = member(post, "id");
  Json rows = Json::array();
  Json entry = Json::object();
  for (const char* name : {"id", "title", "thumb", "user", "created_at", "view_count", "categories"}) {
    entry[name] = member(post, name);
  }
  entry["read_at"] = iso_time::localText(now()).toStdString();
  rows.push_back(std::move(entry));
  for (const Json& row : history()) {
    // Compared as they are: a number and a text never match.
    if (member(row, "id") == id) continue;
    // The new row counts towards the cap: with 150 other posts stored, 149 stay and the oldest
    // goes. If the post was itself among the 150, nothing is lost.
    if (rows.size() >= size_t(historyCap)) break;
    rows.push_back(row);
  }
  setAccountSection("history", uid(), std::move(rows));
  co_await persist();
}

// Fills in categories only for history rows that have none. The owner must still be the current
// user, because the history read below is the current account's.
QCoro::Task<> AppState::rememberHistoryCategories(qint64 owner, Json posts) {
  if (owner <= 0 || owner != uid() || !posts.is_array() || posts.empty()) co_return;
  QHash<qint64, Json> index;
  for (const Json& post : posts) {
    const Json categories = member(post, "categories");
    Json maps = Json::array();
    if (categories.is_array()) {
      for (const Json& item : categories) {
        // Only category objects are kept, so a list of bare ids counts as no categories. If two
        // posts share an id, the later one wins in the index.
        if (item.is_object()) maps.push_back(item);
      }
    }
    index.insert(api::number(member(post, "id")), std::move(maps));
  }
  Json rows = Json::array();
  for (const Json& row : history()) {
    bool hasOwn = false;
    const Json own = member(row, "categories");
    if (own.is_array()) {
      for (const Json& item : own) hasOwn = hasOwn || item.is_object();
    }
    const qint64 id = api::number(member(row, "id"));
    if (!hasOwn && index.contains(id) && !index.value(id).empty()) {
      Json copy = row;
      copy["categories"] = index.value(id);
      rows.push_back(std::move(copy));
    } else {
      rows.push_back(row);
    }
  }
  setAccountSection("history", owner, std::move(rows));
  co_await persist();
}
