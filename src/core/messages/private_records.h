#pragma once
// Private messages as the service writes them, the paths of their endpoints, the process-wide
// drafts of unsent messages, and how a recipient search is read.
#include <QHash>
#include <QString>
#include <optional>

#include "base/json.h"

namespace private_messages {

// "/dm/v1/peer?id=" + peer.
QString peerPath(qint64 peer);
// "/dm/v1/messages?peer=" + peer + suffix ("", "&after=N" or "&before=N").
QString threadPath(qint64 peer, const QString& suffix = {});
inline const QString messagesPath = QStringLiteral("/dm/v1/messages");
inline const QString readPath = QStringLiteral("/dm/v1/read");
inline const QString blockPath = QStringLiteral("/dm/v1/block");
inline const QString blocksPath = QStringLiteral("/dm/v1/blocks");
// "/dm/v1/conversations", with "?before=" + id for an id of 1 or more.
QString conversationsPath(qint64 before);

// A site user id as the recipient search reads it: 1 to 13 digits without a leading zero.
bool isUserId(const QString& search);

// The composer of one conversation as it is kept between two openings: text, attached picture
// and the body that did not get through.
struct Buffer {
  QString text;
  std::optional<Json> image;
  std::optional<Json> pending;
};
// "uid:routeId", the key of both stores.
QString draftKey(qint64 uid, qint64 routeId);
// What an opening finds under `key`: the buffer, else the plain draft text, else nothing.
Buffer restore(const QString& key);
// Kept for the life of the process, without a cap.
void keep(const QString& key, const Buffer& buffer);
// Empties both stores (logout): no text of one account reaches the next.
void clearPrivateDrafts();
int keptDrafts();

}  // namespace private_messages
