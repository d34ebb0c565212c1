/*
 * Reduces a caught exception and a stack text to a short record without message text, keeps the
 * newest records in memory and mirrors them to the vault. A new record passes the source, type and
 * frame filters and goes to the front of the list, and then the whole list is queued as one JSON
 * text. One coroutine drains that queue, so a living store has a single vault write under way at a
 * time. Recording and clearing first wait for the one initial load, which would otherwise
 * overwrite their change. Coroutines that touch members after a suspension first check that the
 * store is neither gone nor closing.
 */
#include "core/diagnostics/diagnostic_store.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <QPointer>
#include <QSysInfo>
#include <memory>
#include <typeinfo>

#include "base/iso_time.h"
#include "core/net/platform.h"
#include "core/state/secure_vault.h"

namespace {

constexpr int maxFrames = 32;
constexpr int maxLines = 512;
// Counted in UTF-16 units. A stored text of this length or longer is ignored: the log starts
// empty, and storage still counts as working.
constexpr qsizetype maxStoredLength = 192000;
const QString noFrames = QStringLiteral("  无可用的安全调用位置");

// These tests are plain ASCII on purpose of the filters below: QChar's own isLetter() and
// isDigit() would also accept letters and digits of other scripts.
bool asciiLetterOrDigit(char16_t u) {
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}
bool hexDigit(char16_t u) {
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}
bool decimalDigit(char16_t u) { return u >= '0' && u <= '9'; }
bool blank(char16_t u) { return u == ' ' || u == '\t'; }
bool pathCharacter(char16_t u) {
  return asciiLetterOrDigit(u) || u == '_' || u == '.' || u == '-' || u == '/';
}

// A source location of our own code, "package:<name>/<path>/<file>.<ext>:<line>[:<column>]",
// anywhere in the line; the first one found, exactly as written.
std::optional<QString> sourceLocation(const QString& line) {
  static const QLatin1String marker("package:");
  static const QStringList extensions{QStringLiteral(".cpp"), QStringLiteral(".h"), QStringLiteral(".qml")};
  // A candidate that fails a test below only moves the search on, so a later marker in the same
  // line can still match. In "at package:app/src/main.cpp:12:5)" the path scan stops at the first
  // colon, and the result is "package:app/src/main.cpp:12:5".
  for (qsizetype at = line.indexOf(marker); at >= 0; at = line.indexOf(marker, at + 1)) {
    qsizetype end = at + marker.size();
    while (end < line.size() && pathCharacter(line[end].unicode())) ++end;
    const QString path = line.mid(at + marker.size(), end - at - marker.size());
    const QStringList segments = path.split(u'/');
    if (segments.size() < 2) continue;
    bool ok = true;
    // split() keeps empty parts, so a leading, doubled or trailing slash refuses the path.
    for (const QString& segment : segments) ok = ok && !segment.isEmpty();
    for (QChar c : segments.first()) ok = ok && (asciiLetterOrDigit(c.unicode()) || c == u'_');
    const QString& file = segments.last();
    bool extension = false;
    for (const QString& ext : extensions)
      extension = extension || (file.size() > ext.size() && file.endsWith(ext));
    if (!ok || !extension) continue;
    // ":" and a line number, then optionally ":" and a column.
    qsizetype cursor = end;
    auto number = [&line](qsizetype from) {
      qsizetype to = from;
      while (to < line.size() && decimalDigit(line[to].unicode())) ++to;
      return to;
    };
    if (cursor >= line.size() || line[cursor] != u':') continue;
    const qsizetype lineEnd = number(cursor + 1);
    if (lineEnd == cursor + 1) continue;
    cursor = lineEnd;
    // A second colon without digits behind it is left out: "main.cpp:12:" ends after the 12.
    if (cursor < line.size() && line[cursor] == u':') {
      const qsizetype columnEnd = number(cursor + 1);
      if (columnEnd > cursor + 1) cursor = columnEnd;
    }
    return line.mid(at, cursor - at);
  }
  return std::nullopt;
}

// "#N abs <hex> virt <hex>" at the start of a line (after blanks); the hex may carry "0x".
std::optional<QString> frameLine(const QString& line) {
  // Small readers share this cursor and move it only past what they accept. The result is put
  // together anew from the number and the two addresses, so text behind them is dropped: "#3 abs
  // 0x1f virt 2a main" becomes "  #3 abs 0x1f virt 2a".
  qsizetype i = 0;
  auto skipBlanks = [&] {
    const qsizetype from = i;
    while (i < line.size() && blank(line[i].unicode())) ++i;
    return i > from;
  };
  auto take = [&](bool (*accept)(char16_t)) {
    const qsizetype from = i;
    while (i < line.size() && accept(line[i].unicode())) ++i;
    return line.mid(from, i - from);
  };
  auto word = [&](QLatin1String w) {
    if (line.mid(i, w.size()) != w) return false;
    i += w.size();
    return true;
  };
  auto address = [&]() -> QString {
    const qsizetype from = i;
    // The prefix is taken only with a hex digit behind it; a bare "0x" reads as the address "0".
    if (i + 2 < line.size() && line[i] == u'0' && (line[i + 1] == u'x' || line[i + 1] == u'X') &&
        hexDigit(line[i + 2].unicode()))
      i += 2;
    const QString digits = take(hexDigit);
    return digits.isEmpty() ? QString() : line.mid(from, i - from);
  };
  skipBlanks();
  if (!word(QLatin1String("#"))) return std::nullopt;
  const QString number = take(decimalDigit);
  if (number.isEmpty() || !skipBlanks() || !word(QLatin1String("abs")) || !skipBlanks()) return std::nullopt;
  const QString absolute = address();
  if (absolute.isEmpty() || !skipBlanks() || !word(QLatin1String("virt")) || !skipBlanks())
    return std::nullopt;
  const QString virtualAddress = address();
  if (virtualAddress.isEmpty()) return std::nullopt;
  return QStringLiteral("  #") + number + QStringLiteral(" abs ") + absolute + QStringLiteral(" virt ") +
         virtualAddress;
}

// The class name without the namespaces around it, as a type name reads in a report:
// "engine::ChannelError" is "ChannelError"; template arguments stay as they are.
QString unqualified(const QString& name) {
  // Separators inside template arguments or parentheses do not count: "a::Box<b::C>" gives
  // "Box<b::C>", and "a::(anonymous namespace)::QmlError" gives "QmlError".
  int depth = 0;
  qsizetype start = 0;
  for (qsizetype i = 0; i < name.size(); ++i) {
    const QChar c = name[i];
    if (c == u'<' || c == u'(')
      ++depth;
    else if (c == u'>' || c == u')')
      --depth;
    else if (depth == 0 && c == u':' && i + 1 < name.size() && name[i + 1] == u':')
      start = i + 2;
  }
  return name.mid(start);
}

QString demangled(const char* mangled) {
  if (!mangled) return {};
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. A name it
  // cannot read is returned as it came.
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                   &std::free);
  return QString::fromUtf8(status == 0 && name ? name.get() : mangled);
}

