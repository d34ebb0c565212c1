/*
 * Merges an id-ordered snapshot into the shown rows by walking both lists in step, announcing each
 * run removed or inserted and each row changed to the attached views. The other methods only read
 * the merged vector: lookup by id is a binary search, and the role table gives QML a name for each
 * field. Both lists must ascend by id without duplicates, or the merge and the lookup go wrong.
 */
#include "ui/message_list_model.h"

#include <algorithm>

// With 1, 2, 4 shown and 2, 3, 4 given, row 0 (id 1) is removed, 2 is compared, 3 is inserted at
// row 1 and 4 is compared.
void MessageListModel::apply(std::vector<MessageBubble> rows) {
  const int before = count();
  size_t i = 0;
  size_t j = 0;
  while (i < shown.size() || j < rows.size()) {
    if (j == rows.size() || (i < shown.size() && shown[i].id < rows[j].id)) {
      // Runs of rows that went are removed together.
      size_t end = i + 1;
      while (end < shown.size() && (j == rows.size() || shown[end].id < rows[j].id)) ++end;
      beginRemoveRows({}, int(i), int(end - 1));
      // The erase pulls the next surviving row down to `i`, so `i` stays where it is.
      shown.erase(shown.begin() + qsizetype(i), shown.begin() + qsizetype(end));
      endRemoveRows();
      continue;
    }
    if (i == shown.size() || rows[j].id < shown[i].id) {
      size_t end = j + 1;
      while (end < rows.size() && (i == shown.size() || rows[end].id < shown[i].id)) ++end;
      beginInsertRows({}, int(i), int(i + (end - j) - 1));
      shown.insert(shown.begin() + qsizetype(i), std::make_move_iterator(rows.begin() + qsizetype(j)),
                   std::make_move_iterator(rows.begin() + qsizetype(end)));
      endInsertRows();
      // Steps over the rows just inserted, which are already up to date and whose sources in
      // `rows` have been moved from.
      i += end - j;
      j = end;
      continue;
    }
    // The ids are equal here; a bubble with no differing field sends no signal, so its delegate is
    // left alone.
    if (!(shown[i] == rows[j])) {
      shown[i] = std::move(rows[j]);
      Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
    ++i;
    ++j;
  }
  // One row gone and one added leaves the count as it was, and then no signal is sent.
  if (count() != before) Q_EMIT countChanged();
}

int MessageListModel::rowOf(qint64 id) const {
  const auto it = std::lower_bound(shown.begin(), shown.end(), id,
                                   [](const MessageBubble& row, qint64 value) { return row.id < value; });
  return it != shown.end() && it->id == id ? int(it - shown.begin()) : -1;
}

// A flat list: rows have no children, so a valid parent has to answer 0.
int MessageListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const MessageBubble& row = shown[size_t(index.row())];
  switch (role) {
    case IdRole:
      return row.id;
    case KeyRole:
      return row.key;
    case SenderIdRole:
      return row.senderId;
    case AvatarRole:
      return row.avatar;
    case NicknameRole:
      return row.nickname;
    case NameLineRole:
      return row.nameLine;
    case TimeTextRole:
      return row.timeText;
    case MineRole:
      return row.mine;
    case MentionedRole:
      return row.mentioned;
    case QuoteRole:
      return row.quote;
    case ImageIdRole:
      return row.imageId;
    case TextRole:
      return row.text;
    case CanReplyRole:
      return row.canReply;
    case CanMentionRole:
      return row.canMention;
    default:
      return {};
  }
}

QHash<int, QByteArray> MessageListModel::roleNames() const {
  return {{IdRole, "messageId"},        {KeyRole, "key"},
          {SenderIdRole, "senderId"},   {AvatarRole, "avatar"},
          {NicknameRole, "nickname"},   {NameLineRole, "nameLine"},
          {TimeTextRole, "timeText"},   {MineRole, "mine"},
          {MentionedRole, "mentioned"}, {QuoteRole, "quote"},
          {ImageIdRole, "imageId"},     {TextRole, "text"},
          {CanReplyRole, "canReply"},   {CanMentionRole, "canMention"}};
}
