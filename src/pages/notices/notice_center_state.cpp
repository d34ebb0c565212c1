/*
 * Turns the engine's notices into rows for a view and hands the user's actions back to the engine.
 * Each change signal leads to rebuild(), which copies the list and the preview flag into the
 * model, while the unread count and status text are read live. Marking all as read only calls the
 * engine; the rows follow once it signals a change.
 */
#include "pages/notices/notice_center_state.h"

#include "base/iso_time.h"
#include "core/notices/in_app_notices.h"
#include "pages/notices/notification_settings.h"
#include "ui/shared.h"
#include "ui/shared_actions.h"

void NoticeListModel::reset(const QList<AppNotice>& notices, bool previews) {
  beginResetModel();
  rows = notices;
  withPreviews = previews;
  endResetModel();
  // Sent after the reset has ended, so a binding on count reads the new size.
  Q_EMIT countChanged();
}

int NoticeListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows.size());
}

QVariant NoticeListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows.size()) return {};
  const AppNotice& notice = rows[index.row()];
  switch (role) {
    case KeyRole:
      return notice.key;
    case TitleRole:
      return notice.title;
    case LabelRole:
      return notification_settings::noticeKind(notice.kind);
    case LineRole:
      return notification_settings::noticeKind(notice.kind) + QStringLiteral(" · ") +
             shared::dateText(iso_time::localText(notice.time.toLocalTime()));
    case BodyRole:
      return notification_settings::showsBody(notice, withPreviews) ? notice.body : QString();
    case IconRole:
      return notification_settings::noticeIcon(notice.kind);
    case ReadRole:
      return notice.read;
  }
  return {};
}

QHash<int, QByteArray> NoticeListModel::roleNames() const {
  return {{KeyRole, "key"},   {TitleRole, "title"}, {LabelRole, "label"}, {LineRole, "line"},
          {BodyRole, "body"}, {IconRole, "badge"},  {ReadRole, "read"}};
}

NoticeCenterState::NoticeCenterState(QObject* parent) : QObject(parent) {}

void NoticeCenterState::setAppState(AppState* value) {
  if (state == value) return;
  // Cut first, or the previous engine would go on triggering rebuilds here.
  disconnect(engineChanged);
  state = value;
  if (state)
    engineChanged = connect(&state->notices(), &InAppNotices::changed, this, &NoticeCenterState::rebuild);
  rebuild();
}

void NoticeCenterState::rebuild() {
  if (state) {
    rows.reset(state->notices().items(), state->notices().showPreview());
  } else {
    rows.reset({}, false);
  }
  Q_EMIT changed();
}

int NoticeCenterState::unread() const { return state ? state->notices().unread() : 0; }
QString NoticeCenterState::status() const { return state ? state->notices().status() : QString(); }

void NoticeCenterState::readAll() {
  if (state) state->notices().readAll();
}

void NoticeCenterState::open(int row, QQuickItem* context) {
  // Checked against the engine's current list, not the model's copy: with 3 notices, rows 0 to 2
  // pass and 3 is ignored.
  if (!state || row < 0 || row >= state->notices().items().size()) return;
  // Copied because openNotice() marks the notice read before building its route, and that may
  // alter the list.
  const AppNotice notice = state->notices().items().at(row);
  notification_settings::openNotice(state->notices(), shared::scopeOf(context), notice);
}
