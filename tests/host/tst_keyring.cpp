// The secure storage channel against a real gnome-keyring on the private session bus.
#include <QProcess>
#include <QThread>
#include <QtTest>

#include "channel_helper.h"
#include "engine/messenger.h"
#include "native_bridge.h"
#include "platform/keychain_backend.h"

using engine::MethodReply;
using testing_host::call;

namespace {
QVariantMap keyArgs(const QString& key) {
  QVariantMap m;
  m.insert(QStringLiteral("key"), key);
  return m;
}
QVariantMap writeArgs(const QString& key, const QString& value) {
  QVariantMap m = keyArgs(key);
  m.insert(QStringLiteral("value"), value);
  return m;
}
QByteArray secretTool(const QStringList& arguments) {
  QProcess tool;
  tool.start(QStringLiteral("secret-tool"), arguments);
  if (!tool.waitForFinished(20000)) return "timeout";
  return tool.readAllStandardOutput() + tool.readAllStandardError();
}
}  // namespace

class KeyringTest : public QObject {
  Q_OBJECT

  engine::MessageBus bus;
  std::unique_ptr<LyranoNativeBridge> bridge;
  std::unique_ptr<engine::MethodChannel> client;

 private Q_SLOTS:
  void initTestCase() {
    PlatformBackends backends;  // keychain: the real one
    backends.clipboard = std::make_unique<testing_host::MemoryClipboard>();
    backends.notifications = std::make_unique<testing_host::RecordingCenter>();
    backends.proxy = [] { return host_platform::ProxySnapshot{}; };
    bridge = std::make_unique<LyranoNativeBridge>(bus.hostSide(), std::move(backends));
    client = std::make_unique<engine::MethodChannel>(QString::fromLatin1(channel_names::secureStorage),
                                                     bus.appSide());
  }

  void roundTrip() {
    const QString key = QStringLiteral("session.site.1");
    const MethodReply missing = call(*client, QStringLiteral("read"), keyArgs(key));
    QVERIFY(missing.ok());
    QVERIFY(!missing.value.isValid());
    QVERIFY(call(*client, QStringLiteral("delete"), keyArgs(key)).ok());

    QVERIFY(call(*client, QStringLiteral("write"), writeArgs(key, QStringLiteral("墨舍 · 岚帆"))).ok());
    QCOMPARE(call(*client, QStringLiteral("read"), keyArgs(key)).value,
             QVariant(QStringLiteral("墨舍 · 岚帆")));
    QVERIFY(call(*client, QStringLiteral("write"), writeArgs(key, QStringLiteral("second"))).ok());
    QCOMPARE(call(*client, QStringLiteral("read"), keyArgs(key)).value, QVariant(QStringLiteral("second")));
    // Overwritten in place: still one item for the key.
    const QByteArray items =
        secretTool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("server"),
                    QString::fromLatin1(host_platform::keychainService), QStringLiteral("user"), key});
    QCOMPARE(items.count("attribute.user = " + key.toUtf8() + "\n"), 1);

    QVERIFY(call(*client, QStringLiteral("delete"), keyArgs(key)).ok());
    const MethodReply gone = call(*client, QStringLiteral("read"), keyArgs(key));
    QVERIFY(gone.ok());
    QVERIFY(!gone.value.isValid());
    QVERIFY(call(*client, QStringLiteral("delete"), keyArgs(key)).ok());
  }

  void valuesSurviveWhole_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("nul inside") << (QStringLiteral("before") + QChar(0) + QStringLiteral("after"));
    QTest::newRow("nul first") << (QString(QChar(0)) + QStringLiteral("x"));
    QTest::newRow("empty") << QString();
    QTest::newRow("largest") << QString(65536, QLatin1Char('z'));
  }
  void valuesSurviveWhole() {
    QFETCH(QString, value);
    const QString key = QStringLiteral("ai.7");
    QVERIFY(call(*client, QStringLiteral("write"), writeArgs(key, value)).ok());
    const MethodReply r = call(*client, QStringLiteral("read"), keyArgs(key));
    QVERIFY(r.ok());
    QCOMPARE(r.value.toString(), value);
    QCOMPARE(r.value.toString().size(), value.size());
  }

  // Calls sent together are handled in order: the last write is the one that stays.
  void burstKeepsLastWrite() {
    const QString key = QStringLiteral("checkin.cloud.9");
    int answered = 0;
    for (int i = 0; i < 8; ++i)
      client->invokeMethod(QStringLiteral("write"), writeArgs(key, QString::number(i)),
                           [&](const MethodReply& reply) { answered += reply.ok() ? 1 : 100; });
    QTRY_COMPARE_WITH_TIMEOUT(answered, 8, 60000);
    QCOMPARE(call(*client, QStringLiteral("read"), keyArgs(key)).value, QVariant(QStringLiteral("7")));
  }

  // The keychain is spoken to from a thread of its own, which every backend of the process shares:
  // answers reach the thread that asked, and a backend dropped with a call in flight never
  // answers it and does not hold up the next backend's calls, which follow it in order.
  void backendsShareTheKeychainThread() {
    using host_platform::KeychainOutcome;
    const QString key = QStringLiteral("chat.31");
    bool droppedAnswered = false;
    {
      auto dropped = host_platform::makeSecretServiceKeychain();
      dropped->write(key, "first", [&](const KeychainOutcome&) { droppedAnswered = true; });
    }
    auto next = host_platform::makeSecretServiceKeychain();
    std::optional<KeychainOutcome> written, read;
    QThread* answeredOn = nullptr;
    next->write(key, "second", [&](const KeychainOutcome& out) { written = out; });
    next->read(key, [&](const KeychainOutcome& out) {
      read = out;
      answeredOn = QThread::currentThread();
    });
    QTRY_VERIFY_WITH_TIMEOUT(read.has_value(), 60000);
    QVERIFY(written && written->kind == KeychainOutcome::Kind::ok);
    QVERIFY(read->kind == KeychainOutcome::Kind::ok);
    QCOMPARE(read->data, QByteArray("second"));
    QCOMPARE(answeredOn, QThread::currentThread());
    QVERIFY(!droppedAnswered);
  }

  // Another program of the session sees what the channel wrote: QtKeychain names the item's
  // service "server" and its account "user", and keeps binary data base64-encoded.
  void secretToolReadsWhatTheChannelWrote() {
    const QString key = QStringLiteral("probe.secret-tool");
    const QString value = QStringLiteral("令牌 token-42");
    QVERIFY(call(*client, QStringLiteral("write"), writeArgs(key, value)).ok());
    const QByteArray looked =
        secretTool({QStringLiteral("lookup"), QStringLiteral("server"),
                    QString::fromLatin1(host_platform::keychainService), QStringLiteral("user"), key});
    QCOMPARE(QByteArray::fromBase64(looked.trimmed()), value.toUtf8());
    const QByteArray listed =
        secretTool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("user"), key});
    QVERIFY2(listed.contains("attribute.type = base64"), listed.constData());
    QVERIFY2(listed.contains("attribute.server = duz.harbek.lyrano.macos.secure.v1"), listed.constData());
  }
};

QTEST_GUILESS_MAIN(KeyringTest)
#include "tst_keyring.moc"
