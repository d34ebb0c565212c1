#pragma once
// The account's receipts of daily check-ins from every client (this one, the other desktop and
// mobile clients, the cloud service), exchanged with the client's service so that each client can
// say which client checked in and how. Kept per account in the settings under "checkinReceipts".
#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "base/completion.h"
#include "base/json.h"
#include "core/state/preferences.h"

class NoticeReadSync;
class Session;

namespace checkin_receipts {

inline constexpr int keptCap = 14;
inline constexpr int pendingCap = 10;
inline constexpr int readSentCap = 30;

// "checkin:" + the UTC day number of `time`.
QString dayKey(const QDateTime& time);
// The receipt {"key", "time", "client", "method"} of any value, or none: a time that parses within
// 14 days back and 60 s ahead of `now`, and a known client with a method it can use.
std::optional<Json> checkinReceipt(const Json& value, const QDateTime& now);

}  // namespace checkin_receipts

class CheckinReceipts : public QObject {
  Q_OBJECT
 public:
  // Where receipts meet the rest of the account: the notice engine hears of a new receipt and
  // keeps the read state of notices, and the cloud check-in lends its token.
  struct Peers {
    std::function<void(const Json& receipt)> announce;
    std::function<NoticeReadSync&()> readSync;
    std::function<QCoro::Task<QString>()> cloudToken;
  };

  CheckinReceipts(Session& session, Preferences& preferences, Peers peers, QObject* parent = nullptr);
  ~CheckinReceipts() override;

  // This client's receipt of now ("macos" for the desktop client, as the service knows it).
  QCoro::Task<> record(QString method);
  QCoro::Task<> accept(Json receipt);
  // The kept receipts after the exchange (newest first); empty when the account changed.
  QCoro::Task<Json> sync();
  // Tells the service which check-in receipts were read here.
  QCoro::Task<> syncReads();
  Json events() const;

 Q_SIGNALS:
  void changed();

 private:
  Json data() const;
  QStringList pending(const Json& log) const;
  void store(Json events, const QStringList& pending);
  QCoro::Task<QString> token();
  QCoro::Task<Json> runSync();

  Session& state;
  AccountSection section;
  Peers peers;
  std::shared_ptr<Completion> flight;
  std::shared_ptr<Json> flightResult;
  QString flightKey;
};
