#pragma once
// Drives the engine's code-push updater: checks at most every 30 minutes (or at once when asked),
// downloads a newer patch on the client's track, and keeps the status the patch card shows.
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// What the store needs of the engine's patch updater.
class PatchEngine {
 public:
  enum class Check { Outdated, UpToDate, RestartRequired, Unavailable };
  virtual ~PatchEngine() = default;
  virtual bool available() const = 0;
  virtual std::optional<int> currentPatch() const = 0;
  virtual QCoro::Task<Check> check(QString track) = 0;
  virtual QCoro::Task<> update(QString track) = 0;
  virtual std::optional<int> nextPatch() const = 0;
};

namespace engine_patches {
// The patch the engine loaded at this start (0: the bundled library) and why a patch was refused.
void setLoaded(int patch, const QString& note);
int loaded();
QString loadNote();
// The engine's updater for this deployment.
std::unique_ptr<PatchEngine> makeEngine();
}  // namespace engine_patches

class PatchUpdates : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("owned by AppState")
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool available READ available NOTIFY changed)
  Q_PROPERTY(int currentPatch READ currentPatch NOTIFY changed)
  Q_PROPERTY(int nextPatch READ nextPatch NOTIFY changed)
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(QString track READ track CONSTANT)

 public:
  // `engine` is made on first use when not given; `now` is the clock (tests move it).
  explicit PatchUpdates(std::unique_ptr<PatchEngine> engine = nullptr, QObject* parent = nullptr);
  ~PatchUpdates() override;

  bool busy() const { return running; }
  bool available();
  int currentPatch() const { return current; }
  int nextPatch() const { return next; }
  QString status() const { return text; }
  QString track() const { return trackName; }
  QDateTime lastCheck() const { return last; }

  QCoro::Task<> check(bool force = false);
  Q_INVOKABLE void checkNow();  // the patch card's button: a forced check, not awaited
  void dispose();

  std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

 Q_SIGNALS:
  void changed();

 private:
  PatchEngine& updater();
  void notify();

  std::unique_ptr<PatchEngine> engine;
  QString trackName;
  bool running = false;
  bool disposed = false;
  int current = 0;
  int next = 0;
  QString text = QStringLiteral("等待检查");
  QDateTime last = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
};
