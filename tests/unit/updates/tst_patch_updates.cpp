/*
 * Runs the patch store against a scripted updater and checks how each outcome becomes a status
 * text, patch numbers and a busy flag. A slot takes a fresh store and updater from `make`, sets
 * the updater's fields, awaits `check` and then reads both sides. The message bus plays the host,
 * whose handler is installed before the first slot so that platform calls get an answer. The count
 * of proxy leases belongs to the process, so it has to be back at zero after a check.
 */
#include <QtTest>

#include "base/completion.h"
#include "core/net/host_link.h"
#include "core/net/platform.h"
#include "core/updates/patch_updates.h"
#include "engine/method_channel.h"
#include "test_await.h"

namespace {

// A scripted updater; `gate` holds the update step open until released.
class FakeEngine : public PatchEngine {
 public:
  // Names the step that throws; with `None` both steps succeed.
  enum class Step { None, Check, Update };
  bool isAvailable = true;
  // Zero stands for no patch at all and is reported as `nullopt`, which the store in turn shows as
  // 0.
  int current = 0;
  std::optional<int> staged;
  Check answer = Check::UpToDate;
  Step failing = Step::None;
  int updates = 0;
  int checks = 0;
  // Starts at -1 so that a check that never ran differs from one that ran without a lease.
  int leasesSeen = -1;
  std::shared_ptr<Completion> gate;

  bool available() const override { return isAvailable; }
  std::optional<int> currentPatch() const override {
    return current ? std::optional<int>(current) : std::nullopt;
  }
  // The call is counted before it can throw, so failed checks count too. The leases are read here
  // because they are released by the time the caller could look.
  QCoro::Task<Check> check(QString) override {
    ++checks;
    leasesSeen = NativeProxyEnvironment::leases();
    if (failing == Step::Check) throw std::runtime_error("patch service failed");
    co_return answer;
  }
  // The count rises before the wait, which lets a test see that the update has reached the gate. A
  // failure is thrown before anything is staged, so a failed download leaves no next patch.
  QCoro::Task<> update(QString) override {
    ++updates;
    if (gate) co_await wait(gate);
    if (failing == Step::Update) throw std::runtime_error("download failed");
    if (answer == Check::Outdated) staged = current + 1;
  }
  // Without a staged patch the next start runs the current one, so that is the fallback.
  std::optional<int> nextPatch() const override { return staged ? staged : currentPatch(); }
};

}  // namespace

// Needed for the `failing` column, whose values travel in `QVariant`.
Q_DECLARE_METATYPE(FakeEngine::Step)

class PatchUpdatesTest : public QObject {
  Q_OBJECT
  engine::MessageBus bus;
  // Members are built in the order they are declared, so `bus` must stay above this channel, which
  // takes its host side.
  engine::MethodChannel hostPlatform{host_link::platform, bus.hostSide()};

  // The raw pointer is taken before the move empties `engine`. It stays usable because the store
  // owns the updater, and the store is a child of the test object.
  std::pair<PatchUpdates*, FakeEngine*> make() {
    auto engine = std::make_unique<FakeEngine>();
    FakeEngine* raw = engine.get();
    auto* store = new PatchUpdates(std::move(engine), this);
    return {store, raw};
  }

 private Q_SLOTS:
  void initTestCase() {
    host_link::setMessenger(bus.appSide());
    hostPlatform.setMethodCallHandler([](const engine::MethodCall&, engine::MethodResult r) {
      r.success(QVariantMap{{"host", ""}, {"port", 0}});
    });
  }