QString textForm(const Json& value) {
  return value.is_string() ? QString::fromStdString(value.get<std::string>())
                           : QString::fromStdString(value.dump());
}

QString compilerLine() {
#if defined(__clang__)
  const QString version = QStringLiteral("clang " __clang_version__);
#elif defined(__GNUC__)
  const QString version = QStringLiteral("GCC " __VERSION__);
#else
  const QString version = QStringLiteral("unknown compiler");
#endif
  return version.section(u'\n', 0, 0);
}

}  // namespace

// --- DiagnosticEntry ----------------------------------------------------------------------------

QString DiagnosticEntry::safeType(const std::exception_ptr& error) {
  // Rethrowing a null exception_ptr is undefined, so that case is settled before the try.
  if (!error) return QStringLiteral("Error");
  QString name;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    name = demangled(typeid(e).name());
  } catch (...) {
    // Within this handler the C++ ABI can still name the type of something not derived from
    // std::exception, such as a thrown int.
    const std::type_info* type = abi::__cxa_current_exception_type();
    name = type ? demangled(type->name()) : QString();
  }
  name = unqualified(name);
  return DiagnosticStore::validType(name) ? name : QStringLiteral("Error");
}

QString DiagnosticEntry::locations(const QString& stackTrace) {
  // Line ends are unified first, so that "\r\n" counts as one line against maxLines. Each line
  // yields at most one kept line, with a source location preferred to a frame. The filter leaves
  // its own output unchanged, which lets load() apply it again to stored frames.
  QString text = stackTrace;
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(u'\r', u'\n');
  const QStringList lines = text.split(u'\n');
  QStringList kept;
  for (qsizetype i = 0; i < lines.size() && i < maxLines && kept.size() < maxFrames; ++i) {
    if (auto location = sourceLocation(lines[i])) {
      kept.append(QStringLiteral("  at ") + *location);
    } else if (auto frame = frameLine(lines[i])) {
      kept.append(*frame);
    }
  }
  return kept.isEmpty() ? noFrames : kept.join(u'\n');
}

