#pragma once
// The settings file "library.json": read once at start-up, rewritten whole after every change.
// Writes are atomic (temporary file, flush, rename), run one at a time off the event loop, and are
// coalesced: while one write is in flight only the newest snapshot waits behind it. A file that
// cannot be read is set aside beside it instead of being overwritten.
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>
#include <exception>
#include <memory>
#include <optional>

#include "base/completion.h"
#include "base/json.h"

class SettingsFile : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 maxBytes = 8388608;  // files this large or larger are not read

  struct Loaded {
    Json settings = Json::object();
    QString setAside;      // file name the unreadable file was moved to, or empty
    bool writable = true;  // false when an unreadable file could not be moved out of the way
  };

  explicit SettingsFile(QString path, QObject* parent = nullptr);
  ~SettingsFile() override;

  const QString& path() const { return filePath; }

  // Reads the file; a missing file gives empty settings. Temporaries an interrupted write left
  // beside it are removed first. A file that is too large, unreadable,
  // not JSON or not an object is renamed to "library.json.unreadable-" + a UTC time stamp.
  Loaded load(const QDateTime& nowUtc = QDateTime::currentDateTimeUtc());

  // Writes `snapshot` after the write in flight; completes once a write holding this snapshot or a
  // newer one has finished, with that write's failure. The snapshot is encoded off the event loop.
  // A snapshot whose text would be maxBytes or more is not written, since the next start would
  // set such a file aside: the file keeps the last snapshot that fitted, and the write fails
  // with ApiFailure 413 and a text that tells the user what to do.
  QCoro::Task<> save(std::shared_ptr<const Json> snapshot);
  // Blocks until the newest text handed to save is on disk (used when the process is about to end).
  void flush();
  bool idle() const { return !inFlight && !pending; }

  // Writes `text` to `path` atomically; an empty result means success, else the error text. Every
  // write and the flush are checked before the rename: on any failure the old file stays whole.
  static QString writeAtomically(const QString& path, const QByteArray& text);
  // What the next start could not read is not written: the failure of a too-large text, or none.
  static std::exception_ptr tooLarge(qint64 bytes);
  // The file's text of a settings map: compact UTF-8 JSON.
  static QByteArray encode(const Json& settings);

 private:
  struct Batch {
    std::shared_ptr<const Json> snapshot;
    std::shared_ptr<Completion> done;
  };
  // The outcome of one write: its failure, or none.
  static std::exception_ptr write(const QString& path, const Json& snapshot);
  QCoro::Task<> writer();
  int removeStaleTemporaries() const;
  void finishCurrent(std::exception_ptr error);

  QString filePath;
  std::optional<Batch> pending;  // the newest snapshot not yet started
  std::optional<Batch> current;  // the snapshot being written
  QFuture<std::exception_ptr> currentWrite;
  bool inFlight = false;
};
