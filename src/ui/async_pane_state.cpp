/*
 * Loads one pane's content and decides what it shows until the answer arrives. A new key, cache
 * name or account leads to begin, which takes a fresh load number, shows a memory copy if it finds
 * one and detaches read. That starts the disk lookup beside the loader, and both check the load
 * number before they touch the pane. Their results land in shown, failure and busy, from which the
 * flags and texts are derived. The setters start no load until start has run, so the fields can be
 * filled in any order before it.
 */
#include "ui/async_pane_state.h"

#include <qcoro/qcorotimer.h>
#include <QJSEngine>
#include <QScopeGuard>
#include <QTimer>

#include "base/completion.h"
#include "base/failure.h"
#include "core/diagnostics/zone.h"
#include "core/state/app_state.h"
#include "core/state/app_state_values.h"
#include "core/state/browse_cache.h"
#include "ui/ui_values.h"

namespace async_pane {
namespace {

class SharedBrowseCache : public Cache {
 public:
  int generation() override { return BrowseCache::shared().generation(); }
  std::shared_ptr<const Json> peek(const QString& key) override {
    return BrowseCache::shared().peekJson(key);
  }
  QCoro::Task<std::shared_ptr<const Json>> disk(QString key) override {
    // The disk read goes beside the loader, not before it.
    QTimer tick;
    tick.setSingleShot(true);
    tick.start(0);
    // Yields once to the event loop, so that read goes on to start the loader before the cache is
    // asked for its copy.
    co_await tick;
    co_return BrowseCache::shared().json(key);
  }
  void put(const QString& key, const Json& value, int generation) override {
    zone::detach(BrowseCache::shared().putJson(key, value, generation));
  }
};

// Holds the state weakly: once it is destroyed the account reads as user 0, generation 0, and
// refreshing does nothing.
class StateAccount : public Account {
 public:
  explicit StateAccount(AppState* state) : state(state) {}
  qint64 uid() override { return state ? state->uid() : 0; }
  int generation() override { return state ? state->generation() : 0; }
  void refreshBrowsing() override {
    if (state) state->refreshBrowsing();
  }
  QPointer<AppState> state;
};

const char* cacheMark = "_lyrano_cache";
const char* offlineMark = "_lyrano_offline";

// The type is checked before get, which would throw on a mark that is not a boolean; such a mark
// counts as absent.
bool marked(const Json& value, const char* mark) {
  return value.is_object() && value.contains(mark) && value[mark].is_boolean() && value[mark].get<bool>();
}

// Works on a copy, so the cache's shared value stays unmarked. Anything but an object becomes an
// empty object, as marks need keys. Passing offline as false adds no mark but does not remove one
// already there.
Json withMarks(const Json& value, bool offline) {
  Json copy = value.is_object() ? value : Json::object();
  copy[cacheMark] = true;
  if (offline) copy[offlineMark] = true;
  return copy;
}

}  // namespace

Cache& browseCache() {
  static SharedBrowseCache cache;
  return cache;
}

// User 42 with cache key "home" gives "pane:v1:42:home", so accounts never share a copy. An empty
// result tells begin and read to leave the cache alone.
QString paneKey(qint64 uid, const QString& cacheKey) {
  if (cacheKey.isEmpty() || uid <= 0) return {};
  return QStringLiteral("pane:v1:") + QString::number(uid) + QLatin1Char(':') + cacheKey;
}

// An exception_ptr cannot be inspected directly, so the type is found by rethrowing it into typed
// handlers.
bool offlineLike(const std::exception_ptr& error) {
  if (failure_kind::unreachable(error)) return true;
  try {
    std::rethrow_exception(error);
  } catch (const state_values::FileFailure&) {
    return true;
  } catch (const std::ios_base::failure&) {
    return true;
  } catch (...) {
    return false;
  }
}

QString failureText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiFailure& failure) {
    return failure.message();
  } catch (...) {
    return QStringLiteral("请重试；如果问题持续，可在设置中复制诊断信息。");
  }
}

}  // namespace async_pane

AsyncPaneState::AsyncPaneState(QObject* parent) : QObject(parent), store(&async_pane::browseCache()) {
  record = [](std::exception_ptr error) { zone::record(error, QStringLiteral("page-load")); };
}

AsyncPaneState::~AsyncPaneState() = default;

JsSettle::JsSettle(std::shared_ptr<Completion> done, std::shared_ptr<Json> result)
    : done(std::move(done)), result(std::move(result)) {}

// The result must be written before finish, because runLoader reads it once its wait ends.
void JsSettle::resolve(const QJSValue& value) {
  *result = ui_values::fromVariant(value.toVariant());
  done->finish();
}

