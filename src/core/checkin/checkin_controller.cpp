/*
 * Performs the daily check-in on the site and manages a separate cloud session kept in the vault.
 * automatic() decides whether a run is due, run() admits one at a time, and runSteps() talks to
 * the site and stores the outcome. The uid and generation read at the start are compared again
 * after waits, so that an answer for a former sign-in is not applied to the present one. QPointer
 * copies of the controller tell whether it outlived a wait.
 */
#include "core/checkin/checkin_controller.h"

#include "base/failure.h"
#include "base/iso_time.h"
#include "base/regex.h"
#include "core/checkin/checkin_receipts.h"
#include "core/diagnostics/diagnostic_store.h"
#include "core/diagnostics/zone.h"
#include "core/net/service_api.h"
#include "core/net/site_api.h"
#include "core/state/app_state_values.h"
#include "core/state/secure_vault.h"
#include "core/state/session.h"

namespace checkin {

bool usableSession(const Json& session, qint64 uid, const QDateTime& now) {
  static const Regex tokenPattern(QStringLiteral("^[a-f0-9]{64}$"));
  const Json& token = api::member(session, "token");
  // The type is tested first, so a token that is not a text fails before the pattern sees it.
  if (!token.is_string() || !tokenPattern.test(api::text(token))) return false;
  if (uid < 1 || api::number(api::member(session, "user_id")) != uid) return false;
  const std::optional<QDateTime> expires = iso_time::parse(api::text(api::member(session, "expires_at")));
  // A session expiring exactly now is already unusable, as is one whose time can't be parsed.
  return expires && *expires > now;
}

bool signedToday(const Json& user) {
  const Json& value = api::member(user, "is_signed");
  // The JSON library never treats a boolean and a number as equal, so both forms are tested.
  return value == Json(true) || (value.is_number() && value == Json(1));
}

}  // namespace checkin

namespace {

const char* const preferencesKey = "checkinPreferences";
const char* const latestKey = "checkinLatest";
const QString switched = QStringLiteral("账号已切换");

// Far enough back that the first unforced automatic() passes the 600 s throttle.
QDateTime longAgo() { return QDateTime(QDate(2000, 1, 1), QTime(0, 0)); }

// The fresh user record can stand in for "auth/me" when it names the user and says plainly
// whether the day is signed.
bool freshEnough(const std::optional<Json>& user, qint64 uid) {
  if (!user || !user->is_object()) return false;
  if (api::number(api::member(*user, "id")) != uid) return false;
  // Stricter than signedToday(): a missing flag or a 2 is not read as "unsigned" but makes
  // runSteps() ask the site.
  const Json& flag = api::member(*user, "is_signed");
  return flag == Json(true) || flag == Json(false) ||
         (flag.is_number_integer() && (flag == Json(0) || flag == Json(1)));
}

}  // namespace

CheckinController::CheckinController(Session& session, Preferences& preferences, Peers links, QObject* parent)
    : QObject(parent),
      state(session),
      latestSection(preferences, latestKey),
      preferencesSection(preferences, preferencesKey),
      peers(std::move(links)),
      lastAttempt(longAgo()) {}

CheckinController::~CheckinController() = default;

QDateTime CheckinController::now() const { return state.currentTime(); }

bool CheckinController::current(qint64 uid, int generation) const {
  // The same uid under another generation counts as a change too.
  return uid == state.uid() && generation == state.generation();
}

Json CheckinController::latest() const { return latestSection.record(state.uid()); }
Json CheckinController::preferences() const { return preferencesSection.record(state.uid()); }
bool CheckinController::openEnabled() const {
  const Json prefs = preferences();
  return api::member(prefs, "on_open") == Json(true);
}
bool CheckinController::isSigned() const { return state.user() && checkin::signedToday(*state.user()); }
QVariantMap CheckinController::cloudStatusMap() const { return state_values::toVariant(cloud).toMap(); }

void CheckinController::setWindowVisible(bool) {}

// ---- the site check-in ------------------------------------------------------------------------

QCoro::Task<Json> CheckinController::account(qint64 uid) {
  const Json answer = co_await state.site().get(QStringLiteral("auth/me"));
  const Json data = api::object(api::member(answer, "data"));
  // An answer naming another user is refused, so callers can take the returned record as that of
  // `uid`.
  if (uid < 1 || api::number(api::member(data, "id")) != uid)
    throw ApiFailure(401, QStringLiteral("登录状态已变化，请重新登录"));
  co_return data;
}