// load() looks the values up under these same keys, so renaming one affects records already in the
// vault.
Json DiagnosticEntry::toJson() const {
  Json out = Json::object();
  out["time"] = time.toStdString();
  out["source"] = source.toStdString();
  out["type"] = type.toStdString();
  out["frames"] = frames.toStdString();
  return out;
}

// --- DiagnosticStore ----------------------------------------------------------------------------

DiagnosticStore::DiagnosticStore(QObject* parent) : QObject(parent) {}

DiagnosticStore::~DiagnosticStore() {
  // Set before anyone is resumed: a QPointer to this store is cleared only in ~QObject, after this
  // body, so resumed coroutines would still find it non-null and go on using the store.
  closing = true;
  // Each queued write carries the whole list, so the newest one holds every record made before.
  const std::deque<Write> left = std::exchange(queued, {});
  if (!left.empty()) handOver(left.back());
  if (writing) writing->finish();
  for (const Write& write : left) write.done->finish();
  if (loaded) loaded->finish();
}

bool DiagnosticStore::validSource(const QString& label) {
  if (label.isEmpty() || label.size() > 32) return false;
  for (QChar c : label) {
    if (!((c >= u'a' && c <= u'z') || c == u'-')) return false;
  }
  return true;
}

// A colon, comma or space is refused, so "QList<int>" passes while "Box<b::C>" does not, and
// safeType() then records it as "Error".
bool DiagnosticStore::validType(const QString& name) {
  if (name.isEmpty() || name.size() > 80) return false;
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t u = name[i].unicode();
    const bool letter = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == '$';
    const bool later = letter || decimalDigit(u) || u == '<' || u == '>';
    if (i == 0 ? !letter : !later) return false;
  }
  return true;
}

QCoro::Task<> DiagnosticStore::initialize() {
  if (!loaded) {
    // Made before load() starts, because load() finishes it at its end. It is not reset after a
    // failure, so a store reads the vault once.
    loaded = std::make_shared<Completion>();
    load();  // runs on by itself; everyone waits for the same completion
  }
  // The local copy keeps the completion alive if the store is deleted during the wait.
  const std::shared_ptr<Completion> pending = loaded;
  co_await wait(pending);
}

