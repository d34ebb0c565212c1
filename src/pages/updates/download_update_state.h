#pragma once
// The progress dialog of a release download: starts the verified download once shown, follows its
// progress, and closes with the package, or with none when the user closes it after a failure.
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>
#include <QObject>
#include <QString>
#include <optional>

#include "base/json.h"
#include "core/updates/release_updates.h"

class Completion;

class DownloadUpdateState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by ReleaseUpdatesState")
  Q_PROPERTY(double progress READ progress NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  Q_PROPERTY(QString progressText READ progressText NOTIFY changed)

 public:
  DownloadUpdateState(Json release, QString directory, updates::DownloadTimeouts timeouts = {},
                      QObject* parent = nullptr);
  ~DownloadUpdateState() override;

  double progress() const { return fraction; }
  QString error() const { return failure.value_or(QString()); }
  bool failed() const { return failure.has_value(); }
  // The error, or the whole percentage and what follows the download.
  QString progressText() const;

  // After the dialog's first frame; later calls do nothing.
  Q_INVOKABLE void start();
  // Only after a failure: the dialog closes with none.
  Q_INVOKABLE void close();

  // The verified package, or none.
  QCoro::Task<std::optional<QString>> result();

 Q_SIGNALS:
  void changed();
  void finished();

 private:
  QCoro::Task<> run();
  void finish(std::optional<QString> file);

  Json release;
  QString directory;
  updates::DownloadTimeouts timeouts;
  bool started = false;
  double fraction = 0;
  std::optional<QString> failure;
  std::optional<QString> package;
  std::shared_ptr<Completion> done;
};
