/*
 * Loads one page of a follow list and turns it into rows and pager values for the view. The pane
 * calls loadList() through the loader set in the constructor, so kind and page are read when a
 * load starts, not when they are set. A change of AppState runs follow(), which gives the pane its
 * reload key and starts it once the identity is verified. rowsOf() and pagerOf() then convert a
 * result handed in by the caller and keep nothing themselves.
 */
#include "follow_people_page_state.h"

#include "core/feeds/follow_status.h"
#include "core/net/api.h"
#include "core/state/app_state.h"
#include "core/state/app_state_values.h"
#include "ui/ui_values.h"

using api::member;

namespace {
const QString switched = QStringLiteral("账号已切换");
}

namespace follow_people {

QCoro::Task<Json> loadList(QPointer<AppState> state, QString kind, qint64 page) {
  if (!state) throw ApiFailure(409, switched);
  const qint64 owner = state->uid();
  const int generation = state->generation();
  // The account can change while the coroutine waits, so the uid and generation noted above are
  // compared again after waits. A destroyed AppState counts as a change too.
  auto same = [&] { return state && state->uid() == owner && state->generation() == generation; };
  const Json answer = co_await state->social(following::listPath(kind, page));
  Json rows = api::rows(member(answer, "users"));
  for (Json& row : rows) {
    // Thrown outside the try block, so an account switch ends the whole load instead of being
    // swallowed by the catch below.
    if (!same()) throw ApiFailure(409, switched);
    try {
      const qint64 id = std::max<qint64>(api::number(member(row, "id")), 0);
      Json params = Json::object();
      params["id"] = id;
      const Json read = co_await state->get(QStringLiteral("user/info"), std::move(params));
      const Json profile = api::object(member(read, "data"));
      // A profile counts only when it carries the id that was asked for. Any other answer leaves
      // the row as it was and stays out of the profile cache.
      if (same() && std::max<qint64>(api::number(member(profile, "id")), 0) == id) {
        state->siteProfiles().insert(id, profile);
        // Both flags are saved before the copy, because profile keys of the same name would
        // overwrite them.
        const Json following = member(row, "following");
        const Json followsYou = member(row, "follows_you");
        for (auto it = profile.begin(); it != profile.end(); ++it) row[it.key()] = it.value();
        row["following"] = following;
        row["follows_you"] = followsYou;
      }
    } catch (...) {
      // The row keeps what the service gave.
    }
  }
  // Needed although the loop checks as well: the wait for the last row, or for the list itself
  // when it has no rows, is followed by no other check.
  if (!same()) throw ApiFailure(409, switched);
  Json out = api::object(answer);
  out["users"] = std::move(rows);
  co_return out;
}

}  // namespace follow_people

FollowPeoplePageState::FollowPeoplePageState(QObject* parent) : QObject(parent) {
  listPane.setLoader(
      [this]() -> QCoro::Task<Json> { return follow_people::loadList(state, kind(), routePage); });
}

QObject* FollowPeoplePageState::appStateObject() const { return state.data(); }

void FollowPeoplePageState::setAppStateObject(QObject* value) {
  auto* next = qobject_cast<AppState*>(value);
  if (next == state) return;
  // Without this the old state's signals would go on calling follow() after the switch.
  if (state) disconnect(state, nullptr, this, nullptr);
  state = next;
  if (state) connect(state, &AppState::changed, this, &FollowPeoplePageState::follow);
  // The pane gets its state before follow(), which may start the first load.
  listPane.setAppState(state);
  follow();
}

void FollowPeoplePageState::setStatus(const QString& value) {
  if (routeStatus == value) return;
  routeStatus = value;
  Q_EMIT changed();
}

void FollowPeoplePageState::setPage(int value) {
  if (routePage == value) return;
  // Pages count from 1, so 0 or -3 becomes 1.
  routePage = std::max(1, value);
  Q_EMIT changed();
}

// Every follow change, sign-in, sign-out or new identity loads the list again.
void FollowPeoplePageState::follow() {
  // The key joins uid and social generation, for example 7:3, so a change in either gives a new
  // key. The colon keeps 1 and 23 apart from 12 and 3.
  if (state)
    listPane.setReloadKey(QString::number(state->uid()) + ':' + QString::number(state->socialGeneration()));
  // Without an identity the page shows the gate and reads nothing.
  if (verified() && !listPane.started()) listPane.start();
  Q_EMIT changed();
}

bool FollowPeoplePageState::verified() const { return state && state->verified(); }

QString FollowPeoplePageState::kind() const {
  // Any status other than "followers", the initial empty one included, means the following list.
  return routeStatus == QLatin1String("followers") ? QStringLiteral("followers")
                                                   : QStringLiteral("following");
}

QString FollowPeoplePageState::title() const {
  return kind() == QLatin1String("followers") ? QStringLiteral("我的粉丝") : QStringLiteral("我的关注");
}

QVariantList FollowPeoplePageState::rowsOf(const QVariant& result) const {
  QVariantList out;
  const Json users = ui_values::fromVariant(result);
  for (const Json& row : api::rows(member(users, "users"))) {
    const qint64 id = following::n(member(row, "id"));
    out << QVariantMap{{"id", id},
                       {"row", state_values::toVariant(row)},
                       {"nickname", api::text(member(row, "nickname"))},
                       {"uidLine", QStringLiteral("UID ") + QString::number(id)},
                       {"description", api::text(member(row, "description"))}};
  }
  return out;
}

QVariantMap FollowPeoplePageState::pagerOf(const QVariant& result) const {
  const Json answer = ui_values::fromVariant(result);
  const qint64 pages = following::n(member(answer, "total_pages"), 1);
  // On page 2 of 3 the text is "2 / 3" and both directions are open; on page 3 only the previous
  // one is.
  return {{"text", QString::number(routePage) + QStringLiteral(" / ") + QString::number(pages)},
          {"canPrevious", routePage > 1},
          {"canNext", routePage < pages}};
}