QCoro::Task<> CheckinController::run(QString source, std::optional<Json> freshUser) {
  // A second call during a run returns at once and without an error; it does not wait for the
  // first.
  if (running) co_return;
  const qint64 uid = state.uid();
  const int generation = state.generation();
  if (uid < 1) throw ApiFailure(401, QStringLiteral("请先登录"));
  // Set before the first wait; otherwise a second call could pass the test above while this one is
  // suspended.
  running = true;
  statusLine = QStringLiteral("正在确认今日签到");
  notify();
  QPointer<CheckinController> self(this);
  // The failure is held back so that the flag is cleared and listeners are told on both outcomes
  // before the caller sees it.
  std::exception_ptr failure;
  try {
    co_await runSteps(source, std::move(freshUser), uid, generation);
  } catch (...) {
    failure = std::current_exception();
  }
  // With the controller gone, no member may be touched, and a held failure is dropped.
  if (!self) co_return;
  if (failure && self->current(uid, generation))
    self->statusLine = QStringLiteral("暂时未能完成签到，请检查网络与登录状态");
  self->running = false;
  self->notify();
  // An automatic() that came during the run left this flag. `running` is already false here, or
  // the new call would only set the flag again; it is forced because the throttle would otherwise
  // stop it.
  if (self->rerun && !self->stoppedForLogout) {
    self->rerun = false;
    zone::detach(self->automatic(true));
  }
  if (failure) std::rethrow_exception(failure);
}

// Reads the user, signs in for the day if needed, confirms it from the account, then stores the
// result and the receipt. A change of account between these steps ends it quietly, with nothing
// more written.
QCoro::Task<> CheckinController::runSteps(QString source, std::optional<Json> freshUser, qint64 uid,
                                          int generation) {
  QPointer<CheckinController> self(this);
  QPointer<const QObject> app(state.lifetime());
  auto unchanged = [&] { return self && app && self->current(uid, generation); };
  Json user;
  // A record that is good enough saves one request to the site.
  if (freshEnough(freshUser, uid)) {
    user = *freshUser;
  } else {
    user = co_await account(uid);
  }
  if (!unchanged()) co_return;
  // Taken before the request, since `user` is replaced by a later record below.
  const bool wasUnsigned = !checkin::signedToday(user);
  bool signedNow = false;
  Json reward = Json::object();
  if (wasUnsigned) {
    std::exception_ptr first;
    try {
      const Json answer =
          co_await self->state.site().request(QStringLiteral("user/signin"), true, Json::object());
      reward = api::object(api::member(answer, "data"));
      // Set before the account is read again: if only that reading fails, the check-in still
      // counts as performed here and gets its receipt.
      signedNow = true;
      user = co_await self->account(uid);
    } catch (...) {
      // Kept for after the handler, because C++ allows no co_await inside a catch block.
      first = std::current_exception();
    }
    // A failed request does not prove that the day is unsigned: the answer may have been lost, or
    // another client was quicker. The account is read again, and the first error is passed on only
    // if the day is still open.
    if (first) {
      if (!unchanged()) co_return;
      user = co_await self->account(uid);
      if (!checkin::signedToday(user)) std::rethrow_exception(first);
    }
  }
  if (!unchanged()) co_return;
  // The site's own record decides; a sign-in request that went through is not enough without the
  // flag.
  if (!checkin::signedToday(user)) throw ApiFailure(502, QStringLiteral("暂未确认签到成功，请稍后重试"));
  self->state.replaceUser(user);
  const Json stored = self->latest();
  // A day found already signed keeps the stored entry. After a manual check-in, a later "open" run
  // that finds the day signed therefore doesn't overwrite its time, source and reward.
  if (wasUnsigned || api::text(api::member(stored, "status")) != QLatin1String("signed")) {
    Json result = Json::object();
    result["time"] = iso_time::utcText(self->now()).toStdString();
    result["source"] = source.toStdString();
    result["status"] = "signed";
    for (const char* name : {"continuous_signin", "exp", "point"}) {
      const Json& value = api::member(reward, name);
      // Reward values that are missing or not numbers are left out of the record.
      if (value.is_number()) result[name] = value;
    }
    self->latestSection.write(uid, std::move(result));
    co_await self->latestSection.save();
    if (!unchanged()) co_return;
  }
  // A receipt stands for a check-in made by this client. If the request failed but the day turned
  // out signed, `signedNow` is still false and none is recorded.
  if (wasUnsigned && signedNow) {
    co_await self->peers.receipts().record(source);
    if (!unchanged()) co_return;
  }
  self->statusLine = QStringLiteral("今日已签到");
  self->failedInRow = 0;
  self->setWindowVisible(true);
}

