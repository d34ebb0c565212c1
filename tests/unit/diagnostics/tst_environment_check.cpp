// "--self-check" run in-process against a scripted host: what it prints is checked with the real
// binary in tests/host; here the failure paths that need a misbehaving host.
#include <QtTest>

#include "core/diagnostics/self_check.h"
#include "core/net/host_link.h"
#include "engine/method_channel.h"
#include "test_await.h"

// runSelfCheck reports through lastExitCode. The messenger is shared by the whole process, so each
// test ends by setting it to null before its local bus is destroyed.
class EnvironmentCheckTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void vaultReturningAnotherValueFailsAndLeavesNoProbe() {
    engine::MessageBus bus;
    engine::MethodChannel storage(host_link::secureStorage, bus.hostSide());
    QMap<QString, QString> items;
    QStringList deleted;
    // Handles the three storage calls and logs deletions, so the test can see what the check
    // leaves behind.
    storage.setMethodCallHandler([&](const engine::MethodCall& call, engine::MethodResult result) {
      const QVariantMap args = call.arguments.toMap();
      const QString key = args.value("key").toString();
      if (call.method == "write") {
        items.insert(key, args.value("value").toString());
        result.success();
      } else if (call.method == "read") {
        // A key that was written reads back as a different text, and an unknown key as a null
        // value. The check must compare what it reads, not just see that something came back.
        result.success(items.contains(key) ? QVariant("某个别的值") : QVariant());
      } else if (call.method == "delete") {
        deleted << key;
        items.remove(key);
        result.success();
      }
    });
    host_link::setMessenger(bus.appSide());
    test::await(diagnostics::runSelfCheck(false, true));
    QCOMPARE(self_check::lastExitCode(), 2);
    QVERIFY(items.isEmpty());
    // Exactly one delete, under the probe's own prefix: cleaning up happens even though the
    // comparison failed.
    QCOMPARE(deleted.size(), 1);
    QVERIFY(deleted.first().startsWith("lyrano.selfcheck."));
    host_link::setMessenger(nullptr);
  }

  void missingVaultFailsTheCheck() {
    engine::MessageBus bus;  // nobody serves the secure storage channel
    host_link::setMessenger(bus.appSide());
    test::await(diagnostics::runSelfCheck(false, true));
    QCOMPARE(self_check::lastExitCode(), 2);
    host_link::setMessenger(nullptr);
  }
};

QTEST_GUILESS_MAIN(EnvironmentCheckTest)
#include "tst_environment_check.moc"
