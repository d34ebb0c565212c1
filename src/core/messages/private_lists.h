#pragma once
// The three list screens of private messages: the conversations ("inbox"), the recipient search
// ("dmPeople") and the block list ("dmBlocks"): what each reads and how its rows read.
#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>

#include "base/json.h"

class Session;
class SiteReads;

namespace private_lists {

// The answer a screen shows: the recipient search reads the site, the other two ask the service
// with the identity. "dmPeople" with an empty search answers {"data": []} without asking; no
// session (the state is gone) fails with 409.
QCoro::Task<Json> load(SiteReads* reads, Session* session, QString kind, qint64 routeId, QString search,
                       int page);

struct Row {
  qint64 id = 0;  // the user a tap or the button acts on
  QString avatar;
  QString title;
  QString subtitle;
  bool operator==(const Row&) const = default;
};
// The rows of an answer; the signed-in user `me` is never a recipient.
QList<Row> rows(const QString& kind, const Json& answer, qint64 me);

QString title(const QString& kind);
QString emptyTitle(const QString& kind, const QString& search);
QString emptyText(const QString& kind);
// "加载更早的会话": the conversations say more follow; the id the next page starts before.
bool hasMore(const QString& kind, const Json& answer);
qint64 nextBefore(const Json& answer);

}  // namespace private_lists
