// Sign-in, the service identity and the account generation guards of the application state.
#include <QPointer>
#include <algorithm>

#include "base/failure.h"
#include "base/iso_time.h"
#include "base/json.h"
#include "base/outside_json.h"
#include "base/steps.h"
#include "core/checkin/checkin_controller.h"
#include "core/diagnostics/zone.h"
#include "core/feeds/following_feed_store.h"
#include "core/feeds/quick_feed_store.h"
#include "core/net/service_api.h"
#include "core/net/site_api.h"
#include "core/notices/in_app_notices.h"
#include "core/state/app_state.h"
#include "core/state/app_state_values.h"
#include "core/state/preferences.h"
#include "core/state/secure_vault.h"

using api::member;

namespace {
// Takes an account from sign-in through its service identity to sign-out. The coroutines note
// values such as the uid, generation, token or sign-in attempt before a wait and compare them
// afterwards, to drop or reject an answer meant for an earlier account. login() sets the user and
// raises the generation before loadIdentity() looks in the vault; logout() empties the memory
// first, then the cookie jar and the vault. Keys whose removal failed are listed in the settings,
// which loadIdentity() consults before it reads the vault. `self` tells after a wait whether the
// state still exists.
const QString switched = QStringLiteral("账号已切换");
const QString cancelledLogin = QStringLiteral("已取消登录");
const QString switchedUnsaved = QStringLiteral("账号已切换，认证未保存");

Json includeParams() {
  Json params = Json::object();
  params["include"] = "roles,permissions,meta";
  return params;
}

QString identityText(const Json& identity) {
  // The replace handler substitutes invalid UTF-8, where the default one would throw and the
  // identity could not be saved.
  return QString::fromStdString(identity.dump(-1, ' ', false, Json::error_handler_t::replace));
}
}  // namespace

QString AppState::token() const {
  return serviceIdentity ? api::text(member(*serviceIdentity, "token")) : QString();
}

bool AppState::verified() const {
  // Comes first because a token also proves that serviceIdentity is set, which the next line
  // dereferences. An expiry that cannot be parsed, or that equals the current time, counts as not
  // verified.
  if (token().isEmpty()) return false;
  const auto expires = iso_time::parse(api::text(member(*serviceIdentity, "expires_at")));
  return expires && *expires > now();
}

// ---- vault removals that must not be forgotten ----

void AppState::notePendingRemoval(const QString& key, bool pending) {
  // The key is filtered out first and then added at most once, so repeated failures leave one
  // entry: noting "a" as pending in ["a", "b"] gives ["b", "a"]. Items that are not strings are
  // dropped on the way.
  SettingsSection removals(*prefs, pendingVaultRemovalsKey);
  Json list = removals.read();
  if (!list.is_array()) list = Json::array();
  Json kept = Json::array();
  for (const Json& item : list) {
    if (item.is_string() && QString::fromStdString(item.get<std::string>()) != key) kept.push_back(item);
  }
  if (pending) kept.push_back(key.toStdString());
  if (kept.empty()) {
    removals.erase();
  } else {
    removals.write(std::move(kept));
  }
}

