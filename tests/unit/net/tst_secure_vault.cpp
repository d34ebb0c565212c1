/*
 * Runs the vault's reads, writes and removals against a test::FakeHost made inside each test, then
 * compares the values, the host's record of calls or the error that came back. The size and key
 * rules are table driven: refusals_data() supplies the rows and refusals() runs each one on a new
 * host. A host or messenger has to be in place before a vault call, but not before the vault is
 * created, as the last test shows.
 */
#include <QtTest>

#include "core/net/host_link.h"
#include "core/state/secure_vault.h"
#include "net_helper.h"

using namespace nettest;

// The vault over an in-memory host channel that keeps the host's rules: what the host refuses
// reaches the caller unchanged.
class SecureVaultTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void roundTrips() {
    test::FakeHost host;
    const SecureVault vault;
    QCOMPARE(await(vault.read(QStringLiteral("chat.7"))), std::nullopt);  // never written: none
    await(vault.write(QStringLiteral("chat.7"), QStringLiteral("{\"token\":\"a\"}")));
    // The text holds a NUL in the middle, so the read below would come back short if any step
    // treated it as a C string.
    await(vault.write(QStringLiteral("chat.7"), QStringLiteral("第二版\u0000尾")));
    QCOMPARE(await(vault.read(QStringLiteral("chat.7"))),
             std::optional<QString>(QStringLiteral("第二版\u0000尾")));
    await(vault.remove(QStringLiteral("chat.7")));
    await(vault.remove(QStringLiteral("chat.7")));  // deleting twice succeeds
    QCOMPARE(await(vault.read(QStringLiteral("chat.7"))), std::nullopt);
    // Both removals and all three reads appear, so the vault passes each call on and answers none
    // from a copy of its own.
    QCOMPARE(host.vaultCalls, (QStringList{"read chat.7", "write chat.7", "write chat.7", "read chat.7",
                                           "delete chat.7", "delete chat.7", "read chat.7"}));
  }

  void keyFamilies() {
    QCOMPARE(SecureVaultKeys::chat(7), QStringLiteral("chat.7"));
    QCOMPARE(SecureVaultKeys::cloudCheckin(7), QStringLiteral("checkin.cloud.7"));
    QCOMPARE(SecureVaultKeys::ai(7), QStringLiteral("ai.7"));
    QVERIFY(QRegularExpression(QStringLiteral("^lyrano\\.selfcheck\\.[0-9a-f]{24}$"))
                .match(SecureVaultKeys::selfCheckProbe())
                .hasMatch());
  }

  // The rows sit on both sides of the limits: 120 bytes for a key and 65,536 for a value.
  void refusals_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("120 bytes") << QString(120, 'k') << "v" << true;
    QTest::newRow("121 bytes") << QString(121, 'k') << "v" << false;
    QTest::newRow("empty key") << ""
                               << "v" << false;
    QTest::newRow("dot dot") << "a..b"
                             << "v" << false;
    QTest::newRow("slash") << "a/b"
                           << "v" << false;
    // Two characters make six bytes in UTF-8, far below 120, so the refusal is due to the
    // characters and not the length.
    QTest::newRow("non-ascii") << "钥匙"
                               << "v" << false;
    QTest::newRow("64 KiB") << "k" << QString(65536, 'v') << true;
    QTest::newRow("64 KiB + 1") << "k" << QString(65537, 'v') << false;
    // This character takes three bytes: 21,846 times 3 is two bytes over the limit, while a count
    // of characters would let it pass.
    QTest::newRow("counted in UTF-8") << "k" << QString(21846, QChar(0x6587)) << false;  // 65,538 bytes
  }
  void refusals() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    test::FakeHost host;
    const SecureVault vault;
    if (accepted) {
      await(vault.write(key, value));
      QCOMPARE(await(vault.read(key)), std::optional<QString>(value));
    } else {
      // Whichever rule a row breaks, the caller gets the same code and message.
      const auto refused = failure<engine::ChannelError>(vault.write(key, value));
      QCOMPARE(refused.code, QStringLiteral("secure_storage"));
      QCOMPARE(refused.message, QStringLiteral("系统钥匙串暂不可用，请确认登录钥匙串已解锁。"));
    }
  }

  void lockedKeychainAndNoHost() {
    const SecureVault vault;
    {
      engine::MessageBus bus;  // a messenger that no host answers on
      host_link::setMessenger(bus.appSide());
      failure<engine::MissingHandler>(vault.read(QStringLiteral("website.cookies")));
      // The messenger belongs to the local bus, so it is detached before the block ends and the
      // bus is destroyed.
      host_link::setMessenger(nullptr);
    }
    test::FakeHost host;
    host.vaultFails = true;
    // A host that refuses gives a ChannelError with its own message, whereas the bus without a
    // host above gave MissingHandler.
    const auto locked = failure<engine::ChannelError>(vault.read(QStringLiteral("website.cookies")));
    QCOMPARE(locked.message, test::FakeHost::vaultErrorMessage);
    failure<engine::ChannelError>(vault.remove(QStringLiteral("website.cookies")));
  }
};

QTEST_GUILESS_MAIN(SecureVaultTest)
#include "tst_secure_vault.moc"
