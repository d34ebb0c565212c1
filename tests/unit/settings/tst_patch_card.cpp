// The patch card's controller: the detail lines and the one button for both checks.
#include <qcoro/qcorotimer.h>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "core/updates/patch_updates.h"
#include "pages/settings/patch_card_state.h"
#include "test_await.h"

using test::await;

namespace {
// An updater whose check waits until `open` is set.
class GatedEngine : public PatchEngine {
 public:
  // Shared rather than a plain member, so a check still waiting can hold the flag by itself.
  std::shared_ptr<bool> open = std::make_shared<bool>(false);
  int checks = 0;
  bool available() const override { return true; }
  std::optional<int> currentPatch() const override { return 3; }
  QCoro::Task<Check> check(QString) override {
    ++checks;
    // After this copy the loop reads the local pointer and no member, so a suspended check doesn't
    // touch the engine again.
    auto gate = open;
    while (!*gate) {
      // Polls every 5 ms; awaiting the timer gives control back to the event loop, where the test
      // can set the flag.
      QTimer tick;
      tick.start(5);
      co_await tick;
    }
    co_return Check::UpToDate;
  }
  QCoro::Task<> update(QString) override { co_return; }
  std::optional<int> nextPatch() const override { return 3; }
};
}  // namespace

class PatchCardTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void detailNamesPatchTrackAndRevision() {
    PatchCardState card;
    QCOMPARE(card.status(), QStringLiteral("等待检查"));
    // With no updates object set, the card shows patch 0, and the built-in configuration until a
    // revision is given.
    QCOMPARE(card.detail(), QStringLiteral("当前补丁 0 · 更新通道 template-20261101\n在线配置 内置默认"));
    card.setConfigRevision(7);
    QCOMPARE(card.detail(), QStringLiteral("当前补丁 0 · 更新通道 template-20261101\n在线配置 第 7 版"));
  }

  void buttonWaitsForBothChecks() {
    auto engine = std::make_unique<GatedEngine>();
    // Taken before the move, which leaves `engine` empty; from then on the updates object owns the
    // engine.
    GatedEngine* gated = engine.get();
    PatchUpdates updates(std::move(engine));
    PatchCardState card;
    card.setPatches(&updates);
    QVERIFY(card.checkEnabled());
    int refreshes = 0;
    bool forced = false;
    card.refreshConfig = [&](bool force) -> QCoro::Task<> {
      ++refreshes;
      forced = force;
      co_return;
    };

    // A periodic check (the one started on resume) disables the button until it ends.
    auto periodic = updates.check();
    // The count reaching 1 shows that the check is inside the engine and held at the gate.
    QVERIFY(QTest::qWaitFor([&] { return gated->checks == 1; }, 5000));
    QVERIFY(!card.checkEnabled());
    *gated->open = true;
    await(std::move(periodic));
    QVERIFY(card.checkEnabled());
    QVERIFY(card.detail().startsWith(QStringLiteral("当前补丁 3 · ")));

    // The button forces both, past the patch check's throttle.
    *gated->open = false;
    auto both = card.check();
    QVERIFY(QTest::qWaitFor([&] { return gated->checks == 2; }, 5000));
    // The configuration refresh has already run while the patch check is still held, so it doesn't
    // wait for it.
    QCOMPARE(refreshes, 1);
    QVERIFY(forced);
    QVERIFY(!card.checkEnabled());
    *gated->open = true;
    await(std::move(both));
    QVERIFY(card.checkEnabled());

    // The configuration's flag is enough to disable the button, with no patch check running.
    card.setConfigRefreshing(true);
    QVERIFY(!card.checkEnabled());
  }
};

QTEST_GUILESS_MAIN(PatchCardTest)
#include "tst_patch_card.moc"
