/*
 * Holds the posts as one JSON array and derives each role's value from it on request. The only
 * writer is apply(), which compares a new list with the current one by post id and either merges
 * it row by row or resets the model.
 */
#include "feed_posts_model.h"

#include <QSet>

#include "core/feeds/follow_status.h"
#include "core/net/api.h"
#include "core/state/app_state_values.h"
#include "ui/shared_actions.h"

using api::member;

FeedPostsModel::FeedPostsModel(QString keyPrefix, QObject* parent)
    : QAbstractListModel(parent), prefix(std::move(keyPrefix)) {}

int FeedPostsModel::rowCount(const QModelIndex& parent) const {
  // The list is flat, so a valid parent has no children.
  return parent.isValid() ? 0 : int(rows.size());
}

QVariant FeedPostsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= rows.size()) return {};
  const Json& post = rows[size_t(index.row())];
  switch (role) {
    case PostRole:
      return state_values::toVariant(post);
    case KeyRole:
      return prefix + api::text(member(post, "id"));
    case PostIdRole:
      return following::n(member(post, "id"));
    case AuthorIdRole:
      return following::n(member(post, "user_id"));
    case UserRole:
      return state_values::toVariant(api::object(member(post, "user")));
    case TitleRole:
      return api::text(member(post, "title"));
    case ThumbRole:
      return api::text(member(post, "thumb"));
    case DateLineRole:
      return shared::dateText(member(post, "created_at")) + QStringLiteral(" · 发布了新作品");
    case ViewsLineRole:
      return QString::number(following::n(member(post, "view_count"))) + QStringLiteral(" 次浏览");
    default:
      return {};
  }
}

QHash<int, QByteArray> FeedPostsModel::roleNames() const {
  return {{PostRole, "post"},         {KeyRole, "key"},           {PostIdRole, "postId"},
          {AuthorIdRole, "authorId"}, {UserRole, "user"},         {TitleRole, "title"},
          {ThumbRole, "thumb"},       {DateLineRole, "dateLine"}, {ViewsLineRole, "viewsLine"}};
}

void FeedPostsModel::apply(const Json& posts) {
  // Anything but an array is treated as an empty list; the static value keeps the reference valid
  // for the whole call.
  static const Json none = Json::array();
  const Json& next = posts.is_array() ? posts : none;
  auto idOf = [](const Json& post) { return api::number(member(post, "id")); };
  // Every kept row must come in the same order in the new list; otherwise start over.
  QSet<qint64> incoming;
  for (const Json& post : next) incoming.insert(idOf(post));
  bool mergeable = true;
  size_t j = 0;
  // Walks both lists once to see whether the old ids form a subsequence of the new ones. Old 1, 3
  // fits into 1, 2, 3, but not into 3, 1. An empty old list always fits, so a first load is
  // inserted rather than reset.
  for (const Json& old : rows) {
    const qint64 id = idOf(old);
    if (!incoming.contains(id)) {
      mergeable = false;
      break;
    }
    while (j < next.size() && idOf(next[j]) != id) ++j;
    if (j == next.size()) {
      mergeable = false;
      break;
    }
    ++j;
  }
  if (!mergeable) {
    beginResetModel();
    rows = next;
    endResetModel();
    Q_EMIT countChanged();
    return;
  }
  const qsizetype before = qsizetype(rows.size());
  size_t kept = 0;
  int firstChanged = -1;
  int lastChanged = -1;
  // Here kept is the position in rows that next[i] must occupy, and it advances on inserts too.
  // With 1, 3 becoming 1, 2, 3: 1 matches, 2 is inserted at position 1, and 3 then matches at
  // position 2.
  for (size_t i = 0; i < next.size(); ++i) {
    if (kept < rows.size() && idOf(rows[kept]) == idOf(next[i])) {
      if (rows[kept] != next[i]) {
        rows[kept] = next[i];
        if (firstChanged < 0) firstChanged = int(kept);
        lastChanged = int(kept);
      }
      ++kept;
      continue;
    }
    beginInsertRows({}, int(kept), int(kept));
    rows.insert(rows.begin() + std::ptrdiff_t(kept), next[i]);
    ++kept;
    endInsertRows();
  }
  // Inserts happen only at or after the rows already passed, so the recorded positions are still
  // right. One signal spans the first to the last changed row, including unchanged rows between
  // them.
  if (firstChanged >= 0) Q_EMIT dataChanged(index(firstChanged), index(lastChanged));
  if (qsizetype(rows.size()) != before) Q_EMIT countChanged();
}
