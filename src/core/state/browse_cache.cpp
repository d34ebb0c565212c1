/*
 * Keeps JSON answers and images under string keys, in memory lists that evict the oldest insertion
 * first and in files named by the key's hash. A JSON read tries memory, then disk, and copies a
 * disk hit into memory; an image request tries memory, a pending fetch of the same key, disk and
 * then the network. Writing, clearing and counting files are steps of one serial queue, while
 * reads open files directly. Clearing raises a generation number, and work begun under an older
 * number finds the mismatch and stores nothing. While the directory is empty, JSON and disk reads
 * miss.
 */
#include "core/state/browse_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <map>

#include "base/failure.h"
#include "base/outside_json.h"
#include "core/diagnostics/zone.h"
#include "core/net/http_client.h"

namespace browse_cache {

namespace {
// A parameter value as text: text as it is, anything else by its ordinary JSON form, so that 1 and
// "1" give the same key.
std::string valueText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}
}  // namespace

// The uid in the key keeps the answers of different accounts apart. For uid 7, path "post/list"
// and {"page": 2} the key is site:7:post/list:{"page":"2"}. Parameters that are not an object
// encode as {}, the same as an empty object.
QString browsingKey(qint64 uid, const QString& path, const Json& params) {
  std::map<std::string, std::string> sorted;
  if (params.is_object()) {
    for (auto it = params.begin(); it != params.end(); ++it) sorted[it.key()] = valueText(it.value());
  }
  Json encoded = Json::object();
  for (const auto& [key, value] : sorted) encoded[key] = value;
  // The replace handler swaps invalid UTF-8 for U+FFFD, where the default handler would throw.
  return QStringLiteral("site:") + QString::number(uid) + QLatin1Char(':') + path + QLatin1Char(':') +
         QString::fromStdString(encoded.dump(-1, ' ', false, Json::error_handler_t::replace));
}

bool cacheableRead(const QString& path, const Json& params) {
  static const QStringList paths = {QStringLiteral("category/list"), QStringLiteral("post/list"),
                                    QStringLiteral("post/search"),   QStringLiteral("post/rank"),
                                    QStringLiteral("post/info"),     QStringLiteral("user/info"),
                                    QStringLiteral("user/post"),     QStringLiteral("user/list")};
  if (!paths.contains(path)) return false;
  if (!params.is_object()) return true;
  // A null status counts as absent, but an empty string or 0 is a filter and rules out caching.
  if (auto status = params.find("status"); status != params.end() && !status->is_null()) return false;
  if (auto exclude = params.find("exclude_view"); exclude != params.end()) {
    // The number may arrive as 1 or 1.0, so it is compared as a double; the text "1" is tested
    // separately. A value of 0 stays cacheable.
    if (exclude->is_number() && exclude->get<double>() == 1.0) return false;
    if (exclude->is_string() && exclude->get<std::string>() == "1") return false;
  }
  return true;
}

// Hashing gives a name of fixed length without path separators, whatever characters the key
// contains. The key cannot be read back from the name.
QString entryName(const QString& key) {
  return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex()) +
         QStringLiteral(".bin");
}

}  // namespace browse_cache

namespace {
// Trimming, clearing and counting go through this test, so they pass over foreign files in the
// directory, and over ".pending" files too.
bool isEntryName(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}\\.bin$"));
  return pattern.match(name).hasMatch();
}
// A start value for the last trim that lies far in the past, so the first successful write finds
// the 30 seconds long over and trims.
const QDateTime& epoch2000() {
  static const QDateTime at(QDate(2000, 1, 1), QTime(0, 0));
  return at;
}
}  // namespace

BrowseCache::BrowseCache(QObject* parent)
    : QObject(parent), lastTrim(epoch2000()), now([] { return QDateTime::currentDateTime(); }) {}

BrowseCache::~BrowseCache() {
  // Callers waiting on queued steps resume here, while every member they may read is whole.
  serial.close();
}

