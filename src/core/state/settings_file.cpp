#include "core/state/settings_file.h"

#include <qcoro/qcorofuture.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/outside_json.h"
#include "core/net/api.h"
#include "core/state/app_state_values.h"

SettingsFile::SettingsFile(QString path, QObject* parent) : QObject(parent), filePath(std::move(path)) {}

SettingsFile::~SettingsFile() {
  // Nothing that was handed to save is lost when the owner goes away.
  flush();
}

SettingsFile::Loaded SettingsFile::load(const QDateTime& nowUtc) {
  Loaded loaded;
  removeStaleTemporaries();
  const QFileInfo info(filePath);
  if (!info.exists()) return loaded;
  bool readable = false;
  if (info.isFile() && info.size() < maxBytes) {
    QFile file(filePath);
    if (file.open(QIODevice::ReadOnly)) {
      const QByteArray bytes = file.read(maxBytes);
      if (file.error() == QFile::NoError) {
        Json value = api::decode(bytes);
        if (value.is_object()) {
          loaded.settings = std::move(value);
          readable = true;
        }
      }
    }
  }
  if (readable) return loaded;
  // Keep the user's file: the first write would otherwise replace it with nearly empty settings.
  const QString stamp = nowUtc.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
  QString target = filePath + QStringLiteral(".unreadable-") + stamp;
  for (int n = 2; QFileInfo::exists(target); ++n) {
    target = filePath + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
  }
  if (QFile::rename(filePath, target)) {
    loaded.setAside = QFileInfo(target).fileName();
  } else {
    loaded.writable = false;
  }
  return loaded;
}

QString SettingsFile::writeAtomically(const QString& path, const QByteArray& text) {
  QSaveFile file(path);
  // Unbuffered, so that each write reaches the temporary file at once and its failure (a full
  // disk) shows here: with the device's buffer a small text only fails inside commit(), which
  // would still rename the short temporary over the old file.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString();
  qint64 written = 0;
  while (written < text.size()) {
    const qint64 n = file.write(text.constData() + written, text.size() - written);
    if (n <= 0 || file.error() != QFileDevice::NoError) {
      const QString error = file.errorString();
      file.cancelWriting();
      return error;
    }
    written += n;
  }
  if (!file.flush() || file.error() != QFileDevice::NoError) {
    const QString error = file.errorString();
    file.cancelWriting();
    return error;
  }
  // Some file systems only find out at the sync that the blocks do not fit; commit() ignores a
  // failed sync, so it is asked here.
  if (::fsync(file.handle()) != 0 && errno != EINVAL) {
    const QString error = QString::fromLocal8Bit(std::strerror(errno));
    file.cancelWriting();
    return error;
  }
  // commit() syncs to disk and renames over the old file in one step; on failure the old stays.
  if (!file.commit()) return file.errorString();
  return {};
}

int SettingsFile::removeStaleTemporaries() const {
  // QSaveFile's temporaries are the file's name, a dot and six letters or digits; one that is
  // still there was left by a process that ended in the middle of a write.
  const QFileInfo info(filePath);
  const QDir dir = info.absoluteDir();
  const auto alphanumeric = [](QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
  };
  int removed = 0;
  const QString prefix = info.fileName();
  for (const QString& name :
       dir.entryList({prefix + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden)) {
    const QStringView suffix = QStringView(name).mid(prefix.size() + 1);
    if (suffix.size() != 6 || !std::all_of(suffix.begin(), suffix.end(), alphanumeric)) continue;
    if (QFile::remove(dir.filePath(name))) ++removed;
  }
  return removed;
}

std::exception_ptr SettingsFile::tooLarge(qint64 bytes) {
  if (bytes < maxBytes) return nullptr;
  return std::make_exception_ptr(ApiFailure(
      413,
      QStringLiteral(
          "本机设置已达 %1 MiB，超过可读取的 8 MiB 上限，这次的设置与草稿更改没有保存（上次保存的设置仍在）。"
          "请删除较大的本机草稿后再试。")
          .arg(double(bytes) / (1024 * 1024), 0, 'f', 1)));
}

std::exception_ptr SettingsFile::write(const QString& path, const Json& snapshot) {
  const QByteArray text = encode(snapshot);
  if (auto refused = tooLarge(text.size())) return refused;
  const QString error = writeAtomically(path, text);
  if (error.isEmpty()) return nullptr;
  return std::make_exception_ptr(state_values::FileFailure(error.toStdString()));
}

QByteArray SettingsFile::encode(const Json& settings) {
  const std::string text = settings.dump(-1, ' ', false, Json::error_handler_t::replace);
  return QByteArray(text.data(), qsizetype(text.size()));
}

QCoro::Task<> SettingsFile::save(std::shared_ptr<const Json> snapshot) {
  std::shared_ptr<Completion> done;
  if (pending) {
    // A newer snapshot replaces the one still waiting; its callers wait for this write.
    pending->snapshot = std::move(snapshot);
    done = pending->done;
  } else {
    done = std::make_shared<Completion>();
    pending = Batch{std::move(snapshot), done};
  }
  if (!inFlight) {
    inFlight = true;
    auto task = writer();  // runs on by itself; the batches carry the outcome
    Q_UNUSED(task);
  }
  co_await wait(done);
}

QCoro::Task<> SettingsFile::writer() {
  QPointer<SettingsFile> self(this);
  while (self && self->pending) {
    self->current = std::move(self->pending);
    self->pending.reset();
    const QString path = self->filePath;
    const std::shared_ptr<const Json> snapshot = self->current->snapshot;
    // The snapshot is this write's own copy: encoding it on a worker touches nothing shared.
    self->currentWrite = QtConcurrent::run([path, snapshot] { return write(path, *snapshot); });
    QFuture<std::exception_ptr> future = self->currentWrite;
    const std::exception_ptr error = co_await future;
    if (!self) co_return;
    self->finishCurrent(error);
  }
  if (self) self->inFlight = false;
}

void SettingsFile::finishCurrent(std::exception_ptr error) {
  if (!current) return;
  auto done = current->done;
  current.reset();
  done->finish(std::move(error));
}

void SettingsFile::flush() {
  if (current) {
    currentWrite.waitForFinished();
    finishCurrent(currentWrite.result());
  }
  if (pending) {
    Batch batch = std::move(*pending);
    pending.reset();
    batch.done->finish(write(filePath, *batch.snapshot));
  }
}
