#pragma once
// The bytes of one chat picture by its service id, through the signed-in user's in-memory chat
// image cache (fetched with the identity token on first use). A ChatImage shows them.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include "core/state/app_state.h"

class ChatImageSource : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY sourceChanged)
  Q_PROPERTY(QString imageId READ imageId WRITE setImageId NOTIFY sourceChanged)
  Q_PROPERTY(QByteArray bytes READ bytes NOTIFY loaded)
  Q_PROPERTY(bool loading READ loading NOTIFY loaded)
  Q_PROPERTY(QString errorText READ errorText NOTIFY loaded)

 public:
  using QObject::QObject;
  AppState* appState() const { return state; }
  void setAppState(AppState* value);
  QString imageId() const { return id; }
  void setImageId(const QString& value);
  QByteArray bytes() const { return data; }
  bool loading() const { return busy; }
  QString errorText() const { return error; }

 Q_SIGNALS:
  void sourceChanged();
  void loaded();

 private:
  void reload();
  QCoro::Task<> fetch(int number, QString wanted);

  QPointer<AppState> state;
  QString id;
  QByteArray data;
  QString error;
  bool busy = false;
  int request = 0;
};
