#pragma once
// The state of one chat room: its recent messages in id order, and what the user is composing in
// it (text, attached picture, reply target, mentions, the frame waiting for its echo).
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <map>
#include <optional>

#include "base/json.h"

struct ChatRoom {
  static constexpr int keep = 300;
  static constexpr qint64 maxAgeSeconds = 604800;  // seven days
  static constexpr int maxMentions = 5;

  std::map<qint64, Json> messages;  // by id, ascending
  QString draft;
  std::optional<Json> image;    // the uploaded picture attached to the draft
  std::optional<Json> reply;    // the message the draft answers
  std::optional<Json> pending;  // the last send frame not yet echoed; a retry sends it unchanged
  bool sending = false;
  bool hasOlder = false;
  bool loadingOlder = false;
  bool loaded = false;
  bool failed = false;
  QList<QPair<qint64, QString>> mentions;  // user id -> inserted mention text, in insertion order

  qint64 lowestId() const { return messages.empty() ? 0 : messages.begin()->first; }
  int count() const { return int(messages.size()); }

  // Takes a history page, an older page or a "message" frame: the messages of `channel` stored by
  // id (a later copy replaces an earlier one), "has_older" honoured when present, the room cut to
  // its 300 highest ids, and messages more than seven days before `now` dropped. An echo of the
  // pending frame by `me` completes it; true when it did.
  bool merge(const Json& page, const QString& channel, qint64 me, const QDateTime& now);

  // The mention ids whose mark still stands in the draft, in insertion order.
  QList<qint64> liveMentions() const;
  // Forgets the mentions whose mark is gone from the draft.
  void pruneMentions();
};
