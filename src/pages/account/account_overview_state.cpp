/*
 * Feeds the account page: profile texts, the post and follow counters, shortcut tiles, and the
 * refresh, logout and navigation actions. Profile values are read from the AppState at each call,
 * while the follow counts are fetched separately and kept in `follow`. Each change of the AppState
 * passes through stateChanged(), which refetches those counts only when the account key differs.
 * Actions run as coroutines through feedbackTo, and they hold guarded pointers because the page or
 * the state may go while they wait.
 */
#include "pages/account/account_overview_state.h"

#include "core/diagnostics/zone.h"
#include "core/media/media_cache.h"
#include "core/net/api.h"
#include "core/state/app_state_values.h"
#include "ui/shared.h"
#include "ui/shared_actions.h"

namespace account_overview {

// Joins everything that makes the follow counts stale into one comparable string: uid 7,
// generation 2, social generation 1, verified gives "7:2:1:true". The colons keep 1 and 23
// distinct from 12 and 3.
QString accountKey(qint64 uid, int generation, int socialGeneration, bool verified) {
  return QString::number(uid) + u':' + QString::number(generation) + u':' +
         QString::number(socialGeneration) + u':' +
         (verified ? QStringLiteral("true") : QStringLiteral("false"));
}

namespace {
// Labels are Chinese and need UTF-8 decoding; icon and kind are plain ASCII identifiers, for which
// Latin-1 is enough.
QVariantMap tile(const char* label, const char* icon, const char* kind) {
  return {{"label", QString::fromUtf8(label)},
          {"icon", QString::fromLatin1(icon)},
          {"kind", QString::fromLatin1(kind)}};
}
}  // namespace

// Any grid name other than "personal" gets the second set, an empty one included.
QVariantList shortcuts(const QString& grid) {
  if (grid == QLatin1String("personal"))
    return {tile("我的收藏", "bookmarks", "favorites"), tile("阅读足迹", "history", "history"),
            tile("我的评论", "chat_bubble_outline", "myComments"), tile("独立私信", "mail_outline", "inbox")};
  return {tile("我的投稿", "article", "manage"), tile("本机草稿", "edit_note", "drafts"),
          tile("动态模板", "auto_awesome_motion", "dynamicTemplates"),
          tile("等级与积分", "military_tech", "logs")};
}

QVariantList services() {
  return {tile("通知", "notifications_none", "noticeCenter"),
          tile("关注动态", "dynamic_feed", "followingFeed"), tile("设置", "settings", "settings"),
          tile("诊断信息", "bug_report", "diagnostics")};
}

}  // namespace account_overview

AccountOverviewState::AccountOverviewState(QObject* parent) : QObject(parent) {}

// A late follow answer finds another counter and is dropped.
AccountOverviewState::~AccountOverviewState() { ++counter; }

void AccountOverviewState::setAppState(AppState* value) {
  if (state == value) return;
  // Without this the former state would keep triggering updates here after being replaced.
  if (state) disconnect(state, nullptr, this, nullptr);
  state = value;
  if (state) connect(state, &AppState::changed, this, &AccountOverviewState::stateChanged);
  Q_EMIT appStateChanged();
  // Called directly because the new state may not signal soon; with a null state it also clears
  // the previous account's follow counts.
  stateChanged();
}

void AccountOverviewState::setContext(QQuickItem* item) {
  if (feedbackTo.context == item) return;
  feedbackTo.context = item;
  Q_EMIT appStateChanged();
}

void AccountOverviewState::setViewWidth(double value) {
  if (width == value) return;
  width = value;
  Q_EMIT changed();
}

void AccountOverviewState::stateChanged() {
  // Emitted even when the key stays the same, since nickname, level or post count can change
  // without it.
  Q_EMIT changed();
  const QString key = state ? account_overview::accountKey(state->uid(), state->generation(),
                                                           state->socialGeneration(), state->verified())
                            : QString();
  if (key == lastKey) return;
  // Stored before the next signal, so a handler that leads back here with the same key stops at
  // the comparison above.
  lastKey = key;
  follow = Json::object();
  // Makes any request still in flight outdated: if number 4 is pending, the counter becomes 5 and
  // the answer to 4 is dropped.
  const int request = ++counter;
  Q_EMIT changed();
  if (state && state->verified()) feedbackTo.launch(loadFollowStatus(request));
}