QCoro::Task<> AppState::removeFromVault(QString key) {
  QPointer<AppState> self(this);
  std::exception_ptr failure;
  try {
    co_await SecureVault().remove(key);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  const Json pending = SettingsSection(*prefs, pendingVaultRemovalsKey).read();
  const bool wasPending = pending.is_array() &&
                          std::find(pending.begin(), pending.end(), Json(key.toStdString())) != pending.end();
  // Writes only when the list and the outcome disagree: a new failure is added, and a success
  // clears an old entry. A repeated failure, or a success that was never listed, leaves the
  // settings alone.
  if (bool(failure) != wasPending) {
    // Remembered in the settings file, so that the next start removes it before any restore.
    notePendingRemoval(key, bool(failure));
    // A failed save is swallowed so that the caller learns of the removal's own failure.
    try {
      co_await persist();
    } catch (...) {
    }
  }
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> AppState::retryVaultRemovals() {
  QPointer<AppState> self(this);
  const Json list = SettingsSection(*prefs, pendingVaultRemovalsKey).read();
  if (!list.is_array()) co_return;
  QStringList keys;
  for (const Json& item : list) {
    if (item.is_string()) keys.append(QString::fromStdString(item.get<std::string>()));
  }
  std::exception_ptr cookiesLeft;
  for (const QString& key : keys) {
    std::exception_ptr failure;
    try {
      co_await removeFromVault(key);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self) co_return;
    // Other keys that fail again do not stop the start; they stay listed, and loadIdentity() does
    // not load a listed identity.
    if (failure && key == SecureVaultKeys::websiteCookies) cookiesLeft = failure;
  }
  // Without the cookies gone, the signed-out session must not come back: stop the start here.
  if (cookiesLeft) std::rethrow_exception(cookiesLeft);
}

// ---- sign-in ----

void AppState::cancelLogin() { ++loginAttempt; }

QCoro::Task<> AppState::login(QString login, QString password, bool remember) {
  QPointer<AppState> self(this);
  // cancelLogin() and a later login() both advance the counter, so attempt 3 that finds 4 after
  // the wait knows it was given up.
  const int attempt = ++loginAttempt;
  ++loginsInFlight;
  Json record;
  try {
    record = co_await siteApi->login(login.trimmed(), password, remember);
  } catch (...) {
    // Counted down on failure too, or a later cancelled sign-in would never see zero and would
    // leave its session in the jar.
    if (self) --self->loginsInFlight;
    throw;
  }
  if (!self) co_return;
  --loginsInFlight;
  if (attempt != loginAttempt) {
    // Given up while the site answered. Its session goes, unless a newer sign-in owns the jar now.
    if (loginsInFlight == 0) co_await siteApi->clear();
    throw ApiFailure(499, cancelledLogin);
  }
  const qint64 jar = siteApi->jarGeneration();
  co_await notices().stopSystem();
  if (!self) co_return;
  // A logout while the host was being told: this sign-in is over.
  if (siteApi->jarGeneration() != jar) throw ApiFailure(409, switched);
  // From here to the new generation there is no wait, so no other step can see the new user beside
  // the old account's notices and feeds.
  notices().clear();
  followingFeed().clear();
  quickFeed().clear(true);
  signedInUser = record;
  // Raised even when the same user signs in again, so reads begun earlier no longer match. It has
  // to come before loadIdentity(), which notes the uid and generation at its start.
  ++accountGeneration;
  co_await loadIdentity();
  if (!self) co_return;
  startupFailure.reset();
  notify();
  // Detached, so the sign-in ends without waiting for the categories or the check-in.
  zone::detach(loadCategories());
  zone::detach(checkin().automatic(true, record));
}

QCoro::Task<> AppState::loadIdentity() {
  QPointer<AppState> self(this);
  // Dropped before anything else, so every early return below leaves the account without an
  // identity instead of with the previous one.
  serviceIdentity.reset();
  const qint64 owner = uid();
  const int started = accountGeneration;
  const QString key = SecureVaultKeys::chat(owner);
  // An identity whose removal failed at logout is removed now, never loaded.
  const Json pending = SettingsSection(*prefs, pendingVaultRemovalsKey).read();
  if (pending.is_array() &&
      std::find(pending.begin(), pending.end(), Json(key.toStdString())) != pending.end()) {
    co_await removeFromVault(key);
    co_return;
  }
  const std::optional<QString> stored = co_await SecureVault().read(key);
  // The vault was read for `owner`; after a switch the result must not touch the identity of the
  // new account.
  if (!self || self->uid() != owner || self->accountGeneration != started) co_return;
  if (stored) {
    const QByteArray bytes = stored->toUtf8();
    const Json decoded = api::object(api::decode(bytes));
    // The user id inside the entry must match as well; the key it was stored under is not enough.
    if (api::number(member(member(decoded, "user"), "id")) == owner) serviceIdentity = decoded;
  }
  // An expired identity is dropped; its vault entry stays until a new one replaces it.
  if (!verified()) serviceIdentity.reset();
}

QCoro::Task<> AppState::enableIdentity() {
  QPointer<AppState> self(this);
  const qint64 owner = uid();
  const int started = accountGeneration;
  const QString cookies = siteApi->cookieHeader();
  if (owner < 1 || cookies.isEmpty()) throw ApiFailure(401, QStringLiteral("请先登录墨舍账号"));
  Json body = Json::object();
  body["site_cookie"] = cookies.toStdString();
  body["expected_user_id"] = owner;
  const Json answer =
      co_await serviceApi->request(QStringLiteral("/dm/v1/session"), std::nullopt, std::move(body));
  // The answer's own user id is checked along with the state, since the cookies decide whom the
  // service recognises. Memory and vault are written only after this test, so a mismatch saves
  // nothing.
  if (!self || self->accountGeneration != started || self->uid() != owner ||
      api::number(member(member(answer, "user"), "id")) != owner) {
    throw ApiFailure(409, switchedUnsaved);
  }
  serviceIdentity = answer;
  co_await SecureVault().write(SecureVaultKeys::chat(owner), identityText(answer));
  if (self) self->notify();
}

// Clears the identity in memory only: the vault entry stays, the user remains signed in and the
// generation is unchanged, so site reads in flight remain valid.
void AppState::expireIdentity() {
  followingFeed().clear();
  serviceIdentity.reset();
  notify();
}

QCoro::Task<Json> AppState::social(QString path, std::optional<Json> body) {
  QPointer<AppState> self(this);
  const qint64 owner = uid();
  const int started = accountGeneration;
  // Kept for the comparison after the wait: enableIdentity() can set a new token without changing
  // the uid or the generation.
  const QString used = token();
  if (!verified()) throw ApiFailure(401, QStringLiteral("请先认证墨舍账号"));
  // The typed copy gives the code to the test below; the exception_ptr lets the caller receive the
  // original failure unchanged.
  std::optional<ApiFailure> refused;
  std::exception_ptr failure;
  Json answer;
  try {
    answer = co_await serviceApi->request(path, used, std::move(body));
  } catch (const ApiFailure& error) {
    refused = error;
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    // Even a successful answer is refused once the account has changed, so the caller cannot show
    // it under the new one.
    if (!self || self->uid() != owner || self->accountGeneration != started) throw ApiFailure(409, switched);
    co_return answer;
  }
  // The service refused this very identity: drop it (a newer one made meanwhile stays).
  if (refused && refused->code() == 401 && self && self->uid() == owner &&
      self->accountGeneration == started && self->token() == used) {
    self->followingFeed().clear();
    self->serviceIdentity.reset();
    // removeFromVault() has already listed a failed removal for the next start, and the caller
    // should get the service's 401, not a vault failure.
    try {
      co_await self->removeFromVault(SecureVaultKeys::chat(owner));
    } catch (...) {
    }
    if (self) self->notify();
  }
  std::rethrow_exception(failure);
}

void AppState::socialChanged() {
  followingFeed().clear();
  // Advances only the social counter. The account generation stays, so other requests in flight
  // are not taken for those of an old account.
  ++socialGen;
  notify();
}

QCoro::Task<> AppState::syncProfile(bool force) {
  if (!verified() || syncingProfile) co_return;
  if (!force && lastProfileSync.secsTo(now()) < 60) co_return;
  QPointer<AppState> self(this);
  // Set before the first wait, so a second call meanwhile returns at once, even a forced one. It
  // is reset below after success and failure alike.
  syncingProfile = true;
  const qint64 owner = uid();
  const int started = accountGeneration;
  const QString used = token();
  auto unchanged = [&] {
    return self && self->uid() == owner && self->accountGeneration == started && self->token() == used;
  };
  std::exception_ptr failure;
  try {
    const Json me = co_await siteApi->request(QStringLiteral("auth/me"), true, std::nullopt, includeParams());
    const Json data = api::object(member(me, "data"));
    if (unchanged()) {
      // An answer about another user fails with 403 before the user record or the identity is
      // touched.
      if (api::number(member(data, "id")) != owner) throw ApiFailure(403, QStringLiteral("官网身份不匹配"));
      const Json known = member(*serviceIdentity, "user");
      // Only the nickname and avatar decide whether the service needs a sync. If both match, the
      // service is not called, and the signed-in user still takes the newer record.
      bool current = api::text(member(known, "nickname")) == api::text(member(data, "nickname")) &&
                     api::text(member(known, "avatar")) == api::text(member(data, "avatar"));
      bool proceed = true;
      if (!current) {
        Json body = Json::object();
        body["site_cookie"] = siteApi->cookieHeader().toStdString();
        const Json synced =
            co_await serviceApi->request(QStringLiteral("/dm/v1/profile/sync"), used, std::move(body));
        // Asked again because the sync was another wait; a reply for an earlier account or token
        // must not be written over the present identity.
        proceed = unchanged();
        if (proceed) {
          Json identity = *serviceIdentity;
          // Only the user part is replaced: the token and its expiry stay, so the identity remains
          // valid for calls that noted the same token.
          identity["user"] = member(synced, "user");
          serviceIdentity = identity;
          co_await SecureVault().write(SecureVaultKeys::chat(owner), identityText(identity));
          if (self) co_await self->serviceApi->request(QStringLiteral("/v1/me"), used);
          proceed = bool(self);
        }
      }
      if (proceed && self) {
        self->signedInUser = data;
        self->lastProfileSync = self->now();
        self->notify();
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) self->syncingProfile = false;
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> AppState::refreshUser() {
  QPointer<AppState> self(this);
  const qint64 owner = uid();
  const Json me = co_await get(QStringLiteral("auth/me"), includeParams());
  const Json data = api::object(member(me, "data"));
  if (!self || self->uid() != owner || api::number(member(data, "id")) != owner)
    throw ApiFailure(409, switched);
  signedInUser = data;
  notify();
  // Forced, so the pause between syncs does not apply. The new record has been announced already,
  // and without a verified identity this call does nothing.
  co_await syncProfile(true);
}

// ---- sign-out ----

QCoro::Task<> AppState::logout() {
  QPointer<AppState> self(this);
  // Every step runs even when an earlier one failed; the first failure reaches the caller.
  StepCollector steps;
  co_await steps.run(notices().stopSystem());
  if (!self) co_return;
  notices().pause(true);
  notices().clear();
  co_await steps.run(checkin().stopForLogout());
  if (!self) co_return;
  followingFeed().clear();
  quickFeed().clear(true);
  if (onLogout) steps.run(onLogout);
  // Read before the resets below: the vault key needs the uid and the service's logout needs the
  // token, and neither can be had from the state afterwards.
  const qint64 owner = uid();
  const QString used = token();
  // There is no wait from here to notify(), so views see the account gone as a whole, and requests
  // in flight find a changed generation when they return.
  ++accountGeneration;
  signedInUser.reset();
  serviceIdentity.reset();
  categoryTree = Json::array();
  profiles.clear();
  ++socialGen;
  notify();

  // The jar is emptied at once; the vault copies must go as well, or the next start would sign
  // the user in again. A removal that fails is retried at the next start.
  std::exception_ptr jarFailure;
  try {
    co_await siteApi->clear();
  } catch (...) {
    jarFailure = std::current_exception();
  }
  if (!self) co_return;
  // Listed by hand because clearing the jar does not go through removeFromVault(), which does this
  // for the chat key below.
  if (jarFailure) {
    steps.keep(jarFailure);
    notePendingRemoval(SecureVaultKeys::websiteCookies, true);
    // The jar's failure is already kept in the steps, so a failed save here does not stop the rest
    // of the sign-out.
    try {
      co_await persist();
    } catch (...) {
    }
    if (!self) co_return;
  }
  if (owner > 0) {
    co_await steps.run(removeFromVault(SecureVaultKeys::chat(owner)));
    if (!self) co_return;
  }
  // Comes last, so a slow service cannot hold up the local sign-out. The token is passed from the
  // copy, as the state no longer has one.
  if (!used.isEmpty()) {
    try {
      co_await serviceApi->request(QStringLiteral("/dm/v1/logout"), used, Json::object());
    } catch (...) {
      // The service forgets the token by itself when it expires.
    }
  }
  steps.finish();
}

void AppState::replaceUser(Json record) {
  // The test for a uid below 1 keeps a record from signing someone in while nobody is signed in.
  // The generation is not raised, since the account stays the same.
  if (!record.is_object() || api::number(api::member(record, "id")) != uid() || uid() < 1) return;
  signedInUser = std::move(record);
  notify();
}