BrowseCache& BrowseCache::shared() {
  static BrowseCache* instance = new BrowseCache();  // kept for the whole process
  return *instance;
}

QString BrowseCache::entryPath(const QString& key) const {
  return dir + QLatin1Char('/') + browse_cache::entryName(key);
}

// Setting the directory changes just the path. The JSON memory of the former directory is dropped
// here, on the next lookup or store, so entries from one directory are not served for another.
void BrowseCache::checkRoot() {
  if (memoryRootSet && memoryRoot == dir) return;
  memory.clear();
  memoryIndex.clear();
  memoryBytes = 0;
  memoryRoot = dir;
  memoryRootSet = true;
}

std::shared_ptr<const Json> BrowseCache::peekJson(const QString& key, qint64 maxAge) {
  checkRoot();
  if (!enabled || dir.isEmpty()) return nullptr;
  auto found = memoryIndex.find(key);
  if (found == memoryIndex.end()) return nullptr;
  const MemoryEntry& entry = *found.value();
  // Ages are compared in milliseconds: with maxAge 60, an entry 60000 ms old is served and one of
  // 60001 ms is not. An expired entry stays in the list until it is replaced, evicted or cleared.
  if (entry.at.msecsTo(now()) > maxAge * 1000) return nullptr;
  return entry.value;
}

std::shared_ptr<const Json> BrowseCache::json(const QString& key, qint64 maxAge) {
  if (auto hit = peekJson(key, maxAge)) return hit;
  const int started = gen;
  const auto bytes = read(key, maxAge);
  if (!bytes || started != gen || !enabled) return nullptr;
  Json value = api::decode(*bytes);
  if (!value.is_object()) return nullptr;
  // The memory copy takes the file's modification time, not the present, so loading does not renew
  // it: a file 29 days old has one day left under the default age.
  const QDateTime modified = QFileInfo(entryPath(key)).lastModified();
  auto shared = std::make_shared<const Json>(std::move(value));
  remember(key, shared, modified, bytes->size());
  return shared;
}

std::optional<QByteArray> BrowseCache::read(const QString& key, qint64 maxAge) {
  if (!enabled || dir.isEmpty()) return std::nullopt;
  const int started = gen;
  const QString path = entryPath(key);
  const QFileInfo info(path);
  // Symbolic links are refused, and the size is checked before opening so that an oversized file
  // is not loaded.
  if (!info.isFile() || info.isSymLink() || info.size() > maxEntryBytes) return std::nullopt;
  if (info.lastModified().msecsTo(now()) > maxAge * 1000) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // Asking for one byte beyond the limit reveals a file that grew after the size check: it yields
  // more than maxEntryBytes and is refused.
  QByteArray bytes = file.read(maxEntryBytes + 1);
  if (file.error() != QFile::NoError || bytes.size() > maxEntryBytes) return std::nullopt;
  if (started != gen || !enabled) return std::nullopt;
  return bytes;
}

void BrowseCache::remember(const QString& key, std::shared_ptr<const Json> value, const QDateTime& at,
                           qint64 bytes) {
  checkRoot();
  if (!enabled || dir.isEmpty() || bytes > maxMemoryEntryBytes) return;
  // The former entry of this key goes first, while its size can still be subtracted; otherwise the
  // total would count it twice and the list would hold a node without an index entry.
  if (auto found = memoryIndex.find(key); found != memoryIndex.end()) {
    memoryBytes -= found.value()->bytes;
    memory.erase(found.value());
    memoryIndex.erase(found);
  }
  memory.push_back({key, at, bytes, heldOnce(std::move(value), bytes)});
  // The index can store iterators because those of a std::list stay valid while other nodes are
  // added or removed.
  memoryIndex.insert(key, std::prev(memory.end()));
  memoryBytes += bytes;
  // Lookups do not move entries, so the front is the oldest insertion, not the least recently
  // used. A 49th entry evicts the first. The new entry survives, since its 2 MiB at most is below
  // the 8 MiB total.
  while (memory.size() > size_t(maxMemoryEntries) || memoryBytes > maxMemoryBytes) {
    memoryBytes -= memory.front().bytes;
    // The index entry must go before the node, because the key is read from the node.
    memoryIndex.remove(memory.front().key);
    memory.pop_front();
  }
}

