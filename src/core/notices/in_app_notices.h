#pragma once
// The notice engine of the signed-in account. What the application state needs of it: stopping
// the host's system notifications, pausing, clearing, and confirming reads done on the site.
// Polling, sources and the banner arrive with the notice subsystem.
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

class AppState;

class InAppNotices : public QObject {
  Q_OBJECT
 public:
  explicit InAppNotices(AppState& state, QObject* parent = nullptr);
  ~InAppNotices() override;

  bool foreground() const { return inForeground; }
  int generation() const { return noticeGeneration; }

  // Foreground again: polling restarts with the notice subsystem.
  void start();
  // Foreground off; results of polls in flight are dropped.
  void pause(bool notify = true);
  // Drops every notice and cursor of the account.
  void clear();
  // Tells the host to stop showing and clear system notifications ("configure" with uid 0 and
  // enabled false). A host without the channel is fine; other channel failures reach the caller.
  QCoro::Task<> stopSystem();
  // Reads the user made on the site itself; kept by the read sync of the notice subsystem.
  void confirmSiteRead(const QString& action, bool all, const QStringList& ids);

 Q_SIGNALS:
  void changed();

 private:
  AppState& state;
  bool inForeground = true;
  int noticeGeneration = 0;
};
