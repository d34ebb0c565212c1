/*
 * Turns the notice engine's changes into what the banner view shows. Each change signal runs
 * engineChanged(), which first hands on a pending open, then compares the banner's key with
 * seenKey to decide whether the hide timer starts again. The texts are read from the engine on
 * demand, so the key is the only part of a banner kept here.
 */
#include "notice_overlay_state.h"

#include "core/notices/in_app_notices.h"
#include "pages/notices/notification_settings.h"

NoticeOverlayState::NoticeOverlayState(QObject* parent) : QObject(parent) {
  hideTimer.setSingleShot(true);
  connect(&hideTimer, &QTimer::timeout, this, [this] {
    // A late timer never hides a newer banner.
    if (!state || closing) return;
    const auto& banner = state->notices().banner();
    if (banner && banner->key == seenKey) state->notices().dismiss();
  });
}

// closing is set first, so that a timer or engine callback arriving during teardown changes
// nothing.
NoticeOverlayState::~NoticeOverlayState() {
  closing = true;
  hideTimer.stop();
  disconnect(subscription);
}

void NoticeOverlayState::setAppState(AppState* value) {
  if (state == value) return;
  disconnect(subscription);
  state = value;
  if (state)
    subscription =
        connect(&state->notices(), &InAppNotices::changed, this, &NoticeOverlayState::engineChanged);
  // Run once by hand, because a banner or a pending open may have been there before the
  // subscription.
  engineChanged();
}

void NoticeOverlayState::engineChanged() {
  if (!state) return;
  InAppNotices& notices = state->notices();
  if (notices.hasPendingOpen()) {
    const std::optional<AppNotice> opened = notices.takePendingOpen();
    QPointer<NoticeOverlayState> self(this);
    // After the next frame, if the overlay still stands.
    QTimer::singleShot(0, this, [self, notice = *opened] {
      // State and scope are read now, not when the call was queued, as either may have changed
      // since; the notice itself travels as a copy.
      if (!self || self->closing || !self->state) return;
      notification_settings::openNotice(self->state->notices(), self->deskScope, notice);
    });
  }
  if (closing) return;
  const auto& banner = notices.banner();
  const QString key = banner ? banner->key : QString();
  // A change that keeps the key leaves the timer running: a banner shown at 0 s and signalled
  // again at 3 s still goes at 7 s, while a new key at 5 s stays until 12 s.
  if (key != seenKey) {
    hideTimer.stop();
    seenKey = key;
    if (banner) hideTimer.start(showMs);
  }
  Q_EMIT changed();
}

bool NoticeOverlayState::shown() const { return state && state->notices().banner().has_value(); }

QString NoticeOverlayState::title() const { return shown() ? state->notices().banner()->title : QString(); }

QString NoticeOverlayState::line() const {
  if (!shown()) return {};
  const AppNotice& notice = *state->notices().banner();
  if (notification_settings::showsBody(notice, state->notices().showPreview())) return notice.body;
  return QStringLiteral("点击查看 · ") + notification_settings::noticeKind(notice.kind);
}

QString NoticeOverlayState::icon() const {
  return shown() ? notification_settings::noticeIcon(state->notices().banner()->kind) : QString();
}

void NoticeOverlayState::close() {
  if (state) state->notices().dismiss();
}

void NoticeOverlayState::openBanner() {
  if (!shown()) return;
  // A copy, so the notice stays whole if opening it makes the engine drop its banner.
  const AppNotice notice = *state->notices().banner();
  notification_settings::openNotice(state->notices(), deskScope, notice);
}
