#pragma once
// What the editor sends to the site: the post's statuses and their labels, the checks a post must
// pass before it is sent, the request body and the endpoint it goes to.
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "base/json.h"
#include "core/authoring/draft_record.h"

namespace authoring {

// The six site statuses with their labels, in the order the pages list them.
const QList<QPair<QString, QString>>& postStatusLabels();
QString statusLabel(const QString& status);  // the status itself when it is unknown
bool knownStatus(const QString& status);

// The tag text split at "," and "，", trimmed, empty and repeated pieces dropped, the first 20.
QStringList tags(const QString& tagText);

// A cover must be an https address the client would open; an empty cover is fine.
bool coverAccepted(const QString& thumb);
// A schedule is Shanghai time with at least the hour and lies after `now`.
bool scheduleAccepted(const QString& schedule, const QDateTime& now);

// The body sent to `endpoint`; `body` is the cleaned body HTML.
Json postPayload(const DraftRecord& draft, const QString& body, qint64 postId);
QString endpoint(qint64 postId, const QString& oldStatus);

}  // namespace authoring
