/*
 * Drives a DiagnosticStore against a FakeHost that plays the keychain, and checks both ends of the
 * path: an exception, a trace and a label go in through record, and come out in log, in the report
 * text and as a JSON list in the vault. Type names and frame filtering are also tested directly on
 * DiagnosticEntry, without a store. The store loads once, keeps the newest entry first, holds at
 * most ten and queues its writes, so many tests check counts and call order. Most tests declare
 * the host before the store, so the store is destroyed first; two vary the lifetimes on purpose.
 */
#include <QtTest>
#include <stdexcept>

#include "base/failure.h"
#include "core/diagnostics/diagnostic_store.h"
#include "core/state/secure_vault.h"
#include "fake_host.h"
#include "test_await.h"

// QtTest keeps column values as meta-types, so typeNames_data cannot have an exception_ptr column
// without this.
Q_DECLARE_METATYPE(std::exception_ptr)

using test::await;

// Sits outside the unnamed namespace, so its full name is plain Wrapper<int> for the "generic"
// row, with neither comma nor blank in it.
template <typename T>
struct Wrapper : std::exception {};

namespace {

// Tests seed, read, hold and fail the vault entry by this key, so it must equal the key the store
// itself uses.
const QString key = QStringLiteral("lyrano.diagnostics.v1");
// What locations gives when no line of a trace is kept. It starts with the same two spaces as a
// kept frame.
const QString noFrames = QStringLiteral("  无可用的安全调用位置");

// The list the store keeps in the keychain.
Json storedList(const test::FakeHost& keychain) {
  // An absent entry gives an empty string, which is not JSON, and parse throws. Call this only
  // once a write has reached the vault.
  return Json::parse(keychain.vault.value(key).toStdString());
}

// Two template arguments put a comma and a blank into the type's name, which the one-argument
// Wrapper cannot do.
struct Pair {
  template <typename A, typename B>
  struct Of : std::exception {};
};

// The name has 84 characters, just past the limit of 80 that the typeNames row is about.
struct ThisIsAnExceptionTypeWhoseNameIsFarTooLongToBeShownInTheDiagnosticsReportOfTheClient
    : std::runtime_error {
  ThisIsAnExceptionTypeWhoseNameIsFarTooLongToBeShownInTheDiagnosticsReportOfTheClient()
      : std::runtime_error("long") {}
};

// The message is a parameter so that reportText can hide secrets in it and then look for them in
// the output.
std::exception_ptr failure(const QString& message = QStringLiteral("failed")) {
  return std::make_exception_ptr(ApiFailure(500, message));
}

// Builds a well-formed item of four strings. Tests that need a broken one pass a bad value or
// overwrite a field afterwards.
Json storedItem(const char* time, const char* source, const char* type, const char* frames) {
  return Json{{"time", time}, {"source", source}, {"type", type}, {"frames", frames}};
}

// Runs `task`, then raises `done`.
QCoro::Task<> marking(QCoro::Task<> task, bool& done) {
  // The coroutine owns the task but holds `done` by reference, so the flag has to outlive it.
  co_await std::move(task);
  // Reached only if the awaited task was resumed and did not throw, so a false flag means a waiter
  // left hanging or failed.
  done = true;
}

}  // namespace

class DiagnosticStoreTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // A label that is not accepted does not cost the record: the entry is still made, with "unknown"
  // as its source. The rows with a capital, an underscore and non-ASCII text each show one reason
  // for refusal.
  void sourceLabels_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("stored");
    QTest::newRow("start-up label") << "platform-init"
                                    << "platform-init";
    QTest::newRow("capital letter") << "Startup"
                                    << "unknown";
    QTest::newRow("underscore") << "page_load"
                                << "unknown";
    // The length limit lies between this row and the next: 32 letters are stored as given, 33 turn
    // into "unknown".
    QTest::newRow("32 letters") << QString(32, u'a') << QString(32, u'a');
    QTest::newRow("33 letters") << QString(33, u'a') << "unknown";
    QTest::newRow("empty") << ""
                           << "unknown";
    QTest::newRow("non-ascii") << "登录"
                               << "unknown";
  }
  void sourceLabels() {
    QFETCH(QString, label);
    QFETCH(QString, stored);
    test::FakeHost keychain;
    DiagnosticStore store;
    await(store.record(failure(), QString(), label));
    QCOMPARE(store.log().size(), 1);
    QCOMPARE(store.log()[0].source, stored);
    // The await above returns only after the write, so the vault can be read at once. Memory and
    // vault must hold the same replaced label.
    QCOMPARE(QString::fromStdString(storedList(keychain)[0]["source"].get<std::string>()), stored);
  }

  void typeNames_data() {
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("type");
    QTest::newRow("failure type") << failure() << "ApiFailure";
    // The namespace is dropped: engine::ChannelError is shown as ChannelError.
    QTest::newRow("namespaced") << std::make_exception_ptr(engine::ChannelError("c", "m")) << "ChannelError";
    QTest::newRow("standard") << std::make_exception_ptr(std::runtime_error("x")) << "runtime_error";
    // Anything can be thrown, so a value without a class still has to yield a type name.
    QTest::newRow("not a class") << std::make_exception_ptr(42) << "int";
    QTest::newRow("generic") << std::make_exception_ptr(Wrapper<int>()) << "Wrapper<int>";
    // A name with characters outside the accepted form becomes "Error" as a whole; it is not
    // trimmed to an acceptable part.
    QTest::newRow("comma and blank") << std::make_exception_ptr(Pair::Of<int, long>()) << "Error";
    QTest::newRow("longer than 80")
        << std::make_exception_ptr(
               ThisIsAnExceptionTypeWhoseNameIsFarTooLongToBeShownInTheDiagnosticsReportOfTheClient())
        << "Error";
    // A null exception_ptr must not be rethrown, so this case has to be answered before looking at
    // the exception.
    QTest::newRow("none") << std::exception_ptr() << "Error";
  }
  void typeNames() {
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, type);
    QCOMPARE(DiagnosticEntry::safeType(error), type);
  }

  void frames_data() {
    QTest::addColumn<QString>("trace");
    QTest::addColumn<QString>("expected");
    QString forty;
    // Both places marked %2 take the same four-digit hex number: frame 10 reads "#10 abs
    // 0x7f00000a virt 0x000a main".
    for (int i = 0; i < 40; ++i)
      forty += QStringLiteral("#%1 abs 0x7f00%2 virt 0x%2 main\n").arg(i).arg(i, 4, 16, QChar(u'0'));
    QString thirtyTwo;
    // The expected text is the first 32 of those frames, each led by two spaces and without the
    // trailing "main".
    for (int i = 0; i < 32; ++i)
      thirtyTwo += QStringLiteral("  #%1 abs 0x7f00%2 virt 0x%2\n").arg(i).arg(i, 4, 16, QChar(u'0'));
    // Kept lines are joined by line breaks with none at the end, so the last one built here has to
    // go.
    thirtyTwo.chop(1);
    QTest::newRow("40 frames keep 32") << forty << thirtyTwo;
    QTest::newRow("after line 512") << QString(512, u'\n') + "#0 abs 1 virt 2" << noFrames;
    QTest::newRow("line 512") << QString(511, u'\n') + "#0 abs 1 virt 2"
                              << "  #0 abs 1 virt 2";
    // Function names can carry argument values, so a line without addresses or a source location
    // is dropped whole.
    QTest::newRow("function names only") << "at login(password=hunter2)\nat main()" << noFrames;
    QTest::newRow("empty") << "" << noFrames;
    // Leading blanks become exactly two, while the frame number "07" and the case of the hex
    // digits stay as written. Everything after the virt address is cut.
    QTest::newRow("frame tail dropped")
        << "   #07 abs 00007F2a1b virt 0000aB12 lyrano::login(QString)+0x1 token=abc"
        << "  #07 abs 00007F2a1b virt 0000aB12";
    // The lines end in \r\n, \r and \n, and all three must split. Two locations survive without
    // function name or tail; the hyphenated package and the .txt file yield nothing.
    QTest::newRow("source location kept, rest dropped")
        << "#3      login (package:lyrano/core/net/site_api.cpp:120:7) password=hunter2\r\n"
           "#4 package:lyrano/app/Main.qml:12\rpackage:bad-name/x.cpp:1\npackage:lyrano/x.txt:3"
        << "  at package:lyrano/core/net/site_api.cpp:120:7\n  at package:lyrano/app/Main.qml:12";
    // Each line misses the frame form in one place: a number that is no digit, an absent address,
    // 0x without digits, and no blank before "abs".
    QTest::newRow("not a frame") << "#x abs 1 virt 2\n#1 abs virt 2\n#1 abs 0x virt 2\n#1abs 1 virt 2"
                                 << noFrames;
  }
  void frames() {
    QFETCH(QString, trace);
    QFETCH(QString, expected);
    QCOMPARE(DiagnosticEntry::locations(trace), expected);
  }

  // What the process captures for itself survives the frame filter, at most 32 lines.
  void currentStackIsKept() {
    const QString stack = error_diagnostics::currentStack();
    const QStringList lines = stack.split(u'\n');
    // Splitting an empty string gives one empty line, so the line count alone would not reveal an
    // empty capture.
    QVERIFY(!stack.isEmpty());
    QVERIFY(lines.size() <= 32);
    QRegularExpression form(QStringLiteral("^#\\d+ abs 0x[0-9a-f]+ virt 0x[0-9a-f]+$"));
    for (const QString& line : lines) QVERIFY2(form.match(line).hasMatch(), qPrintable(line));
    const QStringList kept = DiagnosticEntry::locations(stack).split(u'\n');
    // With at most 32 lines the filter's own limit cannot cut anything, so equal counts mean that
    // no captured line was rejected.
    QCOMPARE(kept.size(), lines.size());
    QCOMPARE(kept[0], QStringLiteral("  ") + lines[0]);
  }

  void keepsTenNewest() {
    test::FakeHost keychain;
    DiagnosticStore store;
    int changes = 0;
    connect(&store, &DiagnosticStore::changed, this, [&] { ++changes; });
    // The labels differ in length and so show their age: round 0 records "x", round 1 "ax" and
    // round 10 ten letters a and an x.
    for (int i = 0; i < 11; ++i) await(store.record(failure(), QString(), QString(i, u'a') + u'x'));
    QCOMPARE(store.log().size(), 10);
    QCOMPARE(store.log().first().source, QStringLiteral("aaaaaaaaaax"));
    QCOMPARE(store.log().last().source, QStringLiteral("ax"));  // "x" was the oldest
    const Json stored = storedList(keychain);
    QCOMPARE(stored.size(), std::size_t(10));
    QCOMPARE(stored[0]["source"], Json("aaaaaaaaaax"));
    // Times are stored as text, so the check parses the value back; the final Z below marks it as
    // UTC.
    QVERIFY(
        QDateTime::fromString(QString::fromStdString(stored[0]["time"].get<std::string>()), Qt::ISODateWithMs)
            .isValid());
    QVERIFY(QString::fromStdString(stored[0]["time"].get<std::string>()).endsWith(u'Z'));
    // Eleven records share one load: the vault is read for the first and not again.
    QCOMPARE(keychain.diagnosticsCalls.count("read"), 1);
    // Extra signals are accepted, fewer than one for each of the eleven records are not.
    QVERIFY(changes >= 11);
    QVERIFY(store.storageOk());
  }

  // Writes queued back to back reach the vault one after another; the last change is written last.
  void writesInOrder() {
    test::FakeHost keychain;
    DiagnosticStore store;
    // Finishes the load first, so that "read" stands alone at the head of the call list and the
    // four operations below queue up without it.
    await(store.initialize());
    auto first = store.record(failure(), QString(), "one");
    auto second = store.record(failure(), QString(), "two");
    auto third = store.clear();
    auto fourth = store.record(failure(), QString(), "four");
    // Waiting for the last operation is enough, because the ones queued before it have to finish
    // first.
    await(std::move(fourth));
    // No write is merged or skipped, and clear shows up as a delete between the writes. A
    // reordering would leave the wrong final list in the vault.
    QCOMPARE(keychain.diagnosticsCalls, (QStringList{"read", "write", "write", "delete", "write"}));
    QCOMPARE(storedList(keychain).size(), std::size_t(1));
    QCOMPARE(storedList(keychain)[0]["source"], Json("four"));
    Q_UNUSED(first);
    Q_UNUSED(second);
    Q_UNUSED(third);
  }

  // A test's host double goes with writes still travelling: by the time it has gone every record
  // has been written and its waiter resumed, without another turn of the event loop (one that
  // never comes when the process ends, leaving the coroutines suspended for good).
  void writesTravellingWhenTheHostGoes() {
    // Declared outside the block so that it outlives the host, the reverse of the other tests.
    DiagnosticStore store;
    std::vector<QCoro::Task<>> recording;
    bool done[12] = {};
    {
      test::FakeHost keychain;
      await(store.initialize());
      for (int i = 0; i < 12; ++i)
        recording.push_back(marking(store.record(failure(), QString(), "action"), done[i]));
    }
    // Nothing is awaited between the end of the block and this loop. An await here would turn the
    // event loop and hide waiters that were resumed too late.
    for (bool recorded : done) QVERIFY(recorded);
    QVERIFY(store.storageOk());  // each write was answered by the host, none was refused for its absence
  }

  // The store goes while the vault holds one write and another waits behind it: both waiters are
  // resumed at once, and the newer list, which holds both records, still reaches the vault. A load
  // in progress releases its waiters the same way.
  void storeGoneWithWritesQueued() {
    test::FakeHost keychain;
    auto store = std::make_unique<DiagnosticStore>();
    await(store->initialize());
    // Inserted after initialize, so the load is answered normally and only the writes are held.
    keychain.heldKeys.insert(key);
    bool first = false, second = false;
    auto one = marking(store->record(failure(), QString(), "one"), first);
    auto two = marking(store->record(failure(), QString(), "two"), second);
    // One held call, not two: the second write must not leave the store before the first is
    // answered.
    QTRY_COMPARE(keychain.held.size(), 1);
    store.reset();
    // Checked without a turn of the event loop, so the destructor itself has to resume both
    // waiters.
    QVERIFY(first && second);
    keychain.release();  // the held write answers before the handed-over one arrives, as in order
    QTRY_COMPARE(keychain.diagnosticsCalls, (QStringList{"read", "write", "write"}));
    QTRY_COMPARE(storedList(keychain).size(), std::size_t(2));
    QCOMPARE(storedList(keychain)[0]["source"], Json("two"));

    // Set before the new store exists, so this time it is the read that is held and initialize
    // stays suspended.
    keychain.heldKeys.insert(key);
    store = std::make_unique<DiagnosticStore>();
    bool loaded = false;
    auto loading = marking(store->initialize(), loaded);
    QTRY_COMPARE(keychain.held.size(), 1);
    store.reset();
    QVERIFY(loaded);
    keychain.release();  // the answer finds no store
    // Lets the late answer arrive within this test, where it must not touch the destroyed store.
    QCoreApplication::processEvents();
  }

  // The list is cut to its first ten items before the bad ones are dropped. Of items 0 to 9, items
  // 1, 2, 3 and 4 fail, which leaves 6; dropping bad items first would leave 8 of the 12.
  void loadRules() {
    test::FakeHost keychain;
    Json list = Json::array();
    for (int i = 0; i < 12; ++i) {
      // Letters follow the index, so item 0 is "step-a" and item 5 "step-f". Loading is stricter
      // than recording: the bad label on item 2 drops the item, where record would store
      // "unknown".
      const std::string source = i == 2 ? "Bad_Label" : "step-" + std::string(1, char('a' + i));
      list.push_back(storedItem("2026-01-02T08:00:00+08:00", source.c_str(), "ApiFailure",
                                "#0 abs 0x1 virt 0x2 login(password=hunter2)\nsecret"));
    }
    // A comma and a blank in the type again. Here they drop the item instead of turning the type
    // into "Error".
    list[1]["type"] = "Pair<int, int>";
    list[3] = Json("not an object");
    list[4]["time"] = "yesterday";
    // A blank in place of the T is still a readable time, so this item stays and becomes the
    // second entry.
    list[5]["time"] = "2026-01-02 08:30:00Z";
    keychain.vault.insert(key, QString::fromStdString(list.dump()));

    DiagnosticStore store;
    await(store.initialize());
    await(store.initialize());  // the same load
    QCOMPARE(keychain.diagnosticsCalls.count("read"), 1);
    // Items 1 to 10 less the bad type, the bad source, the non-object and the bad time.
    QCOMPARE(store.log().size(), 6);
    QCOMPARE(store.log()[0].source, QStringLiteral("step-a"));
    // 08:00 at an offset of +08:00 is midnight UTC. Loaded times are rewritten in UTC with
    // milliseconds, whatever form they were stored in.
    QCOMPARE(store.log()[0].time, QStringLiteral("2026-01-02T00:00:00.000Z"));
    // Stored frames pass the filter again on load, so text after the addresses cannot reach the
    // report by way of the vault.
    QCOMPARE(store.log()[0].frames, QStringLiteral("  #0 abs 0x1 virt 0x2"));
    QCOMPARE(store.log()[1].source, QStringLiteral("step-f"));
    QCOMPARE(store.log()[1].time, QStringLiteral("2026-01-02T08:30:00.000Z"));
    QVERIFY(store.storageOk());
    QVERIFY(!store.report().contains("hunter2"));

    // A record lands in front of what was loaded.
    await(store.record(failure(), QString(), "startup"));
    QCOMPARE(store.log().size(), 7);
    QCOMPARE(store.log()[0].source, QStringLiteral("startup"));
  }

  void twelveItemsOneBad() {
    test::FakeHost keychain;
    Json list = Json::array();
    for (int i = 0; i < 12; ++i) {
      // Appended, not "E" + to_string(i): GCC 12 at -O2 and above reports a false -Wrestrict on
      // operator+(const char*, std::string&&) (GCC bug 105329).
      std::string type = "E";
      type += std::to_string(i);
      // Only item 2 has a label with a character that is not accepted, so E2 is the one that goes
      // missing.
      list.push_back(storedItem("2026-01-02T00:00:00Z", i == 2 ? "step!" : "step", type.c_str(), ""));
    }
    keychain.vault.insert(key, QString::fromStdString(list.dump()));
    DiagnosticStore store;
    // Recording first still waits for the load and keeps what was stored: 9 loaded, 1 new.
    await(store.record(failure(), QString(), "zone"));
    QCOMPARE(store.log().size(), 10);
    QCOMPARE(store.log()[0].source, QStringLiteral("zone"));
    QCOMPARE(store.log()[1].type, QStringLiteral("E0"));
    QCOMPARE(store.log()[2].type, QStringLiteral("E1"));
    QCOMPARE(store.log()[3].type, QStringLiteral("E3"));
    // E10 and E11 lie beyond the first ten stored items and do not move up to fill the gap left by
    // E2.
    QCOMPARE(store.log().last().type, QStringLiteral("E9"));
    // Empty stored frames load as the placeholder text, not as an empty string.
    QCOMPARE(store.log()[1].frames, noFrames);
  }

  void unreadableStorage_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("failReads");
    QTest::addColumn<bool>("storageOk");
    QTest::newRow("nothing stored") << QString() << false << true;
    // An empty list padded to 1 + 191999 + 1 = 192001 characters. The store comes up empty and
    // storage still counts as working.
    QTest::newRow("too long") << "[" + QString(191999, u' ') + "]" << false << true;
    // Text that cannot be parsed counts as a storage failure, while the next row, valid JSON of
    // the wrong shape, only yields an empty log.
    QTest::newRow("not json") << "[{" << false << false;
    QTest::newRow("not a list") << R"({"time": "x"})" << false << true;
    QTest::newRow("keychain locked") << QString() << true << false;
  }
  void unreadableStorage() {
    QFETCH(QString, stored);
    QFETCH(bool, failReads);
    QFETCH(bool, storageOk);
    test::FakeHost keychain;
    // Null, not empty, marks the rows in which the vault has no entry at all.
    if (!stored.isNull()) keychain.vault.insert(key, stored);
    keychain.failReads = failReads;
    DiagnosticStore store;
    await(store.initialize());
    QVERIFY(store.log().isEmpty());
    QCOMPARE(store.storageOk(), storageOk);
    // The warning sentence must appear exactly when storageOk is false, so the report and the flag
    // cannot drift apart.
    QCOMPARE(store.report().contains(QStringLiteral("本机安全存储暂不可用，当前记录可能仅保留到退出。")),
             !storageOk);
  }

  // A failing vault only turns the warning on; the list works in memory and recovers.
  void failingWrites() {
    test::FakeHost keychain;
    keychain.failWrites = true;
    // Writes and deletes fail through separate switches, and clear uses a delete, so both are
    // needed to keep the vault failing throughout.
    keychain.failingDeletes.insert(key);
    DiagnosticStore store;
    // The await returns normally although the write fails: record does not pass vault errors on to
    // its caller.
    await(store.record(failure(), QString(), "action"));
    QCOMPARE(store.log().size(), 1);
    QVERIFY(!store.storageOk());
    QVERIFY(store.report().contains(QStringLiteral("本机安全存储暂不可用")));
    await(store.clear());
    QVERIFY(!store.storageOk());
    keychain.failWrites = false;
    keychain.failingDeletes.clear();
    await(store.record(failure(), QString(), "action"));
    // A single successful write is enough to take the warning back.
    QVERIFY(store.storageOk());
    QVERIFY(!store.report().contains(QStringLiteral("本机安全存储暂不可用")));
  }

  void clearRemovesTheEntry() {
    test::FakeHost keychain;
    DiagnosticStore store;
    await(store.record(failure(), QString(), "login"));
    QVERIFY(keychain.vault.contains(key));
    await(store.clear());
    // Clearing removes the key itself; an empty list left under it would fail here.
    QVERIFY(!keychain.vault.contains(key));
    QVERIFY(store.log().isEmpty());
    QVERIFY(store.report().endsWith(QStringLiteral("\n\n暂无异常记录。")));
  }

  void reportText() {
    test::FakeHost keychain;
    DiagnosticStore store;
    // The same secrets enter by each route a record offers: the exception message, the tail of a
    // frame, a separate trace line and a trace without frames.
    const QString secret = QStringLiteral("密码 password=hunter2 session=s3cr3t Bearer abc.def");
    await(store.record(failure(secret), QStringLiteral("#0 abs 0x10 virt 0x1 ") + secret + "\n" + secret,
                       "page-load"));
    await(store.record(std::make_exception_ptr(std::runtime_error(secret.toStdString())), secret, "login"));
    const QString report = store.report();
    const QStringList lines = report.split(u'\n');
    QCOMPARE(lines[0], QStringLiteral("岚帆本机诊断"));
    // A literal, so this line has to change along with the version the report prints.
    QCOMPARE(lines[1], QStringLiteral("Version: 0.3.5 (10)"));
    // Only the start is compared, as the compiler's version number follows. This line and the next
    // tie the test to a GCC build on Linux.
    QVERIFY2(lines[2].startsWith(QStringLiteral("Engine: Qt Quick Desktop / C++ GCC ")),
             qPrintable(lines[2]));
    QCOMPARE(lines[3], QStringLiteral("OS: linux ") + QSysInfo::prettyProductName());
    QCOMPARE(lines[4], QString());
    QCOMPARE(lines[5], QStringLiteral("仅保存在本机，不自动上传。最近最多保留10条异常；不记录密码、会话、API "
                                      "Key、请求正文或异常消息。"));
    QCOMPARE(lines.mid(6), (QStringList{"", "Time (UTC): " + store.log()[0].time, "Step: login",
                                        "runtime_error", noFrames, "", "Time (UTC): " + store.log()[1].time,
                                        "Step: page-load", "ApiFailure", "  #0 abs 0x10 virt 0x1"}));
    // The vault is searched as well as the report, since the stored copy outlives the process.
    for (const char* part : {"hunter2", "s3cr3t", "abc.def", "Bearer"}) {
      QVERIFY2(!report.contains(QString::fromUtf8(part)), part);
      QVERIFY2(!keychain.vault.value(key).contains(QString::fromUtf8(part)), part);
    }
  }
};

// A QCoreApplication is enough here. The moc include must follow the class, because a Q_OBJECT
// class defined in a .cpp needs its generated code in the same unit.
QTEST_GUILESS_MAIN(DiagnosticStoreTest)
#include "tst_diagnostic_store.moc"
