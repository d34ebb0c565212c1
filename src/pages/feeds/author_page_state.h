#pragma once
// An author's page: the site profile (kept under "author:" + id and asked again on every visit),
// and the service's follow counts, which reload with every follow change.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QVariant>

#include "ui/async_pane_state.h"

class AppState;
#include <QQuickItem>

class AuthorPageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* appState READ appStateObject WRITE setAppStateObject NOTIFY changed)
  Q_PROPERTY(qint64 userId READ userId WRITE setUserId NOTIFY changed)
  Q_PROPERTY(AsyncPaneState* pane READ pane CONSTANT)
  Q_PROPERTY(AsyncPaneState* followInfo READ followInfo CONSTANT)
  Q_PROPERTY(bool verified READ verified NOTIFY changed)
  Q_PROPERTY(bool isSelf READ isSelf NOTIFY changed)

 public:
  explicit AuthorPageState(QObject* parent = nullptr);

  QObject* appStateObject() const;
  void setAppStateObject(QObject* state);
  qint64 userId() const { return id; }
  void setUserId(qint64 value);
  AsyncPaneState* pane() { return &profilePane; }
  AsyncPaneState* followInfo() { return &infoPane; }
  bool verified() const;
  bool isSelf() const;

  // What the page shows of a "user/info" answer.
  Q_INVOKABLE QVariantMap profileOf(const QVariant& result) const;
  // The line of the service's counts.
  Q_INVOKABLE QString followLine(const QVariant& status) const;
  Q_INVOKABLE void copyUid(QQuickItem* context) const;
  Q_INVOKABLE void openSitePage(QQuickItem* context) const;

 Q_SIGNALS:
  void changed();

 private:
  void follow();

  QPointer<AppState> state;
  qint64 id = 0;
  AsyncPaneState profilePane;
  AsyncPaneState infoPane;
};
