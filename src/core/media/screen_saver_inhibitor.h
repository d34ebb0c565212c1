#pragma once
// Keeps the display awake while something plays, through the desktop's org.freedesktop.ScreenSaver
// service on the session bus. Without a bus or a service it does nothing.
#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusPendingCallWatcher;

class ScreenSaverInhibitor : public QObject {
  Q_OBJECT
 public:
  explicit ScreenSaverInhibitor(QObject* parent = nullptr);
  ScreenSaverInhibitor(QDBusConnection connection, QObject* parent);
  ~ScreenSaverInhibitor() override;

  // True asks for the inhibit, false gives it back. Calls are asynchronous; the last wish wins.
  void setActive(bool active);
  bool active() const { return wanted; }
  bool holding() const { return cookie != 0; }
  // An Inhibit call still waits for the service's answer.
  bool waiting() const { return pending != nullptr; }

 Q_SIGNALS:
  void holdingChanged();

 private:
  void request();
  void release();

  QDBusConnection bus;
  bool wanted = false;
  QDBusPendingCallWatcher* pending = nullptr;  // the Inhibit call not answered yet
  uint cookie = 0;
};