QCoro::Task<> CheckinController::automatic(bool force, std::optional<Json> freshUser) {
  const qint64 uid = state.uid();
  if (uid < 1) co_return;
  const int generation = state.generation();
  // For uid 42 and generation 3 the key is "42:3". A new key clears the failure count, the
  // throttle and the stop left by a logout; under the same key the stop stays in force.
  const QString key = QString::number(uid) + QLatin1Char(':') + QString::number(generation);
  if (key != accountKey) {
    accountKey = key;
    failedInRow = 0;
    stoppedForLogout = false;
    lastAttempt = longAgo();
  }
  if (stoppedForLogout) co_return;
  // The request is not lost: run() starts another pass when it ends.
  if (running) {
    rerun = true;
    co_return;
  }
  // At 599 s since the last attempt the call ends here, at 600 s it goes on.
  if (!force && lastAttempt.secsTo(now()) < throttleSeconds) {
    setWindowVisible(true);
    co_return;
  }
  // Stamped before the run, so a failed attempt also holds back the next unforced one.
  lastAttempt = now();
  QPointer<CheckinController> self(this);
  if (openEnabled() && (!peers.allowed || peers.allowed())) {
    std::exception_ptr failure;
    try {
      co_await run(QStringLiteral("open"), std::move(freshUser));
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self) co_return;
    // If automatic() took up another account during the wait, this outcome must not touch that
    // account's count or message.
    if (self->accountKey == key) {
      if (!failure) {
        self->failedInRow = 0;
      } else {
        // Only the first failure of a row goes to the diagnostics, so a long outage doesn't fill
        // them; a success starts a new row.
        const bool firstInRow = self->failedInRow == 0;
        ++self->failedInRow;
        bool expired = false;
        try {
          // Rethrown only to read its type: a 401 asks for a new login, anything else promises
          // another try.
          std::rethrow_exception(failure);
        } catch (const ApiFailure& error) {
          expired = error.code() == 401;
        } catch (...) {
        }
        self->statusLine = expired ? QStringLiteral("登录已失效，重新登录后继续自动签到")
                                   : QStringLiteral("暂时无法访问网站，回到应用时将再次尝试");
        if (firstInRow)
          zone::detach(error_diagnostics::appDiagnostics().record(failure, QString(),
                                                                  QStringLiteral("automatic-checkin")));
      }
    }
  }
  self->setWindowVisible(true);
  self->notify();
}

// ---- preferences and logout -------------------------------------------------------------------

QCoro::Task<> CheckinController::setPreference(QString key, Json value) {
  if (state.uid() < 1) throw ApiFailure(401, QStringLiteral("请先登录"));
  // Only switching it on is refused; false is stored like any other value.
  if (key == QLatin1String("background") && value == Json(true))
    throw ApiFailure(400, QStringLiteral("后台签到需要在登录时勾选保持登录"));
  // The whole record is read and written back, so the other preferences survive a change of one.
  Json prefs = preferences();
  prefs[key.toStdString()] = value;
  preferencesSection.write(state.uid(), std::move(prefs));
  notify();
  QPointer<CheckinController> self(this);
  co_await preferencesSection.save();
  // These two keys bear on automatic runs, so a forced one follows at once instead of waiting out
  // the throttle.
  if (self && (key == QLatin1String("on_open") || key == QLatin1String("background")))
    zone::detach(self->automatic(true));
}

QCoro::Task<> CheckinController::stopForLogout() {
  // Both flags change before the first wait: an automatic() arriving meanwhile is turned away, and
  // a run still in progress starts no successor.
  stoppedForLogout = true;
  rerun = false;
  QPointer<CheckinController> self(this);
  try {
    co_await setCloud(false);
  } catch (...) {
    // Switched off on the service only when a usable session is held here; best effort.
  }
  if (!self) co_return;
  self->cloud = Json::object();
  self->statusLine.clear();
  // The stop flag stays set; only the throttle is wound back here.
  self->lastAttempt = longAgo();
  self->notify();
}

// ---- the cloud check-in -----------------------------------------------------------------------

QCoro::Task<QString> CheckinController::cloudToken(bool create) {
  const qint64 uid = state.uid();
  const int generation = state.generation();
  const QString key = SecureVaultKeys::cloudCheckin(uid);
  QPointer<CheckinController> self(this);
  QPointer<const QObject> app(state.lifetime());
  const std::optional<QString> stored = co_await SecureVault().read(key);
  if (!self || !app) co_return QString();
  if (stored) {
    Json session;
    try {
      session = Json::parse(stored->toStdString());
    } catch (const std::exception&) {
      // Fails usableSession() below, so a damaged entry is handled like an expired one.
      session = Json();  // not JSON: no session
    }
    if (checkin::usableSession(session, uid, self->now())) co_return api::text(api::member(session, "token"));
  }
  if (!create) co_return QString();
  Json body = Json::object();
  body["site_cookie"] = self->state.site().cookieHeader().toStdString();
  body["expected_user_id"] = uid;
  const Json answer = co_await self->state.service().request(QStringLiteral("/checkin/v1/session"),
                                                             std::nullopt, std::move(body));
  // An empty result would read as "no session", so a change of account during the request is
  // reported as a failure instead.
  if (!self || !app || !self->current(uid, generation)) throw ApiFailure(409, switched);
  // A session the service made is held to the rules of one read back: a token of the right form,
  // for this user, not yet expired; anything else is neither stored nor used.
  if (!checkin::usableSession(answer, uid, self->now()))
    throw ApiFailure(502, QStringLiteral("云端签到服务返回的授权无效，请稍后重试"));
  // The key was built from the uid at the start, so the session is filed under the user it was
  // made for.
  co_await SecureVault().write(key, QString::fromStdString(answer.dump()));
  co_return api::text(api::member(answer, "token"));
}

