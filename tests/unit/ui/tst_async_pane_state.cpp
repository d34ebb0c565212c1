/*
 * Checks how a pane merges a memory copy, a disk copy and a loader's answer, by holding each
 * loader call and disk read suspended until the test finishes it. A test calls make(), which
 * starts the pane, then releases the queued steps in the order under test and inspects the pane
 * between releases. Finishing a step resumes its waiter at once, so the checks follow directly
 * without an event loop turn. The fakes also log what the pane asked for and stored, and init()
 * and cleanup() keep one test's pending steps out of the next.
 */
#include <qcoro/qcorotask.h>
#include <QtTest>
#include <deque>

#include "base/completion.h"
#include "base/failure.h"
#include "ui/async_pane_state.h"

namespace {

// A step the test finishes by hand.
template <class T>
struct Pending {
  // Shared pointers, so the copy in a test's queue and the copy inside the suspended coroutine are
  // one step: finishing either wakes the waiter and shows it the same value.
  std::shared_ptr<Completion> done = std::make_shared<Completion>();
  std::shared_ptr<T> value = std::make_shared<T>();
  void resolve(T v) {
    *value = std::move(v);
    // Finishing comes last because it resumes the waiter, which reads the value straight away.
    done->finish();
  }
  // The waiter gets the error thrown out of its co_await, so the untouched default value is never
  // returned.
  void fail(std::exception_ptr error) { done->finish(error); }
};

class FakeCache : public async_pane::Cache {
 public:
  // Stands for the cache's current state; a test changes it to act as if the cache had been
  // cleared in between.
  int gen = 0;
  QHash<QString, Json> memory, diskCopies;
  QStringList peeked;
  QList<QPair<QString, Json>> puts;
  std::deque<Pending<std::shared_ptr<const Json>>> diskReads;

  int generation() override { return gen; }
  std::shared_ptr<const Json> peek(const QString& key) override {
    // Logged before the lookup, so a miss counts too and an empty list proves that the pane never
    // asked.
    peeked << key;
    return memory.contains(key) ? std::make_shared<const Json>(memory[key]) : nullptr;
  }
  QCoro::Task<std::shared_ptr<const Json>> disk(QString key) override {
    Pending<std::shared_ptr<const Json>> read;
    // The copy is picked when the read starts, not when it finishes; a key without one yields a
    // null pointer.
    if (diskCopies.contains(key)) *read.value = std::make_shared<const Json>(diskCopies[key]);
    diskReads.push_back(read);
    co_await wait(read.done);
    co_return *read.value;
  }
  // Only logs the write. The memory map stays as the test seeded it, so a later peek would not see
  // the stored answer.
  void put(const QString& key, const Json& value, int) override { puts.append({key, value}); }
  void finishDisk() {
    // Needs a pending read. It is taken off the queue before it finishes, so whatever resumes
    // finds the queue already up to date.
    auto read = diskReads.front();
    diskReads.pop_front();
    read.done->finish();
  }
};

class FakeAccount : public async_pane::Account {
 public:
  // Becomes part of the cache key: user 7 with the pane key "grid" gives "pane:v1:7:grid".
  qint64 user = 7;
  int gen = 1;
  int refreshes = 0;
  qint64 uid() override { return user; }
  int generation() override { return gen; }
  void refreshBrowsing() override { ++refreshes; }
};

Json answer(const char* name) {
  Json value = Json::object();
  value["name"] = name;
  return value;
}

// The contains test comes first, so a missing mark, like missing data, reads as false instead of
// being looked up.
bool mark(const std::optional<Json>& data, const char* name) {
  return data && data->contains(name) && (*data)[name] == true;
}

}  // namespace

class AsyncPaneStateTest : public QObject {
  Q_OBJECT

  FakeCache cache;
  FakeAccount account;
  std::unique_ptr<AsyncPaneState> pane;
  std::deque<Pending<Json>> loads;
  int recorded = 0;

  void make(const QString& cacheKey, bool withAccount = true) {
    pane = std::make_unique<AsyncPaneState>();
    pane->setCache(&cache);
    pane->setRecorder([this](std::exception_ptr) { ++recorded; });
    // The fixture is touched only before the suspension. Afterwards the coroutine needs just its
    // own local load, so it can still finish when the pane holding this loader has been destroyed.
    pane->setLoader([this]() -> QCoro::Task<Json> {
      Pending<Json> load;
      loads.push_back(load);
      co_await wait(load.done);
      co_return *load.value;
    });
    pane->setCacheKey(cacheKey);
    if (withAccount) pane->setAccount(&account);
    // Last, since starting looks up the cache and calls the loader, and so needs everything set
    // above.
    pane->start();
  }
  void answerNext(Json value) {
    auto load = loads.front();
    // Removed before it resolves, so a load started by the resumed pane queues behind an empty
    // slot and not behind this finished one. Calling this with no load waiting is undefined.
    loads.pop_front();
    load.resolve(std::move(value));
  }
  void failNext(std::exception_ptr error) {
    auto load = loads.front();
    loads.pop_front();
    load.fail(error);
  }