std::shared_ptr<const Json> BrowseCache::heldOnce(std::shared_ptr<const Json> value, qint64 bytes) const {
  // Only an entry of the same encoded length can be equal, so the deep comparison is rare.
  for (const MemoryEntry& entry : memory) {
    if (entry.bytes == bytes && entry.value != value && *entry.value == *value) return entry.value;
  }
  return value;
}

void BrowseCache::rememberImage(const QString& key, const QByteArray& bytes) {
  if (bytes.size() > maxMemoryEntryBytes) return;
  if (auto found = imageIndex.find(key); found != imageIndex.end()) {
    imageBytes -= found.value()->bytes.size();
    imageMemory.erase(found.value());
    imageIndex.erase(found);
  }
  // In a buffer of their own size: bytes read from the network come in one that grew as they
  // arrived, up to twice as large, and the layer would hold that slack beyond its bound.
  QByteArray kept = bytes;
  kept.squeeze();
  imageMemory.push_back({key, std::move(kept)});
  imageIndex.insert(key, std::prev(imageMemory.end()));
  imageBytes += bytes.size();
  // Images are bounded by their total bytes alone; there is no limit on their number.
  while (imageBytes > maxMemoryBytes && !imageMemory.empty()) {
    imageBytes -= imageMemory.front().bytes.size();
    imageIndex.remove(imageMemory.front().key);
    imageMemory.pop_front();
  }
}

bool BrowseCache::imageInMemory(const QString& address) const {
  return imageIndex.contains(QStringLiteral("image:") + address);
}

QCoro::Task<> BrowseCache::putJson(QString key, Json value, int generation) {
  // The text is made before the value is moved into memory, and its length is what the memory
  // layer counts for the entry.
  const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  QByteArray bytes(text.data(), qsizetype(text.size()));
  // An answer requested before a clear must not return to memory after it. When the generation
  // still matches, the memory copy is in place before the first suspension, so a lookup need not
  // wait for the disk.
  if (generation == gen) {
    remember(key, std::make_shared<const Json>(std::move(value)), now(), bytes.size());
  }
  co_await write(std::move(key), std::move(bytes), generation, false);
}

QCoro::Task<> BrowseCache::write(QString key, QByteArray bytes, int generation, bool trim) {
  if (!enabled || dir.isEmpty() || bytes.size() > maxEntryBytes) co_return;
  // The step may run after other queued work, so it owns copies of the key and bytes and checks
  // through the guarded pointer that the cache still exists.
  QPointer<BrowseCache> self(this);
  try {
    // Built outside co_await: GCC 12 mishandles capturing lambdas inside it.
    std::function<void()> step = [self, key, bytes, generation, trim] {
      if (self) self->diskWrite(key, bytes, generation, trim);
    };
    co_await serial.run(std::move(step));
  } catch (...) {
    // Writes never fail towards the caller: the copy is only a convenience.
  }
}

void BrowseCache::diskWrite(const QString& key, const QByteArray& bytes, int generation, bool trim) {
  // Checked again because the state may have changed while the step was queued: a write queued
  // under generation 3 does nothing once a clear has made it 4.
  if (!enabled || generation != gen || dir.isEmpty()) return;
  if (!QDir().mkpath(dir)) return;
  const QString path = entryPath(key);
  // The temporary file sits beside the entry because rename works only within one file system.
  const QString pending = path + QStringLiteral(".pending");
  {
    // The enclosing block closes the file before it is renamed.
    QFile file(pending);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    if (file.write(bytes) != bytes.size() || !file.flush()) {
      file.close();
      QFile::remove(pending);
      return;
    }
  }
  // rename(2) replaces the old entry in one step, so a reader sees the old or the new bytes.
  if (std::rename(QFile::encodeName(pending).constData(), QFile::encodeName(path).constData()) != 0) {
    QFile::remove(pending);
    return;
  }
  ++writesSinceTrim;
  // A write that does not ask for a trim still causes one on the 16th write since the last, or
  // once 30 seconds have passed. The 5th write after 10 seconds returns here.
  if (!trim && writesSinceTrim < 16 && lastTrim.secsTo(now()) < 30) return;
  try {
    trimNow();
    lastTrim = now();
    writesSinceTrim = 0;
  } catch (...) {
    // The next write tries again: the counters stay as they were.
  }
}