QCoro::Task<Json> CheckinController::callCloud(bool on, QString token) {
  Json body = Json::object();
  // Only enabling sends the site cookie and the consent; disabling sends an empty object and
  // relies on the token.
  if (on) {
    body["site_cookie"] = state.site().cookieHeader().toStdString();
    body["consent"] = true;
  }
  const QString path =
      QStringLiteral("/checkin/v1/") + (on ? QStringLiteral("enable") : QStringLiteral("disable"));
  Json answer = co_await state.service().request(path, token, std::move(body));
  co_return answer;
}

// Switches the cloud check-in and takes over the status the service answers with. Enabling
// survives one refused session, and a failed call still counts as done if the status shows the
// wanted state.
QCoro::Task<> CheckinController::setCloud(bool on) {
  const qint64 uid = state.uid();
  const int generation = state.generation();
  QPointer<CheckinController> self(this);
  QString token = co_await cloudToken(on);
  // When switching off, no usable session means there is nothing to call with, and that is not an
  // error.
  if (token.isEmpty()) co_return;
  if (!self || !self->current(uid, generation)) throw ApiFailure(409, switched);
  Json answer;
  std::exception_ptr failure;
  try {
    answer = co_await self->callCloud(on, token);
  } catch (...) {
    failure = std::current_exception();
  }
  // Only enabling gets a second try. Switching off with a refused session doesn't make a new one
  // just to disable it.
  if (failure && on && self) {
    bool refused = false;
    try {
      std::rethrow_exception(failure);
    } catch (const ApiFailure& error) {
      refused = error.code() == 401;
    } catch (...) {
    }
    if (refused) {
      // The service no longer takes this session: make a new one and try once more.
      co_await SecureVault().remove(SecureVaultKeys::cloudCheckin(uid));
      if (!self || !self->current(uid, generation)) throw ApiFailure(409, switched);
      // The old entry had to be removed first: its form and expiry may still be fine, and
      // cloudToken() would hand the refused token out again.
      token = co_await self->cloudToken(true);
      if (!self || !self->current(uid, generation)) throw ApiFailure(409, switched);
      failure = nullptr;
      try {
        answer = co_await self->callCloud(on, token);
      } catch (...) {
        // A second refusal is not retried; it goes on as an ordinary failure.
        failure = std::current_exception();
      }
    }
  }
  if (!self) co_return;
  if (failure) {
    // The call may have reached the service before it failed: the status says what holds.
    if (self->current(uid, generation)) {
      bool holds = false;
      try {
        // For example, an enable that times out after the service acted finds "enabled" true here
        // and ends without an error. If this query fails as well, the first failure is the one
        // reported.
        co_await self->refreshCloud();
        holds = self && self->current(uid, generation) && api::member(self->cloud, "enabled") == Json(on);
      } catch (...) {
      }
      if (holds) co_return;
    }
    std::rethrow_exception(failure);
  }
  if (self->current(uid, generation)) {
    self->cloud = api::object(answer);
    self->notify();
  }
}

// Fetches the present status for the session in the vault and never creates one. Without a usable
// session it returns quietly and leaves `cloud` as it was.
QCoro::Task<> CheckinController::refreshCloud() {
  const qint64 uid = state.uid();
  const int generation = state.generation();
  QPointer<CheckinController> self(this);
  const QString token = co_await cloudToken(false);
  if (token.isEmpty() || !self) co_return;
  std::exception_ptr failure;
  bool refused = false;
  try {
    const Json answer = co_await self->state.service().request(QStringLiteral("/checkin/v1/status"), token);
    if (self && self->current(uid, generation)) {
      self->cloud = api::object(answer);
      self->notify();
    }
  } catch (const ApiFailure& error) {
    // Noted here and acted on below, since removing the vault entry needs a co_await.
    refused = error.code() == 401;
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  if (refused) {
    // The service no longer knows this session.
    co_await SecureVault().remove(SecureVaultKeys::cloudCheckin(uid));
    if (self && self->current(uid, generation)) {
      self->cloud = Json::object();
      self->notify();
    }
  }
  // Thrown even after a refused session was cleared, so the caller can tell that no status was
  // obtained.
  std::rethrow_exception(failure);
}
