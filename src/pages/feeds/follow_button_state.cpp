/*
 * Tracks whether the account follows one peer and whether that peer follows back, and changes the
 * former on request. Values set before start() are only stored; start() then uses the supplied
 * status or asks the service through load(). Each wait can outlive the button, the account or the
 * question itself, so answers are checked against these before they are applied. A toggle runs as
 * one guarded sequence of identity, current status, confirmation and request.
 */
#include "follow_button_state.h"

#include <QQuickItem>

#include "core/diagnostics/zone.h"
#include "core/feeds/follow_status.h"
#include "core/net/api.h"
#include "core/state/app_state.h"
#include "ui/shared_actions.h"
#include "ui/ui_values.h"

FollowButtonState::FollowButtonState(QObject* parent) : QObject(parent) {}

// A status on its way is dropped.
FollowButtonState::~FollowButtonState() {
  // A load still waiting compares its own number with this counter and drops its answer when they
  // differ.
  ++request;
  alive = false;
}

QObject* FollowButtonState::appStateObject() const { return state.data(); }

void FollowButtonState::setAppStateObject(QObject* value) {
  // The state is taken once.
  if (state || !value) return;
  state = qobject_cast<AppState*>(value);
  Q_EMIT changed();
}

void FollowButtonState::setView(QQuickItem* value) {
  if (item == value) return;
  item = value;
  Q_EMIT changed();
}

void FollowButtonState::setPeerId(qint64 value) {
  if (peer == value) return;
  peer = value;
  // The flags describe the previous peer, so they are cleared before the new one is asked about.
  // Before start() there is nothing to replace.
  if (begun) {
    isKnown = isFollowing = peerFollows = false;
    zone::detach(load());
  }
  Q_EMIT changed();
}

void FollowButtonState::setProfile(const QVariant& value) {
  profileValue = value;
  Q_EMIT changed();
}

void FollowButtonState::setStatus(const QVariant& value) {
  if (value == statusValue) return;
  statusValue = value;
  if (begun) takeStatus(value);
  Q_EMIT changed();
}

// Returns false when no status was supplied, which tells start() to ask the service instead.
bool FollowButtonState::takeStatus(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return false;
  const following::FollowStatus read = following::readStatus(ui_values::fromVariant(value));
  isFollowing = read.following;
  peerFollows = read.followsYou;
  isKnown = true;
  return true;
}

void FollowButtonState::start() {
  if (begun) return;
  begun = true;
  if (state && peer > 0) {
    const Json profile = ui_values::fromVariant(profileValue);
    // Only an object is stored, and only for a positive peer id, so an unset profile never
    // replaces an entry.
    if (profile.is_object()) state->siteProfiles().insert(peer, profile);
  }
  if (!takeStatus(statusValue)) zone::detach(load());
  Q_EMIT changed();
}

bool FollowButtonState::hidden() const { return state && peer == state->uid(); }

QString FollowButtonState::label() const {
  if (busy) return QStringLiteral("请稍候");
  if (isFollowing) return peerFollows ? QStringLiteral("互相关注") : QStringLiteral("已关注");
  return peerFollows ? QStringLiteral("回关") : QStringLiteral("关注作者");
}

QString FollowButtonState::iconName() const {
  if (isFollowing) return peerFollows ? QStringLiteral("sync_alt") : QStringLiteral("check");
  return QStringLiteral("person_add");
}

// Without a view the button counts as mounted as long as it lives, so it can work with no item
// set.
bool FollowButtonState::mounted() const { return alive && (!item || shared::mounted(item)); }

void FollowButtonState::setPrompts(following::Confirm confirm, following::Message message) {
  confirmOverride = std::move(confirm);
  messageOverride = std::move(message);
}

following::Confirm FollowButtonState::confirmer() const {
  return confirmOverride ? confirmOverride : following::confirmOver(item);
}

following::Message FollowButtonState::messenger() const {
  return messageOverride ? messageOverride : following::messageOver(item);
}

QCoro::Task<> FollowButtonState::load() {
  if (!state || !state->verified() || peer == state->uid()) co_return;
  QPointer<FollowButtonState> self(this);
  // The account and the request number are noted before the wait. If load 1 is still pending when
  // load 2 starts, the answer to 1 finds the counter at 2 and is discarded, even if it arrives
  // last.
  const qint64 owner = state->uid();
  const int number = ++request;
  try {
    const Json answer = co_await state->social(following::statusPath(peer));
    if (!self || !self->mounted() || !self->state || self->state->uid() != owner || self->request != number)
      co_return;
    const following::FollowStatus read = following::readStatus(answer);
    self->isFollowing = read.following;
    self->peerFollows = read.followsYou;
    self->isKnown = true;
    Q_EMIT self->changed();
  } catch (...) {
    // The button keeps its look; the next toggle asks first.
  }
}

void FollowButtonState::toggle() { zone::detach(runToggle()); }

QCoro::Task<> FollowButtonState::runToggle() {
  if (busy || !state) co_return;
  QPointer<FollowButtonState> self(this);
  QPointer<AppState> app(state);
  // Set before the first wait, so a second press returns at the top instead of starting a parallel
  // toggle.
  busy = true;
  Q_EMIT changed();
  const qint64 owner = state->uid();
  // Taken before any wait, so the catch block can report a failure without building the messenger
  // then.
  const following::Message show = messenger();
  auto stillHere = [&] { return self && self->mounted() && app && app->uid() == owner; };
  try {
    const bool ready = co_await following::ensureSocialIdentity(app, confirmer(),
                                                                [self] { return self && self->mounted(); });
    if (ready && stillHere()) {
      // The direction of the toggle depends on the current status, so an unknown one is fetched
      // first. It is not marked known here; if the user then declines, the next toggle asks again.
      if (!isKnown) {
        const Json answer = co_await app->social(following::statusPath(peer));
        if (stillHere()) {
          const following::FollowStatus read = following::readStatus(answer);
          isFollowing = read.following;
          peerFollows = read.followsYou;
        }
      }
      bool go = stillHere();
      // Only an unfollow needs confirming. The account or the button may change while the dialog
      // is open, hence the second check after it.
      if (go && isFollowing) {
        go = co_await confirmer()(QStringLiteral("取消关注？"),
                                  QStringLiteral("取消后，该作者的新投稿将不再出现在动态中。"),
                                  QStringLiteral("取消关注"));
        go = go && stillHere();
      }
      if (go) {
        const Json answer =
            co_await app->social(following::followPath(), following::followBody(peer, !isFollowing));
        // The service's answer decides the new status, not the request: without "following" set to
        // true, the button shows not followed.
        if (stillHere()) {
          isFollowing =
              answer.is_object() && answer.contains("following") && answer["following"] == Json(true);
          isKnown = true;
          Q_EMIT changed();
          // Tells the AppState about the change once the button's own state is settled.
          app->socialChanged();
        }
      }
    }
  } catch (...) {
    if (self && self->mounted()) show(api::failureText(std::current_exception()));
  }
  // Checks only that the button is there, not the account, so the busy flag is also released after
  // an account switch, a refusal or a failure.
  if (self && self->mounted()) {
    busy = false;
    Q_EMIT changed();
  }
}
