#pragma once
// The set of notices the account has read, carried across devices: keys read here go to the
// client's service, keys read elsewhere come back from it, and replies and likes read here are
// marked read on the site too. Kept per account in the settings under "noticeReadSync".
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "base/completion.h"
#include "base/json.h"
#include "core/state/preferences.h"

class Session;

namespace notice_read_sync {
// Whether `key` is a NoticeKey whose read state may leave this device.
bool validNoticeKey(const QString& key);
inline constexpr int listCap = 512;
inline constexpr int siteBatch = 30;
inline constexpr int serviceBatch = 60;
}  // namespace notice_read_sync

class NoticeReadSync : public QObject {
  Q_OBJECT
 public:
  using Apply = std::function<void(const QStringList& readKeys)>;
  NoticeReadSync(Session& session, Preferences& preferences, Apply applyReads, QObject* parent = nullptr);
  ~NoticeReadSync() override;

  bool contains(const QString& key) const;
  // Records keys as read; `website` false when the site knows them already.
  void confirm(const QStringList& keys, bool website = true);
  // One exchange with the site and the service per account; a second call meanwhile joins it.
  QCoro::Task<> sync();

 private:
  QCoro::Task<> runSync();
  Json data() const;
  QStringList keys(const Json& record, const char* name) const;
  void store(Json record);

  Session& state;
  AccountSection section;
  Apply applyReads;
  std::shared_ptr<Completion> flight;
  QString flightKey;
};