 private Q_SLOTS:
  void init() {
    cache = FakeCache();
    account = FakeAccount();
    loads.clear();
    recorded = 0;
  }
  void cleanup() {
    // Suspended loads run to their end against a pane that is gone, as after a page closes.
    pane.reset();
    while (!loads.empty()) answerNext(answer("late"));
    while (!cache.diskReads.empty()) cache.finishDisk();
  }

  void memoryCopyThenFresh() {
    cache.memory[QStringLiteral("pane:v1:7:grid")] = answer("old");
    make(QStringLiteral("grid"));
    QVERIFY(pane->loading());
    QVERIFY(mark(pane->data(), "_lyrano_cache"));
    QCOMPARE(pane->stripText(), QStringLiteral("已显示上次内容 · 后台更新中"));
    QVERIFY(cache.diskReads.empty());  // a memory copy needs no disk read
    answerNext(answer("new"));
    QVERIFY(!pane->loading());
    QCOMPARE(pane->data()->at("name"), "new");
    QVERIFY(!pane->cached());
    QCOMPARE(pane->stripText(), QString());
    QCOMPARE(cache.puts.size(), 1);
    QCOMPARE(cache.puts[0].first, QStringLiteral("pane:v1:7:grid"));
    QVERIFY(!cache.memory[QStringLiteral("pane:v1:7:grid")].contains(
        "_lyrano_cache"));  // the cached object stays unmarked
  }

  void diskCopyBesideTheLoader() {
    cache.diskCopies[QStringLiteral("pane:v1:7:grid")] = answer("disk");
    make(QStringLiteral("grid"));
    QVERIFY(!pane->hasData());
    QCOMPARE(int(cache.diskReads.size()), 1);
    QCOMPARE(int(loads.size()), 1);  // both run side by side
    cache.finishDisk();
    QCOMPARE(pane->data()->at("name"), "disk");
    QVERIFY(pane->cached());
    answerNext(answer("fresh"));
    QCOMPARE(pane->data()->at("name"), "fresh");
  }

  void lateDiskCopyIgnored() {
    cache.diskCopies[QStringLiteral("pane:v1:7:grid")] = answer("disk");
    make(QStringLiteral("grid"));
    // The loader wins the race here: the disk copy arriving second must not replace the newer
    // answer.
    answerNext(answer("fresh"));
    cache.finishDisk();
    QCOMPARE(pane->data()->at("name"), "fresh");
  }

  void diskCopyAfterCacheClearDropped() {
    cache.diskCopies[QStringLiteral("pane:v1:7:grid")] = answer("disk");
    make(QStringLiteral("grid"));
    // The pane started under generation 0, so both the disk copy and the answer now belong to an
    // outdated cache.
    cache.gen = 5;
    cache.finishDisk();
    QVERIFY(!pane->hasData());
    answerNext(answer("fresh"));
    QVERIFY(cache.puts.isEmpty());  // nor is the answer stored under a cleared cache
  }

  void failures_data() {
    // 1 is a network error, 2 a time-out and 3 a plain runtime_error; other numbers are the status
    // of an ApiFailure. So 502, 1 and 2 keep the copy on screen, while 404, 409 and 3 remove it.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("withCopy");
    QTest::addColumn<bool>("keepsCopy");
    QTest::addColumn<QString>("text");
    const QString fallback = QStringLiteral("请重试；如果问题持续，可在设置中复制诊断信息。");
    QTest::newRow("502 over a copy") << 502 << true << true << QStringLiteral("上游错误");
    QTest::newRow("network error over a copy") << 1 << true << true << fallback;
    QTest::newRow("time-out over a copy") << 2 << true << true << fallback;
    QTest::newRow("time-out, nothing cached") << 2 << false << false << fallback;
    QTest::newRow("404 over a copy") << 404 << true << false << QStringLiteral("上游错误");
    QTest::newRow("account switched") << 409 << true << false << QStringLiteral("上游错误");
    QTest::newRow("unknown error") << 3 << true << false << fallback;
  }
  void failures() {
    QFETCH(int, kind);
    QFETCH(bool, withCopy);
    QFETCH(bool, keepsCopy);
    QFETCH(QString, text);
    if (withCopy) cache.memory[QStringLiteral("pane:v1:7:grid")] = answer("old");
    make(QStringLiteral("grid"));
    std::exception_ptr error = kind == 1   ? std::make_exception_ptr(NetworkError("refused"))
                               : kind == 2 ? std::make_exception_ptr(TimeoutError())
                               : kind == 3
                                   ? std::make_exception_ptr(std::runtime_error("boom"))
                                   : std::make_exception_ptr(ApiFailure(kind, QStringLiteral("上游错误")));
    failNext(error);
    QCOMPARE(recorded, 1);
    QVERIFY(!pane->loading());
    QVERIFY(pane->hasError());
    QCOMPARE(pane->errorText(), text);
    QCOMPARE(pane->hasData(), keepsCopy);
    if (keepsCopy) {
      QVERIFY(pane->offline());
      QCOMPARE(pane->stripText(), QStringLiteral("网络暂不可用，正在显示本机缓存"));
    }
  }

