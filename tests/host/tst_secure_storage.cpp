// The secure storage channel's rules over an in-memory keychain, and the job queue under it.
#include <QtTest>

#include "channel_helper.h"
#include "engine/messenger.h"
#include "lyrano_keychain.h"
#include "native_bridge.h"
#include "platform/timed_queue.h"

using engine::MethodReply;
using testing_host::call;

namespace {
const QString storageError = QStringLiteral("secure_storage");
const QString storageMessage = QStringLiteral("系统钥匙串暂不可用，请确认登录钥匙串已解锁。");

QVariantMap keyArgs(const QString& key) {
  QVariantMap m;
  m.insert(QStringLiteral("key"), key);
  return m;
}
QVariantMap writeArgs(const QString& key, const QVariant& value) {
  QVariantMap m = keyArgs(key);
  m.insert(QStringLiteral("value"), value);
  return m;
}

// Exactly n UTF-8 bytes, made of three-byte characters and ASCII.
QString utf8OfBytes(int n) {
  // 65536 gives 21845 three-byte characters and one 'a' (65535 + 1), 65537 the same with two. Both
  // are under 22000 UTF-16 units, so a limit counted in characters instead of bytes would let both
  // through.
  QString s(n / 3, QChar(0x58A8));  // 墨
  s += QString(n % 3, QLatin1Char('a'));
  return s;
}
}  // namespace

class SecureStorageTest : public QObject {
  Q_OBJECT

  struct Fixture {
    // Declared first because `client` is built from its app side and the bridge from its host
    // side; members are destroyed in reverse, so the bus outlasts both.
    engine::MessageBus bus;
    // Borrowed: ownership goes through the backends to the bridge, so use it only while `bridge`
    // lives.
    testing_host::MemoryKeychain* keychain = nullptr;
    std::unique_ptr<LyranoNativeBridge> bridge;
    engine::MethodChannel client{QString::fromLatin1(channel_names::secureStorage), bus.appSide()};
    Fixture() {
      PlatformBackends backends;
      auto memory = std::make_unique<testing_host::MemoryKeychain>();
      // Taken before the move below, which leaves `memory` null.
      keychain = memory.get();
      backends.keychain = std::move(memory);
      backends.clipboard = std::make_unique<testing_host::MemoryClipboard>();
      backends.notifications = std::make_unique<testing_host::RecordingCenter>();
      backends.proxy = [] { return host_platform::ProxySnapshot{}; };
      bridge = std::make_unique<LyranoNativeBridge>(bus.hostSide(), std::move(backends));
    }
  };

  // A failed QCOMPARE or QVERIFY returns from this helper only; the calling test goes on to its
  // next statement with the failure already recorded.
  static void expectStorageError(const MethodReply& reply) {
    QCOMPARE(int(reply.kind), int(MethodReply::Kind::Error));
    QCOMPARE(reply.code, storageError);
    QCOMPARE(reply.message, storageMessage);
    QVERIFY(!reply.details.isValid());
  }

