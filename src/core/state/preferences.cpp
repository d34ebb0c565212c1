/*
 * Keeps the settings as one JSON map in memory and hands it whole to a SettingsFile for writing.
 * Sections change the map through put and erase, which touch memory only; persist then passes a
 * copy to the file, and noteWrite turns the outcome into the notice. Nothing is written until load
 * has created the file.
 */
#include "core/state/preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include "base/failure.h"
#include "core/net/api.h"
#include "core/state/settings_file.h"

Preferences::Preferences(QObject* parent) : QObject(parent) {}

Preferences::~Preferences() {
  if (file) file->flush();
}

void Preferences::load(const QString& path) {
  // Replacing an earlier file destroys it, which flushes its waiting snapshot before the new one
  // is read.
  file = std::make_unique<SettingsFile>(path);
  SettingsFile::Loaded loaded = file->load();
  map = std::move(loaded.settings);
  // Loading counts as a change, so a size measured before it is not taken for the new map's.
  ++changes;
  writable = loaded.writable;
  if (!loaded.setAside.isEmpty()) {
    // setAside is a bare file name; the notice needs the directory in front of it.
    const QString aside = QFileInfo(path).absoluteDir().filePath(loaded.setAside);
    fileNotice = QStringLiteral("本机设置文件无法读取，已另存为 %1，当前使用默认设置。")
                     .arg(QDir::toNativeSeparators(aside));
  } else if (!loaded.writable) {
    fileNotice = QStringLiteral("本机设置文件无法读取，当前使用默认设置，本次的设置更改不会保存。");
  }
  Q_EMIT changed();
}

QCoro::Task<> Preferences::persist() {
  if (!file || !writable) co_return;
  // The map as it is now; encoding and writing happen off the event loop.
  auto snapshot = std::make_shared<const Json>(map);
  // This object may be destroyed while the save is suspended. The pointer then reads null and the
  // notice is skipped, while the failure, held in a local, still reaches the caller.
  QPointer<Preferences> self(this);
  std::exception_ptr failure;
  try {
    co_await file->save(std::move(snapshot));
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) self->noteWrite(failure);
  if (failure) std::rethrow_exception(failure);
}

void Preferences::noteWrite(const std::exception_ptr& failure) {
  if (!failure) {
    // A write that works rearms the notice for the next failure but leaves the current text until
    // it is dismissed.
    writeFailing = false;
    return;
  }
  // The caller gets the failure too; the user hears of it once until a write works again.
  if (writeFailing) return;
  writeFailing = true;
  QString text;
  try {
    std::rethrow_exception(failure);
  } catch (const ApiFailure& refused) {
    // An ApiFailure, such as the 413 for too large a text, already carries words for the user;
    // other failures get the path and reason added.
    text = refused.message();
  } catch (...) {
    text = QStringLiteral("本机设置未能保存到 %1（%2），这次的更改只保留到退出。请检查磁盘空间与文件权限。")
               .arg(QDir::toNativeSeparators(file->path()), api::failureText(failure));
  }
  fileNotice = text;
  Q_EMIT changed();
}

void Preferences::flush() {
  if (file) file->flush();
}

void Preferences::dismissNotice() {
  if (fileNotice.isEmpty()) return;
  fileNotice.clear();
  Q_EMIT changed();
}

Json Preferences::value(const std::string& key) const { return api::member(map, key.c_str()); }

void Preferences::put(const std::string& key, Json value) {
  map[key] = std::move(value);
  ++changes;
}

void Preferences::erase(const std::string& key) {
  map.erase(key);
  ++changes;
}

// Encodes the whole map on each call, so callers do well to keep the result until revision()
// moves.
qint64 Preferences::encodedSize() const { return SettingsFile::encode(map).size(); }

// ---- sections ----

SettingsSection::SettingsSection(Preferences& owner, std::string key)
    : preferences(&owner), name(std::move(key)) {}

Json SettingsSection::read() const { return preferences->value(name); }

void SettingsSection::write(Json value) { preferences->put(name, std::move(value)); }

void SettingsSection::erase() { preferences->erase(name); }

QCoro::Task<> SettingsSection::save() { return preferences->persist(); }

AccountSection::AccountSection(Preferences& owner, std::string key) : section(owner, std::move(key)) {}

Json AccountSection::value(qint64 uid) const {
  const Json all = section.read();
  return api::member(all, std::to_string(uid).c_str());
}

Json AccountSection::record(qint64 uid) const { return api::object(value(uid)); }

void AccountSection::write(qint64 uid, Json value) {
  // A stored value that is not an object counts as empty here, so this write replaces it with a
  // fresh map; other accounts' records are otherwise carried over.
  Json all = api::object(section.read());
  all[std::to_string(uid)] = std::move(value);
  section.write(std::move(all));
}
