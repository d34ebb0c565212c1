#pragma once
// The rows of a conversation (a chat room, a private thread) as message bubbles show them, in id
// order. A new snapshot is applied as the rows that came, went or changed, so the list keeps its
// delegates and its scroll position while messages arrive.
#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QString>
#include <vector>

// One message as its bubble draws it; every rule that decides a text or a flag is applied before.
struct MessageBubble {
  qint64 id = 0;
  QString key;  // unique in the list: room or peer + ":" + id
  qint64 senderId = 0;
  QString avatar;  // the author's picture address
  QString nickname;
  QString nameLine;  // "我 · " when mine, nickname, "  ·  UID " and the id
  QString timeText;
  bool mine = false;
  bool mentioned = false;
  QString quote;    // "回复 …：…" of a message it answers, or empty
  QString imageId;  // the chat picture, or empty
  QString text;
  bool canReply = false;
  bool canMention = false;  // a long press on the avatar or a tap on the name mentions the author
  bool operator==(const MessageBubble&) const = default;
};

class MessageListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the conversation pages")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role {
    IdRole = Qt::UserRole + 1,
    KeyRole,
    SenderIdRole,
    AvatarRole,
    NicknameRole,
    NameLineRole,
    TimeTextRole,
    MineRole,
    MentionedRole,
    QuoteRole,
    ImageIdRole,
    TextRole,
    CanReplyRole,
    CanMentionRole,
  };

  using QAbstractListModel::QAbstractListModel;

  // `rows` in ascending id order.
  void apply(std::vector<MessageBubble> rows);
  const std::vector<MessageBubble>& rows() const { return shown; }
  int count() const { return int(shown.size()); }
  // The row of a message id, or -1.
  int rowOf(qint64 id) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 Q_SIGNALS:
  void countChanged();

 private:
  std::vector<MessageBubble> shown;
};