QStringList BrowseCache::entryFiles() const {
  QStringList names;
  const QDir directory(dir);
  for (const QString& name : directory.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (isEntryName(name)) names.append(directory.filePath(name));
  }
  return names;
}

void BrowseCache::trimNow() {
  struct File {
    QString path;
    QDateTime modified;
    qint64 size;
  };
  std::vector<File> files;
  for (const QString& path : entryFiles()) {
    const QFileInfo info(path);
    // Throwing abandons the trim; diskWrite catches it and keeps its counters.
    if (!info.exists()) throw std::runtime_error("entry vanished");
    files.push_back({path, info.lastModified(), info.size()});
  }
  // With the oldest first, the loop may stop at the first file that meets the three limits, as the
  // files after it are no older.
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.modified < b.modified; });
  qint64 total = 0;
  for (const auto& file : files) total += file.size;
  qint64 count = qint64(files.size());
  const QDateTime at = now();
  for (const auto& file : files) {
    // Division drops part days: a file aged 30 days and 23 hours counts as 30 and may stay, while
    // one of 31 full days is removed even when there is space.
    const qint64 days = file.modified.secsTo(at) / 86400;
    if (total <= maxBytes && count <= maxFiles && days <= 30) break;
    if (!QFile::remove(file.path)) throw std::runtime_error("entry not deleted");
    total -= file.size;
    --count;
  }
}

QCoro::Task<> BrowseCache::clear() {
  // Raised before anything else, so that queued writes and running fetches see themselves as
  // outdated.
  ++gen;
  // Callers already waiting hold their own shared pointers to the fetch, so emptying the map does
  // not cut them off; a new request for the same image starts afresh.
  imageFetches.clear();
  memory.clear();
  memoryIndex.clear();
  memoryBytes = 0;
  imageMemory.clear();
  imageIndex.clear();
  imageBytes = 0;
  if (http::HttpClient* closing = imageClient.data()) {
    // Pending fetches end now with a failure; nothing they fetched is stored.
    imageClient.clear();
    // The member pointer is already empty, so client() builds a new client for later requests
    // while this one awaits deletion by the event loop.
    closing->close();
    closing->deleteLater();
  }
  QPointer<BrowseCache> self(this);
  // Deletion queues behind earlier steps, so a file they were still writing is in place to be
  // removed.
  std::function<void()> step = [self] {
    if (!self) return;
    for (const QString& path : self->entryFiles()) {
      if (!QFile::remove(path)) throw ApiFailure(500, QStringLiteral("缓存文件无法删除"));
    }
  };
  co_await serial.run(std::move(step));
}

QCoro::Task<BrowseCache::Size> BrowseCache::size() {
  // Shared with the step, so the counters stay alive for as long as either side needs them.
  auto total = std::make_shared<Size>();
  QPointer<BrowseCache> self(this);
  std::function<void()> step = [self, total] {
    if (!self) return;
    for (const QString& path : self->entryFiles()) {
      total->bytes += QFileInfo(path).size();
      ++total->entries;
    }
  };
  co_await serial.run(std::move(step));
  // A named copy: GCC 12 loses the value of "co_return *pointer" here.
  const Size counted = *total;
  co_return counted;
}

