// The client's vault through the real host channel and a real gnome-keyring: what App stores is
// what the keychain holds.
#include <QtTest>

#include "channel_helper.h"
#include "core/net/host_link.h"
#include "core/state/secure_vault.h"
#include "engine/messenger.h"
#include "native_bridge.h"
#include "test_await.h"

class VaultOverKeyringTest : public QObject {
  Q_OBJECT
  engine::MessageBus bus;
  // Declared after `bus`, so it is destroyed first. Both are shared by all the tests here.
  std::unique_ptr<LyranoNativeBridge> bridge;

 private Q_SLOTS:
  void initTestCase() {
    PlatformBackends backends;  // keychain: the real one
    backends.clipboard = std::make_unique<testing_host::MemoryClipboard>();
    backends.notifications = std::make_unique<testing_host::RecordingCenter>();
    backends.proxy = [] { return host_platform::ProxySnapshot{}; };
    bridge = std::make_unique<LyranoNativeBridge>(bus.hostSide(), std::move(backends));
    // SecureVault is given no channel of its own; its calls reach the bridge through this
    // messenger, so it must be set before the first test.
    host_link::setMessenger(bus.appSide());
  }

  void roundTrip() {
    const SecureVault vault;
    const QString key = SecureVaultKeys::selfCheckProbe();
    // The keyring is real and outlives the process, so the key must be absent at the start and is
    // removed again at the end.
    QCOMPARE(test::await(vault.read(key), 30000), std::nullopt);
    // The NUL sits mid-text, so a C-string conversion on the way would cut the value there.
    const QString value = QStringLiteral("[{\"cookie\":\"a=1\"}] \u0000 岚帆");
    test::await(vault.write(key, value), 30000);
    QCOMPARE(test::await(vault.read(key), 30000), std::optional<QString>(value));
    test::await(vault.remove(key), 30000);
    // Removing an absent key must not throw.
    test::await(vault.remove(key), 30000);
    QCOMPARE(test::await(vault.read(key), 30000), std::nullopt);
  }

  void hostRefusalReachesTheCaller() {
    const SecureVault vault;
    try {
      test::await(vault.write(QStringLiteral("bad..key"), QStringLiteral("x")), 30000);
      // Reached only if the write did not throw.
      QFAIL("the host accepted a key with \"..\"");
    } catch (const engine::ChannelError& e) {
      QCOMPARE(e.code, QStringLiteral("secure_storage"));
      QCOMPARE(e.message, QStringLiteral("系统钥匙串暂不可用，请确认登录钥匙串已解锁。"));
    }
  }
};

QTEST_MAIN(VaultOverKeyringTest)
#include "tst_vault_over_keyring.moc"
