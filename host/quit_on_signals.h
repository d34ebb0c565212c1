#pragma once
// SIGTERM, SIGINT and SIGHUP (the desktop session ending, Ctrl+C, the terminal closing) end the
// client through the event loop like a last window closing, so that aboutToQuit runs and the
// settings write still queued reaches the disk. The handler only writes a byte to a pipe; the
// loop reads it and quits.
#include <QObject>

class QSocketNotifier;

class QuitOnSignals : public QObject {
 public:
  // Installs the handlers; one instance per process, made right after the application.
  explicit QuitOnSignals(QObject* parent = nullptr);
  ~QuitOnSignals() override;

 private:
  void received();
  QSocketNotifier* notifier = nullptr;
};
