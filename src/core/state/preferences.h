#pragma once
// The user's settings as the file "library.json" holds them: read once at start-up, then rewritten
// whole after each change. Every key has one owner, which reads and writes it through a section of
// its own (SettingsSection for a value, AccountSection for one record per account); the map itself
// is handed to nobody. Without a loaded file (start-up failed, or a test that never loads one)
// changes stay in memory and saving does nothing.
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <exception>
#include <memory>

#include "base/json.h"

class SettingsFile;

class Preferences : public QObject {
  Q_OBJECT
 public:
  explicit Preferences(QObject* parent = nullptr);
  ~Preferences() override;

  // Reads the file at `path` (a missing file gives empty settings); an unreadable one is set aside
  // and the notice says where.
  void load(const QString& path);
  // Writes the settings as they are now; the file's write failure reaches the caller, and the
  // notice tells the user once until a write works again. Settings that could not be moved out of
  // the way are never overwritten: changes then stay in memory.
  QCoro::Task<> persist();
  // Blocks until the newest settings are on disk (the process is about to end).
  void flush();

  // One-time notice about the settings file: it could not be read (and where it was set aside), or
  // a change could not be saved (why, and what to do); empty otherwise, or once dismissed.
  const QString& notice() const { return fileNotice; }
  void dismissNotice();
  // Counts the changes of the settings in memory: a value measured at one revision holds until the
  // next change.
  quint64 revision() const { return changes; }
  // The length of the file's text were the settings written now.
  qint64 encodedSize() const;

 Q_SIGNALS:
  // The notice changed.
  void changed();

 private:
  friend class SettingsSection;
  friend class AccountSection;
  Json value(const std::string& key) const;
  void put(const std::string& key, Json value);
  void erase(const std::string& key);
  void noteWrite(const std::exception_ptr& failure);

  Json map = Json::object();
  std::unique_ptr<SettingsFile> file;
  QString fileNotice;
  bool writable = true;
  bool writeFailing = false;  // since the last write that worked; the notice shows once
  quint64 changes = 0;
};

// One settings key, read and written by its owner. Reads are copies; writes change memory only
// until save().
class SettingsSection {
 public:
  SettingsSection(Preferences& preferences, std::string key);

  const std::string& key() const { return name; }
  // The stored value; null when absent.
  Json read() const;
  void write(Json value);
  void erase();
  QCoro::Task<> save();

 private:
  Preferences* preferences;
  std::string name;
};

// One settings key that maps each account's user id, as decimal text, to that account's value.
class AccountSection {
 public:
  AccountSection(Preferences& preferences, std::string key);

  const std::string& key() const { return section.key(); }
  // The value of `uid`; null when absent.
  Json value(qint64 uid) const;
  // The value of `uid` as an object (empty when none or not an object).
  Json record(qint64 uid) const;
  void write(qint64 uid, Json value);
  QCoro::Task<> save() { return section.save(); }

 private:
  SettingsSection section;
};
