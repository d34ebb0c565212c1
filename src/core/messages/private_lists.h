#pragma once
// The three list screens of private messages: the conversations ("inbox"), the recipient search
// ("dmPeople") and the block list ("dmBlocks"): what each reads and how its rows read.
#include <qcoro/qcorotask.h>
#include <QList>
#include <QPointer>
#include <QString>

#include "base/json.h"

class AppState;

namespace private_lists {

// The answer a screen shows. "dmPeople" with an empty search answers {"data": []} without asking.
QCoro::Task<Json> load(QPointer<AppState> state, QString kind, qint64 routeId, QString search, int page);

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