QCoro::Task<> DiagnosticStore::load() {
  QPointer<DiagnosticStore> self(this);
  std::optional<QString> stored;
  bool failed = false;
  try {
    stored = co_await SecureVault().read(SecureVaultKeys::diagnostics);
  } catch (...) {
    failed = true;
  }
  if (!self || closing) co_return;
  QList<DiagnosticEntry> kept;
  if (!failed && stored && stored->size() < maxStoredLength) {
    // With exceptions turned off, broken JSON comes back as a discarded value and counts as a
    // storage failure. Valid JSON that is not an array just gives an empty log.
    const Json list = Json::parse(stored->toStdString(), nullptr, false);
    if (list.is_discarded()) {
      failed = true;
    } else if (list.is_array()) {
      // The bound counts items looked at, not items kept, so a refused item uses up one of the ten
      // places.
      for (std::size_t i = 0; i < list.size() && i < std::size_t(capacity); ++i) {
        const Json& item = list[i];
        if (!item.is_object()) continue;
        // A value that is not a string is read as its JSON text and a missing key as "null".
        // Missing frames therefore pass through the filter as the no-frames line.
        auto field = [&item](const char* name) {
          auto it = item.find(name);
          return it == item.end() ? QStringLiteral("null") : textForm(*it);
        };
        const std::optional<QDateTime> time = iso_time::parse(field("time"));
        const QString source = field("source");
        const QString type = field("type");
        if (!time || !validSource(source) || !validType(type)) continue;
        // Frames go through the filter again: an edited file cannot carry anything but frame lines.
        kept.append({iso_time::utcText(*time), source, type, DiagnosticEntry::locations(field("frames"))});
      }
    }
  }
  // Replacing the list outright loses nothing, because record() and clear() touch it only after
  // this load has finished.
  entries = kept;
  if (failed) storageWorks = false;
  // Copied first, so that the completion survives a changed() handler that deletes the store.
  const std::shared_ptr<Completion> done = loaded;
  Q_EMIT changed();
  done->finish();
}

QCoro::Task<> DiagnosticStore::record(std::exception_ptr error, QString stackTrace, QString source) {
  QPointer<DiagnosticStore> self(this);
  // A record made at start-up lands in front of the stored list instead of replacing it.
  co_await initialize();
  if (!self || closing) co_return;
  // Only the type of the exception is taken; its message is not read. The time is that of the end
  // of the wait for the load, not of the call.
  DiagnosticEntry entry{iso_time::utcText(QDateTime::currentDateTimeUtc()),
                        validSource(source) ? source : QStringLiteral("unknown"),
                        DiagnosticEntry::safeType(error), DiagnosticEntry::locations(stackTrace)};
  entries.prepend(std::move(entry));
  while (entries.size() > capacity) entries.removeLast();
  Q_EMIT changed();
  // The queued text is a snapshot of the whole list, so later changes leave it alone and the last
  // write is enough to restore the log.
  Json list = Json::array();
  for (const DiagnosticEntry& e : entries) list.push_back(e.toJson());
  Write write{QString::fromStdString(list.dump())};
  co_await enqueue(std::move(write));
}

QCoro::Task<> DiagnosticStore::clear() {
  QPointer<DiagnosticStore> self(this);
  co_await initialize();
  if (!self || closing) co_return;
  // Memory empties at once, while the removal takes its turn behind the writes already queued; an
  // earlier record cannot be written back after it.
  entries.clear();
  Q_EMIT changed();
  Write removal{std::nullopt};
  co_await enqueue(std::move(removal));
}

QCoro::Task<> DiagnosticStore::enqueue(Write write) {
  // Taken before the move, which leaves write.done empty.
  const std::shared_ptr<Completion> done = write.done;
  queued.push_back(std::move(write));
  if (!draining) drain();  // runs on by itself until the queue is empty
  co_await wait(done);
}

// One vault operation at a time, in the order queued, so the last change is written last.
QCoro::Task<> DiagnosticStore::drain() {
  QPointer<DiagnosticStore> self(this);
  // Set before the first suspension, so an enqueue() during a vault operation adds to the queue
  // without starting a second drain.
  draining = true;
  while (!queued.empty()) {
    const Write write = std::move(queued.front());
    queued.pop_front();
    // The write has left the queue by now, so the destructor does not hand it over again; this
    // member is how it still reaches the waiters.
    writing = write.done;
    const bool ok = co_await store(write);
    // Gone meanwhile: its destructor has resumed this write's waiters.
    if (!self || closing) co_return;
    storageWorks = ok;
    writing.reset();
    // A waiter resumed here may queue again: the loop takes that write too.
    write.done->finish();
    if (!self || closing) co_return;
    Q_EMIT changed();
    if (!self || closing) co_return;
  }
  draining = false;
}