// Expects a non-null state, which stateChanged() checks before the call. `request` is the counter
// value that the answer must still match.
QCoro::Task<> AccountOverviewState::loadFollowStatus(int request) {
  QPointer<AccountOverviewState> self(this);
  QPointer<AppState> app(state);
  Json answer;
  try {
    auto reading = app->social(QStringLiteral("/dm/v1/follows/status"));
    answer = co_await std::move(reading);
  } catch (...) {
    co_return;  // the cells keep "—"
  }
  // `self` is tested first: the object may have been destroyed during the wait, and then its
  // counter must not be read.
  if (!self || self->counter != request) co_return;
  self->follow = api::object(answer);
  Q_EMIT self->changed();
}

QVariantMap AccountOverviewState::user() const {
  if (!state || !state->user()) return {};
  return state_values::toVariant(*state->user()).toMap();
}

namespace {
// Gives a null Json for an absent record, a record that is not an object, or a missing key, so the
// getters below need no checks of their own.
Json member(const std::optional<Json>& record, const char* key) {
  if (!record || !record->is_object() || !record->contains(key)) return Json();
  return (*record)[key];
}
}  // namespace

QString AccountOverviewState::nickname() const {
  const QString name = state ? api::text(member(state->user(), "nickname")) : QString();
  return name.isEmpty() ? QStringLiteral("墨舍用户") : name;
}

QString AccountOverviewState::uidText() const {
  return QStringLiteral("UID ") + QString::number(state ? state->uid() : 0);
}

QString AccountOverviewState::levelText() const {
  return QStringLiteral("LV") + QString::number(state ? api::number(member(state->user(), "level")) : 0);
}

QString AccountOverviewState::description() const {
  const QString text = state ? api::text(member(state->user(), "description")) : QString();
  // Text of nothing but whitespace counts as no description; any other text is returned untrimmed.
  return text.trimmed().isEmpty() ? QString() : text;
}

QVariantList AccountOverviewState::metrics() const {
  // Separates unknown from zero: a count not loaded yet, or whose request failed, shows "—", while
  // a loaded 0 shows "0".
  auto count = [this](const char* key) {
    return follow.contains(key) ? QString::number(api::number(follow[key])) : QStringLiteral("—");
  };
  const qint64 posts = state ? api::number(member(state->user(), "post_count")) : 0;
  // Both follow cells open the same kind, so `status` is what tells following from followers.
  return {
      QVariantMap{{"label", "投稿"}, {"value", QString::number(posts)}, {"kind", "manage"}, {"status", ""}},
      QVariantMap{{"label", "关注"},
                  {"value", count("following_count")},
                  {"kind", "followPeople"},
                  {"status", "following"}},
      QVariantMap{{"label", "粉丝"},
                  {"value", count("follower_count")},
                  {"kind", "followPeople"},
                  {"status", "followers"}}};
}

void AccountOverviewState::refresh() { feedbackTo.launch(refreshProfile()); }
void AccountOverviewState::logout() { feedbackTo.launch(signOut()); }

QCoro::Task<> AccountOverviewState::refreshProfile() {
  QPointer<AppState> app(state);
  if (!app) co_return;
  // Captures the guarded pointer instead of `this`, so the task does not depend on the page. The
  // closure holds that capture, and as a named local it lives until the awaited run ends.
  auto task = [app]() -> QCoro::Task<> {
    if (app) co_await app->refreshUser();
  };
  auto running = feedbackTo.run(task);
  co_await std::move(running);
}

QCoro::Task<> AccountOverviewState::signOut() {
  QPointer<AccountOverviewState> self(this);
  QPointer<AppState> app(state);
  if (!app) co_return;
  auto asking = feedbackTo.ask(QStringLiteral("退出当前账号？"),
                               QStringLiteral("会清除本机登录和聊天认证，保留本机阅读足迹与草稿。"));
  const bool yes = co_await std::move(asking);
  // The dialog may stay open for long, so both the page and the state are checked again; nothing
  // has been cleared if the user declines.
  if (!yes || !self || !app) co_return;
  MediaCache::clear();
  auto task = [app]() -> QCoro::Task<> {
    if (app) co_await app->logout();
  };
  auto running = self->feedbackTo.run(task);
  co_await std::move(running);
}

void AccountOverviewState::copyUid() {
  if (!state) return;
  if (feedbackTo.message) {
    feedbackTo.show(QStringLiteral("已复制UID"));
    return;
  }
  feedbackTo.launch(
      shared::copy(feedbackTo.context, QString::number(state->uid()), QStringLiteral("已复制UID")));
}

void AccountOverviewState::open(const QString& kind, const QString& title, const QString& status) {
  // Only the "author" route carries the user's own uid; other kinds, or a missing state, pass 0.
  const qint64 id = kind == QLatin1String("author") && state ? state->uid() : 0;
  shared::openRoute(feedbackTo.context, DeskRoute(kind, title, {}, status, id, 1));
}
