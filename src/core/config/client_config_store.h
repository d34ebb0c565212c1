#pragma once
// The signed client configuration in force: the built-in default at first, then the newest
// envelope that verifies, from the service or from the live announcements; kept in the settings.
#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <functional>

#include "base/json.h"
#include "core/state/preferences.h"

class ServiceApi;

class ClientConfigStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(int revision READ revision NOTIFY changed)
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
  Q_PROPERTY(bool compactCards READ compactCards NOTIFY changed)
  Q_PROPERTY(QStringList bannerOrder READ bannerOrder NOTIFY changed)

 public:
  // Kept in the settings under "signedClientConfig"; fetched from `service`.
  ClientConfigStore(Preferences& preferences, ServiceApi& service, QObject* parent = nullptr);

  const Json& config() const { return current; }
  int revision() const { return currentRevision; }
  bool refreshing() const { return fetching; }

  QCoro::Task<> initialize();
  QCoro::Task<> refresh(bool force = false);
  Q_INVOKABLE void refreshNow();  // the patch card's button: forced, not awaited
  QCoro::Task<bool> accept(Json envelope, bool persist = true);

  Q_INVOKABLE bool enabled(const QString& name) const;
  Q_INVOKABLE QString label(const QString& key, const QString& fallback) const;
  QStringList bannerOrder() const;
  Q_INVOKABLE double bannerHeight(bool mobile) const;
  bool compactCards() const;

  std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

 Q_SIGNALS:
  void changed();

 private:
  SettingsSection stored;
  ServiceApi& service;
  Json current;
  int currentRevision = 0;
  bool fetching = false;
  QDateTime lastRefresh = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
};