// The newest list of a store that has gone, to the vault without it; its answer changes nothing.
QCoro::Task<> DiagnosticStore::handOver(Write write) { co_await store(write); }

// One write (or removal) of the vault entry; false when the vault refused it.
QCoro::Task<bool> DiagnosticStore::store(Write write) {
  // The write is a by-value parameter, so its text lives in the coroutine frame until the vault
  // answers, even if the store is deleted.
  try {
    if (write.value) {
      co_await SecureVault().write(SecureVaultKeys::diagnostics, *write.value);
    } else {
      co_await SecureVault().remove(SecureVaultKeys::diagnostics);
    }
  } catch (...) {
    co_return false;
  }
  co_return true;
}

QString DiagnosticStore::report() const {
  // The notice below says that at most 10 records are kept, so it has to change together with
  // `capacity`. Strings that begin with a newline put a blank line before each record.
  QStringList lines{
      QStringLiteral("岚帆本机诊断"),
      QStringLiteral("Version: ") + QLatin1String(platform::clientVersion) + QStringLiteral(" (10)"),
      QStringLiteral("Engine: Qt Quick Desktop / C++ ") + compilerLine(),
#ifdef Q_OS_MACOS
      QStringLiteral("OS: macos ") + QSysInfo::prettyProductName(),
#else
      QStringLiteral("OS: linux ") + QSysInfo::prettyProductName(),
#endif
      QString(),
      QStringLiteral(
          "仅保存在本机，不自动上传。最近最多保留10条异常；不记录密码、会话、API Key、请求正文或异常消息。"),
  };
  if (!storageWorks) lines.append(QStringLiteral("本机安全存储暂不可用，当前记录可能仅保留到退出。"));
  if (entries.isEmpty()) lines.append(QStringLiteral("\n暂无异常记录。"));
  for (const DiagnosticEntry& e : entries) {
    lines.append(QStringLiteral("\nTime (UTC): ") + e.time + QStringLiteral("\nStep: ") + e.source + u'\n' +
                 e.type + u'\n' + e.frames);
  }
  return lines.join(u'\n');
}

namespace error_diagnostics {

DiagnosticStore& appDiagnostics() {
  // Allocated and not deleted here, so the store outlives static destruction and late code can
  // still use the reference.
  static DiagnosticStore* store = new DiagnosticStore();
  return *store;
}

QString currentStack() {
  // One slot more than the limit, because the first frame is dropped and 32 should remain.
  void* frames[maxFrames + 1];
  const int count = backtrace(frames, maxFrames + 1);
  QStringList lines;
  // Frame 0 is this function.
  for (int i = 1; i < count; ++i) {
    const auto address = reinterpret_cast<quintptr>(frames[i]);
    Dl_info info{};
    // Subtracting the load address of the containing module makes "virt" independent of where it
    // was loaded: 0x100004a10 in a module at 0x100000000 gives 0x4a10. If dladdr() finds no
    // module, the base is 0 and both numbers agree. The line must keep the form that frameLine()
    // accepts.
    const quintptr base =
        dladdr(frames[i], &info) && info.dli_fbase ? reinterpret_cast<quintptr>(info.dli_fbase) : 0;
    lines.append(QStringLiteral("#%1 abs 0x%2 virt 0x%3")
                     .arg(i - 1)
                     .arg(address, 16, 16, QLatin1Char('0'))
                     .arg(address - base, 0, 16));
  }
  return lines.join(u'\n');
}

}  // namespace error_diagnostics
