#pragma once
// Copies of what the client reads from the site: a small memory layer in front of one file per
// entry in "browse-cache". Reads never fail (they give none); writes never fail (errors are
// swallowed) and never leave a partial entry under its final name.
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <list>
#include <memory>
#include <optional>

#include "base/completion.h"
#include "base/json.h"
#include "base/serial_queue.h"

namespace http {
class HttpClient;
}

namespace browse_cache {
// "site:" + uid + ":" + path + ":" + the parameters as JSON with sorted keys and text values.
QString browsingKey(qint64 uid, const QString& path, const Json& params = Json());
// Only list and detail reads without a status filter or an exclude_view of 1 are cached and shared.
bool cacheableRead(const QString& path, const Json& params = Json());
// The entry file name of a key: 64 lower-case hex digits of its SHA-256, plus ".bin".
QString entryName(const QString& key);
}  // namespace browse_cache

class BrowseCache : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 maxBytes = 201326592;  // disk layer limits, kept by the trim
  static constexpr int maxFiles = 1800;
  static constexpr qint64 maxEntryBytes = 12582912;  // larger entries are neither written nor read
  static constexpr qint64 maxMemoryEntryBytes = 2097152;
  static constexpr qint64 maxMemoryBytes = 8388608;
  static constexpr int maxMemoryEntries = 48;
  static constexpr qint64 defaultMaxAge = 30LL * 86400;  // seconds

  struct Size {
    qint64 bytes = 0;
    int entries = 0;
  };

  explicit BrowseCache(QObject* parent = nullptr);
  ~BrowseCache() override;

  // The one instance of the process, made on first use.
  static BrowseCache& shared();

  QString directory() const { return dir; }
  void setDirectory(const QString& directory) { dir = directory; }
  bool cacheEnabled() const { return enabled; }
  void setCacheEnabled(bool on) { enabled = on; }
  int generation() const { return gen; }

  // The memory copy, if one is at most maxAge seconds old. Shared, not copied: callers copy before
  // changing it.
  std::shared_ptr<const Json> peekJson(const QString& key, qint64 maxAge = defaultMaxAge);
  // The memory copy, else the disk entry (put into memory on a hit).
  std::shared_ptr<const Json> json(const QString& key, qint64 maxAge = defaultMaxAge);
  // The disk entry's bytes when it is a regular file of at most 12 MiB and at most maxAge old.
  std::optional<QByteArray> read(const QString& key, qint64 maxAge = defaultMaxAge);

  // Stores an object under the generation the caller took before its network read.
  QCoro::Task<> putJson(QString key, Json value, int generation);
  QCoro::Task<> write(QString key, QByteArray bytes, int generation, bool trim = true);
  // The bytes of an https image; cached under "image:" + address unless its path is under "/media/".
  QCoro::Task<QByteArray> image(QString address, QMap<QByteArray, QByteArray> headers = {});
  QCoro::Task<> clear();
  QCoro::Task<Size> size();

  // Tests move the clock; the default is the wall clock.
  void setClock(std::function<QDateTime()> clock) { now = std::move(clock); }
  int writesSinceLastTrim() const { return writesSinceTrim; }
  bool imageInMemory(const QString& address) const;
  // What the two memory layers count against their bounds.
  qint64 memoryLayerBytes() const { return memoryBytes; }
  qint64 imageLayerBytes() const { return imageBytes; }

 private:
  struct MemoryEntry {
    QString key;
    QDateTime at;
    qint64 bytes = 0;
    std::shared_ptr<const Json> value;
  };
  struct ImageEntry {
    QString key;
    QByteArray bytes;
  };

  void checkRoot();
  void remember(const QString& key, std::shared_ptr<const Json> value, const QDateTime& at, qint64 bytes);
  // An object equal to one the layer already holds under another key (a page's pane stores the
  // answer its site read stored a moment before) is kept as that one: each entry still counts its
  // bytes against the bound, but the memory is taken once.
  std::shared_ptr<const Json> heldOnce(std::shared_ptr<const Json> value, qint64 bytes) const;
  void rememberImage(const QString& key, const QByteArray& bytes);
  void diskWrite(const QString& key, const QByteArray& bytes, int generation, bool trim);
  void trimNow();
  QStringList entryFiles() const;
  QString entryPath(const QString& key) const;
  QCoro::Task<QByteArray> fetchImage(QString key, QString address, QMap<QByteArray, QByteArray> headers,
                                     bool cacheable);
  http::HttpClient* client();

  QString dir;
  bool enabled = true;
  int gen = 0;
  SerialQueue serial;
  std::list<MemoryEntry> memory;
  QHash<QString, std::list<MemoryEntry>::iterator> memoryIndex;
  qint64 memoryBytes = 0;
  QString memoryRoot;
  bool memoryRootSet = false;
  std::list<ImageEntry> imageMemory;
  QHash<QString, std::list<ImageEntry>::iterator> imageIndex;
  qint64 imageBytes = 0;
  struct Fetch {
    std::shared_ptr<Completion> done;
    std::shared_ptr<QByteArray> bytes;
  };
  QHash<QString, Fetch> imageFetches;
  QPointer<http::HttpClient> imageClient;
  int writesSinceTrim = 0;
  QDateTime lastTrim;
  std::function<QDateTime()> now;
};
