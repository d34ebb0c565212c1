/*
 * Feeds an author's page from two independently loaded panes, the site profile and the service's
 * follow counts, and formats their answers for display. Setting the AppState wires both panes and
 * starts the profile at once; the counts wait until follow() sees a verified identity. From then
 * on every AppState change passes through follow(), which renews the counts' reload key and
 * announces the change.
 */
#include "author_page_state.h"

#include <QQuickItem>

#include "core/diagnostics/zone.h"
#include "core/feeds/follow_status.h"
#include "core/net/api.h"
#include "core/net/site_api.h"
#include "core/state/app_state.h"
#include "core/state/app_state_values.h"
#include "ui/shared_actions.h"
#include "ui/ui_values.h"

using api::member;

AuthorPageState::AuthorPageState(QObject* parent) : QObject(parent) {
  // The loader reads the state and the id when it runs, not when it is installed, so it can be set
  // before either is known. Without a state it fails as an account switch.
  profilePane.setLoader([this]() -> QCoro::Task<Json> {
    if (!state) throw ApiFailure(409, QStringLiteral("账号已切换"));
    Json params = Json::object();
    params["id"] = id;
    return state->get(QStringLiteral("user/info"), std::move(params));
  });
  infoPane.setLoader([this]() -> QCoro::Task<Json> {
    if (!state) throw ApiFailure(409, QStringLiteral("账号已切换"));
    return state->social(following::statusPath(id));
  });
}

QObject* AuthorPageState::appStateObject() const { return state.data(); }

void AuthorPageState::setAppStateObject(QObject* value) {
  // An object of another type casts to null and is handled like a cleared state.
  auto* next = qobject_cast<AppState*>(value);
  if (next == state) return;
  if (state) disconnect(state, nullptr, this, nullptr);
  state = next;
  if (state) connect(state, &AppState::changed, this, &AuthorPageState::follow);
  // The profile pane gets its state and cache key before start(). The key is built here as well
  // because setUserId skips it while there is no state.
  profilePane.setAppState(state);
  profilePane.setCacheKey(QStringLiteral("author:") + QString::number(id));
  infoPane.setAppState(state);
  follow();
  profilePane.start();
}

void AuthorPageState::setUserId(qint64 value) {
  if (id == value) return;
  id = value;
  if (state) profilePane.setCacheKey(QStringLiteral("author:") + QString::number(id));
  Q_EMIT changed();
}

// The reload key joins the account and the social generation: for account 7, a step from
// generation 3 to 4 turns "7:3" into "7:4".
void AuthorPageState::follow() {
  if (state)
    infoPane.setReloadKey(QString::number(state->uid()) + ':' + QString::number(state->socialGeneration()));
  // The counts load only once an identity is verified.
  if (verified() && !infoPane.started()) infoPane.start();
  Q_EMIT changed();
}

bool AuthorPageState::verified() const { return state && state->verified(); }
bool AuthorPageState::isSelf() const { return state && state->uid() == id; }

// Flattens the answer's "data" object into the values the page binds to. The UID label comes from
// the page's own id, so it is right even when the answer is empty. Only a null description gets
// the placeholder; an empty string does not.
QVariantMap AuthorPageState::profileOf(const QVariant& result) const {
  const Json answer = ui_values::fromVariant(result);
  const Json profile = api::object(member(answer, "data"));
  const Json description = member(profile, "description");
  return {
      {"user", state_values::toVariant(profile)},
      {"banner", api::text(member(profile, "banner"))},
      {"nickname", api::text(member(profile, "nickname"))},
      {"uidLabel", QStringLiteral("UID  ") + QString::number(id)},
      {"description",
       description.is_null() ? QStringLiteral("这个人很神秘，暂时没有留下简介。") : api::text(description)},
      {"chips",
       QStringList{QStringLiteral("Lv.") + QString::number(api::number(member(profile, "level"))),
                   QString::number(api::number(member(profile, "post_count"))) + QStringLiteral(" 篇投稿"),
                   QString::number(api::number(member(profile, "follower_count"))) +
                       QStringLiteral(" 位官网关注者")}},
      {"postsTitle", api::text(member(profile, "nickname")) + QStringLiteral("的投稿")}};
}

QString AuthorPageState::followLine(const QVariant& status) const {
  const following::FollowStatus read = following::readStatus(ui_values::fromVariant(status));
  return QStringLiteral("岚帆粉丝 ") + QString::number(read.followerCount) + QStringLiteral(" · 岚帆关注 ") +
         QString::number(read.followingCount);
}

void AuthorPageState::copyUid(QQuickItem* context) const {
  zone::detach(shared::copy(QPointer<QQuickItem>(context), QString::number(id), QStringLiteral("已复制UID")));
}

void AuthorPageState::openSitePage(QQuickItem* context) const {
  if (!state) return;
  // The address is the site's current origin plus the user path, so id 42 ends in "/user/42".
  const QString address = state->site().origin() + QStringLiteral("/user/") + QString::number(id);
  zone::detach(shared::openLink(QPointer<QQuickItem>(context), address, true, {}));
}
