#pragma once
// "通知设置": the master switch, the system notifications with the host's status and the system
// settings button, one switch per kind of notice and the preview switch. NotificationSettingsPage.qml
// is its view; every switch goes to the notice engine through shared::action.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>

#include "core/state/app_state.h"

class NotificationSettingsState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY changed)
  Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY changed)
  Q_PROPERTY(bool enabledAll READ enabledAll NOTIFY changed)
  Q_PROPERTY(bool systemEnabled READ systemEnabled NOTIFY changed)
  Q_PROPERTY(bool showPreview READ showPreview NOTIFY changed)
  Q_PROPERTY(QVariantList kinds READ kinds NOTIFY changed)
  Q_PROPERTY(QString systemSubtitle READ systemSubtitle NOTIFY changed)
  Q_PROPERTY(QString channelLine READ channelLine NOTIFY changed)
  Q_PROPERTY(QString scheduleLine READ scheduleLine NOTIFY changed)
  Q_PROPERTY(QString footnote READ footnote NOTIFY changed)

 public:
  explicit NotificationSettingsState(QObject* parent = nullptr);

  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  QQuickItem* context() const { return item; }
  void setContext(QQuickItem* value);

  bool enabledAll() const;
  bool systemEnabled() const;
  bool showPreview() const;
  QVariantList kinds() const;
  QString systemSubtitle() const;
  QString channelLine() const;
  // Shown in the accent colour while system notifications are on; empty otherwise.
  QString scheduleLine() const;
  QString footnote() const;

  Q_INVOKABLE void setPreference(const QString& key, bool value);
  Q_INVOKABLE void openSystemSettings();

 Q_SIGNALS:
  void changed();

 private:
  QVariantMap status() const;

  QPointer<AppState> state;
  QPointer<QQuickItem> item;
  QMetaObject::Connection engineChanged;
};