void JsSettle::reject(int code, const QString& message) {
  // A page's loader rejects with {code, message} for its own failures; anything else is unknown.
  if (code > 0) {
    done->finish(std::make_exception_ptr(ApiFailure(code, message)));
  } else {
    done->finish(std::make_exception_ptr(std::runtime_error(message.toStdString())));
  }
}

// The pane keeps a bare pointer and does not own this account, which must outlive its use here.
void AsyncPaneState::setAccount(async_pane::Account* value) {
  account = value;
  accountChanged();
}

void AsyncPaneState::setReloadKey(const QVariant& value) {
  if (value == key) return;
  key = value;
  Q_EMIT fieldsChanged();
  if (complete) begin();
}

void AsyncPaneState::setCacheKey(const QString& value) {
  if (value == cacheName) return;
  cacheName = value;
  Q_EMIT fieldsChanged();
  if (complete) begin();
}

AppState* AsyncPaneState::appState() const { return appStatePtr.data(); }

void AsyncPaneState::setAppState(AppState* state) {
  // The weak pointer turns null by itself when the state is destroyed, so a null that looks
  // unchanged must still pass while an owned account is left to drop.
  if (state == appStatePtr && (state || !ownedAccount)) return;
  if (appStatePtr) disconnect(appStatePtr, nullptr, this, nullptr);
  appStatePtr = state;
  ownedAccount = state ? std::make_unique<async_pane::StateAccount>(state) : nullptr;
  // The old owned account has just been destroyed, so the bare pointer has to be moved before
  // anything reads it.
  account = ownedAccount.get();
  // Every notification of the state rebuilds the scope above; the pane reloads only when the
  // account or its generation moved.
  if (state) connect(state, &AppState::changed, this, &AsyncPaneState::accountChanged);
  Q_EMIT fieldsChanged();
  if (complete) accountChanged();
}

// A new loader starts no load by itself; the next load picks it up.
void AsyncPaneState::setJsLoader(const QJSValue& loader) {
  scriptLoader = loader;
  Q_EMIT fieldsChanged();
}

QVariant AsyncPaneState::dataVariant() const { return shown ? state_values::toVariant(*shown) : QVariant(); }

QString AsyncPaneState::errorText() const { return failure ? async_pane::failureText(failure) : QString(); }

bool AsyncPaneState::cached() const { return shown && async_pane::marked(*shown, async_pane::cacheMark); }
bool AsyncPaneState::offline() const { return shown && async_pane::marked(*shown, async_pane::offlineMark); }

QString AsyncPaneState::stripText() const {
  if (!cached()) return {};
  // Offline is tested before busy, so reloading an offline copy keeps this text until the answer
  // comes.
  if (offline()) return QStringLiteral("网络暂不可用，正在显示本机缓存");
  if (busy) return QStringLiteral("已显示上次内容 · 后台更新中");
  return QStringLiteral("已从本机缓存载入");
}

void AsyncPaneState::start() {
  if (complete) return;
  complete = true;
  accountChanged();
}

void AsyncPaneState::accountChanged() {
  if (!complete) return;
  const qint64 uid = account ? account->uid() : 0;
  const int generation = account ? account->generation() : 0;
  // The captured values are those of the last begin. A notification that leaves user 7 at
  // generation 3 stops here; a move to generation 4 reloads.
  if (begun && uid == stateUid && capturedUid == uid && capturedGeneration == generation) return;
  stateUid = uid;
  begin();
}

// With retain the present content stays visible during the load, as reload wants. Without it the
// content is cleared first, so nothing of another key or account remains on show.
void AsyncPaneState::begin(bool retain) {
  begun = true;
  capturedUid = account ? account->uid() : 0;
  capturedGeneration = account ? account->generation() : 0;
  busy = true;
  failure = nullptr;
  const QString pane = async_pane::paneKey(capturedUid, cacheName);
  if (!retain) {
    shown.reset();
    if (!pane.isEmpty() && store) {
      if (auto copy = store->peek(pane)) shown = async_pane::withMarks(*copy, false);
    }
  }
  // Raised before the new read starts, so that a load still running as number 4 fails valid once
  // the counter is 5.
  ++counter;
  Q_EMIT changed();
  zone::detach(read(counter, pane, store ? store->generation() : 0));
}

// The account is compared directly as well, so an answer that arrives before the account's change
// was notified is dropped too.
bool AsyncPaneState::valid(int number) const {
  if (number != counter) return false;
  if (account && (account->uid() != capturedUid || account->generation() != capturedGeneration)) return false;
  return true;
}