  void statusTable_data() {
    using Step = FakeEngine::Step;
    QTest::addColumn<int>("answer");
    QTest::addColumn<Step>("failing");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("next");
    const QString ready = QStringLiteral("补丁已就绪，下次完全退出后打开生效");
    const QString retry = QStringLiteral("暂时无法检查补丁，将在下次联网时重试");
    QTest::newRow("nothing pending") << int(PatchEngine::Check::UpToDate) << Step::None << "已是最新补丁"
                                     << 0;
    QTest::newRow("newer patch") << int(PatchEngine::Check::Outdated) << Step::None << ready << 1;
    // The text promises a patch but the number stays 0, because the scripted updater stages one
    // for `Outdated` alone.
    QTest::newRow("restart required") << int(PatchEngine::Check::RestartRequired) << Step::None << ready << 0;
    QTest::newRow("check fails") << int(PatchEngine::Check::Outdated) << Step::Check << retry << 0;
    // The updater throws before staging, so next is 0, and the status is the same as for a failed
    // check.
    QTest::newRow("download fails") << int(PatchEngine::Check::Outdated) << Step::Update << retry << 0;
  }
  void statusTable() {
    QFETCH(int, answer);
    QFETCH(FakeEngine::Step, failing);
    QFETCH(QString, status);
    QFETCH(int, next);
    auto [store, engine] = make();
    engine->answer = PatchEngine::Check(answer);
    engine->failing = failing;
    QCOMPARE(store->status(), QStringLiteral("等待检查"));
    test::await(store->check());
    QCOMPARE(store->status(), status);
    QCOMPARE(store->currentPatch(), 0);
    QCOMPARE(store->nextPatch(), next);
    QVERIFY(!store->busy());
    QCOMPARE(engine->leasesSeen, 1);  // the updater runs with the proxy variables held still
    // The lease has to be returned on the failing rows as well, where the check or the download
    // threw.
    QCOMPARE(NativeProxyEnvironment::leases(), 0);
  }

  void throttleAndForce() {
    auto [store, engine] = make();
    QDateTime clock = QDateTime::currentDateTime();
    // The lambda captures the local variable by reference, so moving `clock` forward moves the
    // store's time without waiting.
    store->now = [&clock] { return clock; };
    test::await(store->check());
    QCOMPARE(engine->checks, 1);
    // At 29 minutes a plain check is skipped and the count stays at 1; a forced one at the same
    // moment still runs.
    clock = clock.addSecs(29 * 60);
    test::await(store->check());
    QCOMPARE(engine->checks, 1);
    test::await(store->check(true));
    QCOMPARE(engine->checks, 2);
    // The clock now stands 60 minutes after the first check and 31 after the forced one, so a
    // plain check runs again.
    clock = clock.addSecs(31 * 60);
    test::await(store->check());
    QCOMPARE(engine->checks, 3);
  }

  void checksNeverOverlap() {
    auto [store, engine] = make();
    // The gate must be set before the check starts, or the update would run straight through. The
    // answer stays `UpToDate`, so this test also relies on the update step being called in that
    // case.
    engine->gate = std::make_shared<Completion>();
    auto first = store->check(true);
    QTRY_COMPARE(engine->updates, 1);
    QVERIFY(store->busy());
    test::await(store->check(true));  // returns at once while the first runs
    QCOMPARE(engine->checks, 1);
    // Opening the gate lets the first check finish. It can be awaited only after this, since it
    // would otherwise wait forever.
    engine->gate->finish();
    test::await(std::move(first));
    QVERIFY(!store->busy());
  }

  void unavailableEngine() {
    auto [store, engine] = make();
    engine->isAvailable = false;
    // An attempt without an engine must not count as a check, so the time of the last one is kept
    // to compare, even though the call is forced.
    const QDateTime before = store->lastCheck();
    test::await(store->check(true));
    QCOMPARE(store->status(), QStringLiteral("当前构建未启用补丁引擎"));
    QCOMPARE(store->lastCheck(), before);
    QCOMPARE(engine->checks, 0);
  }

  void disposedStoreDoesNothing() {
    auto [store, engine] = make();
    // The spy is attached before `dispose`, so a signal sent by the disposal itself would be
    // counted too.
    QSignalSpy changed(store, &PatchUpdates::changed);
    store->dispose();
    test::await(store->check(true));
    QCOMPARE(engine->checks, 0);
    QCOMPARE(changed.count(), 0);
  }
};

QTEST_GUILESS_MAIN(PatchUpdatesTest)
#include "tst_patch_updates.moc"
