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
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/network_failure.h"
#include "base/outside_json.h"
#include "core/diagnostics/zone.h"
#include "core/media/worker.h"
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

QString browsingKey(qint64 uid, const QString& path, const Json& params) {
  std::map<std::string, std::string> sorted;
  if (params.is_object()) {
    for (auto it = params.begin(); it != params.end(); ++it) sorted[it.key()] = valueText(it.value());
  }
  Json encoded = Json::object();
  for (const auto& [key, value] : sorted) encoded[key] = value;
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
  if (auto status = params.find("status"); status != params.end() && !status->is_null()) return false;
  if (auto exclude = params.find("exclude_view"); exclude != params.end()) {
    if (exclude->is_number() && exclude->get<double>() == 1.0) return false;
    if (exclude->is_string() && exclude->get<std::string>() == "1") return false;
  }
  return true;
}

QString entryName(const QString& key) {
  return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex()) +
         QStringLiteral(".bin");
}

}  // namespace browse_cache

namespace {
bool isEntryName(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}\\.bin$"));
  return pattern.match(name).hasMatch();
}
const QDateTime& epoch2000() {
  static const QDateTime at(QDate(2000, 1, 1), QTime(0, 0));
  return at;
}
}  // namespace

namespace {
// The entry's text: compact, invalid UTF-8 replaced.
QByteArray encodeEntry(const Json& value) {
  const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  return QByteArray(text.data(), qsizetype(text.size()));
}

// The length of a string in the entry's text, quotes and escapes counted.
qint64 quotedSize(const std::string& text) {
  qint64 size = qint64(text.size()) + 2;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\' || byte == '\b' || byte == '\f' || byte == '\n' || byte == '\r' ||
        byte == '\t')
      size += 1;
    else if (byte < 0x20)
      size += 5;
  }
  return size;
}

// About the size of the entry's text, without making it: exact but for the forms of numbers and
// replaced invalid UTF-8. The memory layer counts an entry by it until the text is made.
qint64 textSize(const Json& root) {
  qint64 size = 0;
  std::vector<const Json*> todo{&root};
  while (!todo.empty()) {
    const Json* value = todo.back();
    todo.pop_back();
    switch (value->type()) {
      case Json::value_t::object:
        size += 2 + qint64(std::max<size_t>(value->size(), 1) - 1);
        for (auto it = value->begin(); it != value->end(); ++it) {
          size += quotedSize(it.key()) + 1;
          todo.push_back(&it.value());
        }
        break;
      case Json::value_t::array:
        size += 2 + qint64(std::max<size_t>(value->size(), 1) - 1);
        for (const Json& item : *value) todo.push_back(&item);
        break;
      case Json::value_t::string:
        size += quotedSize(value->get_ref<const std::string&>());
        break;
      case Json::value_t::boolean:
        size += value->get<bool>() ? 4 : 5;
        break;
      case Json::value_t::number_integer:
      case Json::value_t::number_unsigned:
        size += qint64(std::to_string(value->get<qint64>()).size());
        break;
      case Json::value_t::number_float:
        size += 17;
        break;
      default:
        size += 4;
        break;
    }
  }
  return size;
}
}  // namespace

BrowseCache::BrowseCache(QObject* parent)
    : QObject(parent), now([] { return QDateTime::currentDateTime(); }) {
  disk->lastTrim = epoch2000();
}

BrowseCache::~BrowseCache() {
  // Callers waiting on queued steps resume here, while every member they may read is whole.
  serial.close();
}

BrowseCache& BrowseCache::shared() {
  static BrowseCache* instance = new BrowseCache();  // kept for the whole process
  return *instance;
}

void BrowseCache::setCacheEnabled(bool on) {
  enabled = on;
  disk->enabled = on;
}

QString BrowseCache::entryPath(const QString& key) const {
  return dir + QLatin1Char('/') + browse_cache::entryName(key);
}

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
  const QDateTime modified = QFileInfo(entryPath(key)).lastModified();
  auto shared = std::make_shared<const Json>(std::move(value));
  remember(key, shared, modified, bytes->size());
  return shared;
}

QCoro::Task<std::shared_ptr<const Json>> BrowseCache::load(QString key, qint64 maxAge) {
  if (auto hit = peekJson(key, maxAge)) co_return hit;
  if (!enabled || dir.isEmpty()) co_return std::shared_ptr<const Json>();
  const int started = gen;
  struct Loaded {
    std::shared_ptr<const Json> value;
    QDateTime modified;
    qint64 bytes = 0;
  };
  auto work = [path = entryPath(key), maxAge, at = now()]() -> Loaded {
    const auto bytes = readEntry(path, maxAge, at);
    if (!bytes) return {};
    Json value = api::decode(*bytes);
    if (!value.is_object()) return {};
    return {std::make_shared<const Json>(std::move(value)), QFileInfo(path).lastModified(), bytes->size()};
  };
  QPointer<BrowseCache> self(this);
  auto reading = media_worker::run(std::move(work));
  const Loaded loaded = co_await std::move(reading);
  if (!self || started != self->gen || !self->enabled || !loaded.value)
    co_return std::shared_ptr<const Json>();
  self->remember(key, loaded.value, loaded.modified, loaded.bytes);
  co_return loaded.value;
}