http::HttpClient* BrowseCache::client() {
  // Empty before the first fetch and again after a clear; both cases build a client owned by the
  // cache.
  if (!imageClient) {
    http::Timeouts timeouts;
    timeouts.connect = std::chrono::seconds(18);
    timeouts.open = std::chrono::seconds(20);
    timeouts.head = std::chrono::seconds(25);
    timeouts.chunk = std::chrono::seconds(25);
    imageClient = new http::HttpClient(timeouts, this);
  }
  return imageClient;
}

QCoro::Task<QByteArray> BrowseCache::image(QString address, QMap<QByteArray, QByteArray> headers) {
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() ||
      !url.userInfo().isEmpty()) {
    throw FormatError(QStringLiteral("图片地址无效"));
  }
  const QString key = QStringLiteral("image:") + address;
  // Images under "/media/" skip memory and disk, yet still share a pending fetch.
  const bool cacheable = !url.path().startsWith(QLatin1String("/media/"));
  if (enabled && cacheable) {
    if (auto found = imageIndex.find(key); found != imageIndex.end()) {
      // A copy: co_return of a member would move the cached bytes out.
      QByteArray cached = found.value()->bytes;
      co_return cached;
    }
  }
  // Callers of the same image share one pending fetch.
  if (auto pending = imageFetches.find(key); pending != imageFetches.end()) {
    // Copied out of the map, because the entry may be erased during the wait.
    const Fetch fetch = pending.value();
    co_await wait(fetch.done);
    // A named copy: GCC 12 loses the value of "co_return *pointer" here.
    QByteArray result = *fetch.bytes;
    co_return result;
  }
  Fetch fetch{std::make_shared<Completion>(), std::make_shared<QByteArray>()};
  // Registered before the first suspension; a second caller arriving during the fetch must find
  // it.
  imageFetches.insert(key, fetch);
  QPointer<BrowseCache> self(this);
  std::exception_ptr failure;
  try {
    *fetch.bytes = co_await fetchImage(key, address, headers, cacheable);
  } catch (...) {
    failure = std::current_exception();
  }
  // The cache may have been destroyed during the fetch. A clear may also have let a newer call
  // register the same key, so the entry is erased only if its completion is this call's own.
  if (self) {
    if (auto mine = self->imageFetches.find(key);
        mine != self->imageFetches.end() && mine->done == fetch.done) {
      self->imageFetches.erase(mine);
    }
  }
  // Waiters are released after the bytes are set and the map entry is gone, so one that asks again
  // does not join a finished fetch.
  fetch.done->finish(failure);
  if (failure) std::rethrow_exception(failure);
  QByteArray result = *fetch.bytes;
  co_return result;
}

QCoro::Task<QByteArray> BrowseCache::fetchImage(QString key, QString address,
                                                QMap<QByteArray, QByteArray> headers, bool cacheable) {
  const int started = gen;
  if (cacheable) {
    // An empty file counts as a miss and leads to the network.
    if (auto disk = read(key); disk && !disk->isEmpty()) {
      QByteArray stored = std::move(*disk);
      co_return stored;
    }
  }
  http::Request request;
  request.url = QUrl(address);
  for (auto it = headers.cbegin(); it != headers.cend(); ++it) request.headers.append({it.key(), it.value()});
  request.followRedirects = true;  // the client's default policy for pictures
  QPointer<BrowseCache> self(this);
  http::Response response;
  try {
    response = co_await client()->fetch(std::move(request), maxEntryBytes);
  } catch (const ApiFailure& failure) {
    // Code 413 is reported as a picture that is too large; other failures pass unchanged.
    if (failure.code() == 413) throw FormatError(QStringLiteral("图片过大"));
    throw;
  }
  // Throwing before the store keeps error pages out of the cache.
  if (response.status != 200) throw ApiFailure(response.status, QStringLiteral("图片暂时无法加载"));
  QByteArray bytes = std::move(response.body);
  if (self && cacheable && self->enabled && started == self->gen) {
    self->rememberImage(key, bytes);
    // Detached, so the caller gets the picture without waiting for the disk.
    zone::detach(self->write(key, bytes, started, false));
  }
  co_return bytes;
}
