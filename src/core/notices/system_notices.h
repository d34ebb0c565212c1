#pragma once
// The application's end of the host's notification channel: which account owns system
// notifications and whether they are on, notices to show, the permission status and request, the
// system's notification settings, and a clicked notification taken back once. A host without the
// channel means "not supported" for configure, status and takeOpen.
#include <qcoro/qcorotask.h>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "base/json.h"

class SystemNotices {
 public:
  // origin: the service origin the host is told with each configure.
  explicit SystemNotices(QString origin) : serviceOrigin(std::move(origin)) {}
  ~SystemNotices();
  SystemNotices(const SystemNotices&) = delete;
  SystemNotices& operator=(const SystemNotices&) = delete;

  QCoro::Task<> configure(qint64 uid, bool enabled, Json preferences, Json cursors = Json::object());
  QCoro::Task<QVariantMap> status();
  QCoro::Task<QVariantMap> takeOpen();
  QCoro::Task<> show(QVariantMap alert);
  QCoro::Task<bool> request();
  QCoro::Task<> settings();

  // Run (not awaited) when the host calls "opened"; setting it installs this bridge as the
  // channel's handler of calls from the host, each answered with null at once.
  void setOnOpen(std::function<void()> callback);

 private:
  QString serviceOrigin;
  std::function<void()> onOpen;
};