std::optional<QByteArray> BrowseCache::readEntry(const QString& path, qint64 maxAge, const QDateTime& now) {
  const QFileInfo info(path);
  if (!info.isFile() || info.isSymLink() || info.size() > maxEntryBytes) return std::nullopt;
  if (info.lastModified().msecsTo(now) > maxAge * 1000) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = file.read(maxEntryBytes + 1);
  if (file.error() != QFile::NoError || bytes.size() > maxEntryBytes) return std::nullopt;
  return bytes;
}

std::optional<QByteArray> BrowseCache::read(const QString& key, qint64 maxAge) {
  if (!enabled || dir.isEmpty()) return std::nullopt;
  return readEntry(entryPath(key), maxAge, now());
}

QCoro::Task<std::optional<QByteArray>> BrowseCache::readLater(QString key, qint64 maxAge) {
  if (!enabled || dir.isEmpty()) co_return std::nullopt;
  const int started = gen;
  auto work = [path = entryPath(key), maxAge, at = now()] { return readEntry(path, maxAge, at); };
  QPointer<BrowseCache> self(this);
  auto reading = media_worker::run(std::move(work));
  std::optional<QByteArray> bytes = co_await std::move(reading);
  if (!self || started != self->gen || !self->enabled) co_return std::nullopt;
  co_return bytes;
}

void BrowseCache::remember(const QString& key, std::shared_ptr<const Json> value, const QDateTime& at,
                           qint64 bytes) {
  checkRoot();
  if (!enabled || dir.isEmpty() || bytes > maxMemoryEntryBytes) return;
  if (auto found = memoryIndex.find(key); found != memoryIndex.end()) {
    memoryBytes -= found.value()->bytes;
    memory.erase(found.value());
    memoryIndex.erase(found);
  }
  memory.push_back({key, at, bytes, std::move(value)});
  memoryIndex.insert(key, std::prev(memory.end()));
  memoryBytes += bytes;
  evictOver();
}

void BrowseCache::settleSize(const QString& key, const std::shared_ptr<const Json>& value, qint64 bytes) {
  auto found = memoryIndex.find(key);
  if (found == memoryIndex.end() || found.value()->value != value) return;  // replaced or gone meanwhile
  memoryBytes += bytes - found.value()->bytes;
  found.value()->bytes = bytes;
  if (bytes > maxMemoryEntryBytes) {
    memoryBytes -= bytes;
    memory.erase(found.value());
    memoryIndex.erase(found);
  }
  evictOver();
}

void BrowseCache::evictOver() {
  while (memory.size() > size_t(maxMemoryEntries) || memoryBytes > maxMemoryBytes) {
    memoryBytes -= memory.front().bytes;
    memoryIndex.remove(memory.front().key);
    memory.pop_front();
  }
}

void BrowseCache::rememberImage(const QString& key, const QByteArray& bytes) {
  if (bytes.size() > maxMemoryEntryBytes) return;
  if (auto found = imageIndex.find(key); found != imageIndex.end()) {
    imageBytes -= found.value()->bytes.size();
    imageMemory.erase(found.value());
    imageIndex.erase(found);
  }
  imageMemory.push_back({key, bytes});
  imageIndex.insert(key, std::prev(imageMemory.end()));
  imageBytes += bytes.size();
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
  if (!enabled || dir.isEmpty() || generation != gen) co_return;
  // In memory at once, counted by its size until its text is made; the text is made and written
  // on the disk queue, as a long answer's text takes a while.
  auto shared = std::make_shared<const Json>(std::move(value));
  auto size = std::make_shared<qint64>(-1);
  const QDateTime at = now();
  remember(key, shared, at, textSize(*shared));
  QPointer<BrowseCache> self(this);
  try {
    // Built outside co_await: GCC 12 mishandles capturing lambdas inside it.
    std::function<void()> step = [disk = disk, dir = dir, path = entryPath(key), shared, size, generation,
                                  at] {
      if (disk->generation != generation || !disk->enabled) return;
      const QByteArray bytes = encodeEntry(*shared);
      *size = bytes.size();
      if (bytes.size() <= maxEntryBytes) diskWrite(*disk, dir, path, bytes, generation, false, at);
    };
    co_await serial.run(std::move(step));
  } catch (...) {
    // Writes never fail towards the caller: the copy is only a convenience.
  }
  if (self && *size >= 0) self->settleSize(key, shared, *size);
}

QCoro::Task<> BrowseCache::write(QString key, QByteArray bytes, int generation, bool trim) {
  if (!enabled || dir.isEmpty() || bytes.size() > maxEntryBytes) co_return;
  try {
    // Built outside co_await: GCC 12 mishandles capturing lambdas inside it.
    std::function<void()> step = [disk = disk, dir = dir, path = entryPath(key), bytes, generation, trim,
                                  at = now()] { diskWrite(*disk, dir, path, bytes, generation, trim, at); };
    co_await serial.run(std::move(step));
  } catch (...) {
    // Writes never fail towards the caller: the copy is only a convenience.
  }
}