void AsyncPaneState::reload() {
  if (busy) return;
  // Comes before begin, which captures the generation: were it moved afterwards, the new load
  // would count as outdated.
  if (account) account->refreshBrowsing();
  begin(true);
}

QCoro::Task<> AsyncPaneState::readDisk(int number, QString pane, int cacheGeneration) {
  QPointer<AsyncPaneState> self(this);
  std::shared_ptr<const Json> copy;
  try {
    auto reading = store->disk(pane);
    copy = co_await std::move(reading);
  } catch (...) {
    co_return;  // a failed read is no copy
  }
  // The disk copy only fills a gap. Once the loader has answered or failed, busy is false and a
  // late copy is ignored. The self test comes first because the others read members.
  if (!self || !copy || !valid(number) || !busy || shown) co_return;
  if (store->generation() != cacheGeneration) co_return;
  shown = async_pane::withMarks(*copy, false);
  Q_EMIT changed();
}

QCoro::Task<Json> AsyncPaneState::runLoader(bool revalidate) {
  // The flag is seen by the synchronous start of the state's site reads, where they decide
  // whether a fresh cached copy may answer.
  AppState::setBrowsingRevalidate(revalidate);
  struct Reset {
    ~Reset() { AppState::setBrowsingRevalidate(false); }
  };
  if (load) {
    // The guard ends when this lambda returns, after load has run to its first suspension and
    // before the await. Reads started elsewhere during the wait therefore do not see the flag, and
    // a throwing load clears it too.
    QCoro::Task<Json> task = [&]() {
      Reset reset;
      return load();
    }();
    co_return co_await std::move(task);
  }
  if (!scriptLoader.isCallable()) {
    Reset reset;
    throw ApiFailure(500, QStringLiteral("无法载入内容"));
  }
  auto done = std::make_shared<Completion>();
  auto result = std::make_shared<Json>();
  QJSValue promise;
  {
    Reset reset;
    promise = scriptLoader.call();
  }
  // An exception thrown by the script comes back as an error value, so it is turned into a C++ one
  // here.
  if (promise.isError()) throw ApiFailure(500, promise.toString());
  QJSEngine* engine = qjsEngine(this);
  if (engine && promise.isObject() && promise.property(QStringLiteral("then")).isCallable()) {
    // A rejection without a numeric code is passed on as 0, which reject turns into a plain
    // runtime error; {code: 404} becomes an ApiFailure with 404.
    QJSValue bridge = engine->evaluate(
        QStringLiteral("(function(p, s) { p.then(function(v) { s.resolve(v); }, function(e) {"
                       " s.reject(e && typeof e.code === 'number' ? e.code : 0,"
                       " String(e && e.message !== undefined ? e.message : e)); }); })"));
    auto* settle = new JsSettle(done, result);
    // Released on a rejection too, which reaches this frame as an exception.
    auto release = qScopeGuard([settle] { settle->deleteLater(); });
    // The guard above deletes this parentless object, so the script engine must not take ownership
    // and collect it as well.
    QJSEngine::setObjectOwnership(settle, QJSEngine::CppOwnership);
    bridge.call({promise, engine->newQObject(settle)});
    co_await wait(done);
    co_return *result;
  }
  *result = ui_values::fromVariant(promise.toVariant());
  done->finish();
  co_await wait(done);
  co_return *result;
}

QCoro::Task<> AsyncPaneState::read(int number, QString pane, int cacheGeneration) {
  QPointer<AsyncPaneState> self(this);
  // A failure is recorded even when the pane closed meanwhile; its recorder goes with it.
  const auto recorder = record;
  if (!shown && !pane.isEmpty() && store) zone::detach(readDisk(number, pane, cacheGeneration));
  Json answer;
  std::exception_ptr error;
  try {
    auto loading = runLoader(!pane.isEmpty());
    answer = co_await std::move(loading);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    if (recorder) recorder(error);
    if (!self || !valid(number)) co_return;
    busy = false;
    failure = error;
    // An offline-like failure keeps the copy and marks it, so data and error are both present. Any
    // other failure removes the copy.
    if (async_pane::offlineLike(error) && shown) {
      shown = async_pane::withMarks(*shown, true);
    } else {
      shown.reset();
    }
    Q_EMIT changed();
    co_return;
  }
  if (!self || !valid(number)) co_return;
  // An answer marked offline is not fresh and must not be stored as if it were. The generation
  // test keeps an answer out of a cache that has changed since the load began.
  if (!pane.isEmpty() && store && !async_pane::marked(answer, async_pane::offlineMark) &&
      store->generation() == cacheGeneration)
    store->put(pane, answer, cacheGeneration);
  shown = answer;
  busy = false;
  failure = nullptr;
  Q_EMIT changed();
}