 private Q_SLOTS:
  void keyRule_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("accepted");
    // The length limit is inclusive: 120 bytes pass, 121 do not.
    QTest::newRow("120 ascii") << QString(120, QLatin1Char('k')) << true;
    QTest::newRow("121 ascii") << QString(121, QLatin1Char('k')) << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("single char") << QStringLiteral("a") << true;
    QTest::newRow("family dot user") << QStringLiteral("checkin.cloud.1024") << true;
    QTest::newRow("all classes") << QStringLiteral("A-z_0.9") << true;
    QTest::newRow("space") << QStringLiteral("ai key") << false;
    QTest::newRow("slash") << QStringLiteral("ai/1") << false;
    QTest::newRow("non-ascii letter") << QStringLiteral("café") << false;
    QTest::newRow("cjk") << QStringLiteral("钥匙") << false;
    // Two dots in a row are refused anywhere in the key, while single dots pass even at the front,
    // as ".hidden" shows.
    QTest::newRow("two dots") << QStringLiteral("ai..1") << false;
    QTest::newRow("only dots") << QStringLiteral("..") << false;
    QTest::newRow("leading dot") << QStringLiteral(".hidden") << true;
    // The character is appended because a QString carries its length: this key has two characters
    // and does not end at the NUL.
    QTest::newRow("nul") << QStringLiteral("a") + QChar(0) << false;
  }
  void keyRule() {
    QFETCH(QString, key);
    QFETCH(bool, accepted);
    Fixture f;
    // Every method applies the rule, and a refused key never reaches the keychain.
    const MethodReply w = call(f.client, QStringLiteral("write"), writeArgs(key, QStringLiteral("v")));
    // The order matters for accepted keys: the read must find what the write stored, and the
    // delete comes last.
    const MethodReply r = call(f.client, QStringLiteral("read"), keyArgs(key));
    const MethodReply d = call(f.client, QStringLiteral("delete"), keyArgs(key));
    if (accepted) {
      QVERIFY(w.ok());
      QCOMPARE(r.value, QVariant(QStringLiteral("v")));
      QVERIFY(d.ok());
      // A successful delete answers with no value at all.
      QVERIFY(!d.value.isValid());
      // One keychain operation for each call, so a write that first looked the item up would fail
      // here.
      QCOMPARE(f.keychain->operations, 3);
    } else {
      expectStorageError(w);
      expectStorageError(r);
      expectStorageError(d);
      QCOMPARE(f.keychain->operations, 0);
    }
  }

  void valueLimit() {
    Fixture f;
    const QString key = QStringLiteral("diagnostics.log");
    const QString exact = utf8OfBytes(65536);
    QCOMPARE(exact.toUtf8().size(), 65536);
    QVERIFY(call(f.client, QStringLiteral("write"), writeArgs(key, exact)).ok());
    QCOMPARE(call(f.client, QStringLiteral("read"), keyArgs(key)).value, QVariant(exact));
    // One byte more is refused and the stored item stays as it was.
    expectStorageError(call(f.client, QStringLiteral("write"), writeArgs(key, utf8OfBytes(65537))));
    // Looks into the map directly, so a refused write that had cut or cleared the item would show.
    QCOMPARE(f.keychain->items.value(key), exact.toUtf8());
  }

  void valuesKeptExactly_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("chinese") << QStringLiteral("墨舍 · 岚帆 🌊");
    // The empty string is a value in its own right and must not come back as a missing item.
    QTest::newRow("empty") << QString();
    QTest::newRow("nul inside") << (QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    // JSON is plain text to the channel: parsing and printing it again could turn 2.0 into 2 or
    // reorder the keys.
    QTest::newRow("json") << QStringLiteral(R"({"token":"t","n":2.0})");
  }
  void valuesKeptExactly() {
    QFETCH(QString, value);
    Fixture f;
    QVERIFY(call(f.client, QStringLiteral("write"), writeArgs(QStringLiteral("k"), value)).ok());
    QCOMPARE(f.keychain->items.value(QStringLiteral("k")), value.toUtf8());
    const MethodReply r = call(f.client, QStringLiteral("read"), keyArgs(QStringLiteral("k")));
    // The type is checked first because toString() on an invalid QVariant is also empty, which
    // would let the "empty" row pass with nothing read.
    QCOMPARE(r.value.typeId(), int(QMetaType::QString));
    QCOMPARE(r.value.toString(), value);
  }

  // Stored bytes come back as they are: a leading byte-order mark is text, not a marker.
  void decodeKeepsLeadingBom() {
    // The \xBF escape ends at 'x', which is no hex digit, so the array holds four bytes: three for
    // U+FEFF and the letter.
    const std::optional<QString> text = LyranoKeychain::decodeValue(QByteArray("\xEF\xBB\xBFx"));
    QVERIFY(text);
    QCOMPARE(*text, QString(QChar(0xFEFF)) + QStringLiteral("x"));
  }

  void missingAndOverwrite() {
    Fixture f;
    const MethodReply missing = call(f.client, QStringLiteral("read"), keyArgs(QStringLiteral("never")));
    QVERIFY(missing.ok());
    // A missing item is a success with an invalid value, which sets it apart from a stored empty
    // string.
    QVERIFY(!missing.value.isValid());
    // Deleting what is not there succeeds, so callers need not check first.
    QVERIFY(call(f.client, QStringLiteral("delete"), keyArgs(QStringLiteral("never"))).ok());
    QVERIFY(
        call(f.client, QStringLiteral("write"), writeArgs(QStringLiteral("k"), QStringLiteral("one"))).ok());
    QVERIFY(
        call(f.client, QStringLiteral("write"), writeArgs(QStringLiteral("k"), QStringLiteral("two"))).ok());
    QCOMPARE(call(f.client, QStringLiteral("read"), keyArgs(QStringLiteral("k"))).value,
             QVariant(QStringLiteral("two")));
  }

  void badArguments_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariant>("arguments");
    QTest::newRow("read null") << "read" << QVariant();
    QTest::newRow("read list") << "read" << QVariant(QVariantList{QStringLiteral("k")});
    QTest::newRow("read text") << "read" << QVariant(QStringLiteral("k"));
    // QVariant would turn 7 into "7" and the bytes below into "k"; these rows hold only if the
    // host checks the type instead of converting.
    QTest::newRow("read key int") << "read" << QVariant(QVariantMap{{"key", 7}});
    QTest::newRow("read key bytes") << "read" << QVariant(QVariantMap{{"key", QByteArray("k")}});
    QTest::newRow("read no key") << "read" << QVariant(QVariantMap{{"value", "v"}});
    // A null value and an absent one are both refused; neither counts as an empty string or as a
    // delete.
    QTest::newRow("write null value")
        << "write" << QVariant(QVariantMap{{"key", "k"}, {"value", QVariant()}});
    QTest::newRow("write no value") << "write" << QVariant(QVariantMap{{"key", "k"}});
    QTest::newRow("write int value") << "write" << QVariant(QVariantMap{{"key", "k"}, {"value", 5}});
    QTest::newRow("write bytes value")
        << "write" << QVariant(QVariantMap{{"key", "k"}, {"value", QByteArray("v")}});
    QTest::newRow("delete list") << "delete" << QVariant(QVariantList{});
    QTest::newRow("delete bool") << "delete" << QVariant(true);
  }
  void badArguments() {
    QFETCH(QString, method);
    QFETCH(QVariant, arguments);
    Fixture f;
    expectStorageError(call(f.client, method, arguments));
    // The arguments are judged before the keychain is touched.
    QCOMPARE(f.keychain->operations, 0);
  }

  void unknownMethodIsNotImplemented() {
    Fixture f;
    // The method name is judged before the arguments: null or a list would be a storage error for
    // "read", yet here the answer stays NotImplemented. "Read" shows that names are
    // case-sensitive.
    for (const QVariant& args :
         {QVariant(), QVariant(keyArgs(QStringLiteral("k"))), QVariant(QVariantList{})}) {
      QCOMPARE(int(call(f.client, QStringLiteral("list"), args).kind),
               int(MethodReply::Kind::NotImplemented));
      QCOMPARE(int(call(f.client, QStringLiteral("Read"), args).kind),
               int(MethodReply::Kind::NotImplemented));
    }
    QCOMPARE(f.keychain->operations, 0);
  }

  void storedDataThatIsNoText() {
    Fixture f;
    // Items are put straight into the map, past the checks a write makes. The byte 0xff occurs
    // nowhere in valid UTF-8.
    f.keychain->items.insert(QStringLiteral("bad"), QByteArray("\xff\xfe", 2));
    // Valid text, but one byte over the limit, which therefore holds for reads too.
    f.keychain->items.insert(QStringLiteral("big"), QByteArray(65537, 'a'));
    // These bytes would encode U+D800, a lone surrogate, which UTF-8 forbids.
    f.keychain->items.insert(QStringLiteral("surrogate"), QByteArray("\xed\xa0\x80", 3));
    expectStorageError(call(f.client, QStringLiteral("read"), keyArgs(QStringLiteral("bad"))));
    expectStorageError(call(f.client, QStringLiteral("read"), keyArgs(QStringLiteral("big"))));
    expectStorageError(call(f.client, QStringLiteral("read"), keyArgs(QStringLiteral("surrogate"))));
  }

  void keychainFailures() {
    Fixture f;
    for (const char* method : {"read", "write", "delete"}) {
      // Whatever status the keychain gives, the client sees the same code and message as for a bad
      // key; the number does not leak into the reply.
      f.keychain->failWith = -25308;
      expectStorageError(
          call(f.client, QString::fromLatin1(method), writeArgs(QStringLiteral("k"), QStringLiteral("v"))));
    }
  }

  // Jobs run one at a time in arrival order; a job that never ends times out with an answer
  // and the jobs behind it neither overlap it nor run after their own deadline.
  void queueOrderAndTimeOut() {
    // Jobs that do not hang answer in the same turn they start, so only the hung one meets the
    // deadline, however slowly a loaded machine runs the loop.
    host_platform::TimedQueue queue(1000);
    QStringList log;
    int active = 0;
    int maxActive = 0;
    // Keeps the hung job's ending so the test can trigger it later, after the deadline has passed.
    host_platform::TimedQueue::Finish stuck;
    auto job = [&](const QString& name, bool hang) {
      queue.enqueue(
          [&, name, hang](host_platform::TimedQueue::Finish finish) {
            ++active;
            maxActive = std::max(maxActive, active);
            log << QStringLiteral("start ") + name;
            // The count drops before finish(), so a job started from inside finish() is not taken
            // for an overlap. `name` and `finish` are copied because a hung job's ending outlives
            // this call.
            auto end = [&, name, finish] {
              --active;
              finish([&, name] { log << QStringLiteral("answer ") + name; });
            };
            if (hang)
              stuck = [end](std::function<void()>) { end(); };
            else
              end();
          },
          [&, name] { log << QStringLiteral("timeout ") + name; });
    };
    job(QStringLiteral("a"), false);
    job(QStringLiteral("b"), true);
    job(QStringLiteral("c"), false);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("timeout b")), 30000);
    // c waited behind the hung job past its own deadline: it is answered and never run.
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("timeout c")), 30000);
    // Queued while b still holds the queue. The 20 ms wait lets the loop turn but stays far below
    // d's own 1000 ms deadline.
    job(QStringLiteral("d"), false);
    QTest::qWait(20);
    QVERIFY(!log.contains(QStringLiteral("start d")));
    stuck({});  // the hung job ends late: its answer is dropped, d runs now
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("answer d")), 30000);
    // "answer b" is absent because b had already been answered by its timeout, and "start c"
    // because c expired while waiting.
    QCOMPARE(log, QStringList(
                      {"start a", "answer a", "start b", "timeout b", "timeout c", "start d", "answer d"}));
    // b counts as active until `stuck` runs, so any job started before that would have made this
    // 2.
    QCOMPARE(maxActive, 1);
  }
};

QTEST_GUILESS_MAIN(SecureStorageTest)
#include "tst_secure_storage.moc"