void BrowseCache::diskWrite(Disk& disk, const QString& dir, const QString& path, const QByteArray& bytes,
                            int generation, bool trim, const QDateTime& now) {
  if (!disk.enabled || generation != disk.generation || dir.isEmpty()) return;
  if (!QDir().mkpath(dir)) return;
  const QString pending = path + QStringLiteral(".pending");
  {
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
  ++disk.writesSinceTrim;
  if (!trim && disk.writesSinceTrim < 16 && disk.lastTrim.secsTo(now) < 30) return;
  try {
    trimNow(dir, now);
    disk.lastTrim = now;
    disk.writesSinceTrim = 0;
  } catch (...) {
    // The next write tries again: the counters stay as they were.
  }
}

QStringList BrowseCache::entryFiles(const QString& dir) {
  QStringList names;
  const QDir directory(dir);
  for (const QString& name : directory.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (isEntryName(name)) names.append(directory.filePath(name));
  }
  return names;
}

void BrowseCache::trimNow(const QString& dir, const QDateTime& at) {
  struct File {
    QString path;
    QDateTime modified;
    qint64 size;
  };
  std::vector<File> files;
  for (const QString& path : entryFiles(dir)) {
    const QFileInfo info(path);
    if (!info.exists()) throw std::runtime_error("entry vanished");
    files.push_back({path, info.lastModified(), info.size()});
  }
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.modified < b.modified; });
  qint64 total = 0;
  for (const auto& file : files) total += file.size;
  qint64 count = qint64(files.size());
  for (const auto& file : files) {
    const qint64 days = file.modified.secsTo(at) / 86400;
    if (total <= maxBytes && count <= maxFiles && days <= 30) break;
    if (!QFile::remove(file.path)) throw std::runtime_error("entry not deleted");
    total -= file.size;
    --count;
  }
}

QCoro::Task<> BrowseCache::clear() {
  ++gen;
  disk->generation = gen;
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
    closing->close();
    closing->deleteLater();
  }
  std::function<void()> step = [dir = dir] {
    for (const QString& path : entryFiles(dir)) {
      if (!QFile::remove(path)) throw ApiFailure(500, QStringLiteral("缓存文件无法删除"));
    }
  };
  co_await serial.run(std::move(step));
}

QCoro::Task<BrowseCache::Size> BrowseCache::size() {
  auto total = std::make_shared<Size>();
  std::function<void()> step = [dir = dir, total] {
    for (const QString& path : entryFiles(dir)) {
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
    const Fetch fetch = pending.value();
    co_await wait(fetch.done);
    // A named copy: GCC 12 loses the value of "co_return *pointer" here.
    QByteArray result = *fetch.bytes;
    co_return result;
  }
  Fetch fetch{std::make_shared<Completion>(), std::make_shared<QByteArray>()};
  imageFetches.insert(key, fetch);
  QPointer<BrowseCache> self(this);
  std::exception_ptr failure;
  try {
    *fetch.bytes = co_await fetchImage(key, address, headers, cacheable);
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    if (auto mine = self->imageFetches.find(key);
        mine != self->imageFetches.end() && mine->done == fetch.done) {
      self->imageFetches.erase(mine);
    }
  }
  fetch.done->finish(failure);
  if (failure) std::rethrow_exception(failure);
  QByteArray result = *fetch.bytes;
  co_return result;
}

QCoro::Task<QByteArray> BrowseCache::fetchImage(QString key, QString address,
                                                QMap<QByteArray, QByteArray> headers, bool cacheable) {
  const int started = gen;
  QPointer<BrowseCache> self(this);
  if (cacheable) {
    auto reading = readLater(key);
    std::optional<QByteArray> stored = co_await std::move(reading);
    if (!self) throw NetworkFailure("browse cache closed", NetworkFailure::Cancelled);
    if (stored && !stored->isEmpty()) {
      QByteArray bytes = std::move(*stored);
      co_return bytes;
    }
  }
  http::Request request;
  request.url = QUrl(address);
  for (auto it = headers.cbegin(); it != headers.cend(); ++it) request.headers.append({it.key(), it.value()});
  request.followRedirects = true;  // the client's default policy for pictures
  http::Response response;
  try {
    response = co_await self->client()->fetch(std::move(request), maxEntryBytes);
  } catch (const ApiFailure& failure) {
    if (failure.code() == 413) throw FormatError(QStringLiteral("图片过大"));
    throw;
  }
  if (response.status != 200) throw ApiFailure(response.status, QStringLiteral("图片暂时无法加载"));
  QByteArray bytes = std::move(response.body);
  if (self && cacheable && self->enabled && started == self->gen) {
    self->rememberImage(key, bytes);
    zone::detach(self->write(key, bytes, started, false));
  }
  co_return bytes;
}