  // A page that closes mid-load: the late failure is still recorded, and nothing of the pane is
  // touched once it is gone.
  void failureAfterThePaneCloses() {
    cache.memory[QStringLiteral("pane:v1:7:grid")] = answer("old");
    make(QStringLiteral("grid"));
    pane.reset();
    failNext(std::make_exception_ptr(NetworkError("aborted")));
    QCOMPARE(recorded, 1);
    QVERIFY(cache.puts.isEmpty());
  }

  void reloadWhileLoadingIgnored() {
    make(QStringLiteral("grid"));
    pane->reload();
    QCOMPARE(int(loads.size()), 1);
    QCOMPARE(account.refreshes, 0);
    answerNext(answer("a"));
    pane->reload();
    pane->reload();
    // The first answer emptied the queue, so one entry means the first reload got through and the
    // second was ignored because the pane was loading again.
    QCOMPARE(int(loads.size()), 1);
    QCOMPARE(account.refreshes, 1);
    QVERIFY(pane->loading());
    QCOMPARE(pane->data()->at("name"), "a");  // the data on screen stays while it reloads
  }

  void reloadOverOfflineCopyKeepsStrip() {
    cache.memory[QStringLiteral("pane:v1:7:grid")] = answer("old");
    make(QStringLiteral("grid"));
    failNext(std::make_exception_ptr(TimeoutError()));
    // The strip keeps the offline text during the retry instead of changing to the one for a
    // background update.
    pane->reload();
    QVERIFY(pane->loading());
    QCOMPARE(pane->stripText(), QStringLiteral("网络暂不可用，正在显示本机缓存"));
  }

  void signedOutHasNoCache() {
    account.user = 0;
    // A copy is seeded under user 0 on purpose: a pane that took 0 for an account would find it.
    cache.memory[QStringLiteral("pane:v1:0:grid")] = answer("old");
    make(QStringLiteral("grid"));
    QVERIFY(cache.peeked.isEmpty());
    QVERIFY(cache.diskReads.empty());
    answerNext(answer("fresh"));
    QVERIFY(cache.puts.isEmpty());
    QCOMPARE(pane->data()->at("name"), "fresh");
  }

  void newReloadKeyDropsOldAnswer() {
    make(QStringLiteral("grid"));
    pane->setReloadKey(2);
    QCOMPARE(int(loads.size()), 2);
    // The queue is oldest first, so this answers the superseded load, which must neither show its
    // data nor end the loading state.
    answerNext(answer("old"));
    QVERIFY(pane->loading());
    QVERIFY(!pane->hasData());
    answerNext(answer("new"));
    QCOMPARE(pane->data()->at("name"), "new");
    QCOMPARE(pane->request(), 2);
  }

  void accountGenerationReloads() {
    make(QStringLiteral("grid"));
    answerNext(answer("a"));
    pane->accountChanged();  // a notification without an account change
    QVERIFY(loads.empty());
    // The pane compares generations: the notification above came with 1 unchanged and loaded
    // nothing, while 1 to 2 starts a new load.
    account.gen = 2;
    pane->accountChanged();
    QCOMPARE(int(loads.size()), 1);
  }

  void staleAccountDropsAnswer() {
    make(QStringLiteral("grid"));
    account.gen = 2;  // the account moved on while the load ran
    failNext(std::make_exception_ptr(ApiFailure(404, QStringLiteral("没有"))));
    QCOMPARE(recorded, 1);  // still recorded
    QVERIFY(!pane->hasError());
    // The outdated failure does not settle the pane; without an accountChanged() call here no new
    // load starts, so it stays loading.
    QVERIFY(pane->loading());
  }

  void offlineAnswerNotStored() {
    make(QStringLiteral("grid"));
    Json offline = answer("site fallback");
    // The answer carries the marks itself, so the pane treats it as an old copy: it is shown with
    // the offline strip but not written back as fresh.
    offline["_lyrano_cache"] = true;
    offline["_lyrano_offline"] = true;
    answerNext(offline);
    QVERIFY(cache.puts.isEmpty());
    QCOMPARE(pane->stripText(), QStringLiteral("网络暂不可用，正在显示本机缓存"));
  }

  void withoutCacheKeyOnlyLoads() {
    make(QString());
    QVERIFY(cache.peeked.isEmpty());
    answerNext(answer("x"));
    QVERIFY(cache.puts.isEmpty());
    QVERIFY(!pane->cached());
  }
};

QTEST_GUILESS_MAIN(AsyncPaneStateTest)
#include "tst_async_pane_state.moc"
