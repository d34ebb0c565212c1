#include "core/state/settings_file.h"

#include <qcoro/qcorofuture.h>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

#include "core/net/api.h"
#include "core/state/app_state_values.h"

SettingsFile::SettingsFile(QString path, QObject* parent) : QObject(parent), filePath(std::move(path)) {}

SettingsFile::~SettingsFile() {
  // Nothing that was handed to save is lost when the owner goes away.
  flush();
}

SettingsFile::Loaded SettingsFile::load(const QDateTime& nowUtc) {
  Loaded loaded;
  const QFileInfo info(filePath);
  if (!info.exists()) return loaded;
  bool readable = false;
  if (info.isFile() && info.size() < maxBytes) {
    QFile file(filePath);
    if (file.open(QIODevice::ReadOnly)) {
      const QByteArray bytes = file.read(maxBytes);
      if (file.error() == QFile::NoError) {
        Json value = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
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
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  if (file.write(text) != text.size()) {
    const QString error = file.errorString();
    file.cancelWriting();
    return error;
  }
  // commit() flushes to disk and renames over the old file in one step.
  if (!file.commit()) return file.errorString();
  return {};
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
