/*
 * Checks a cache of site answers and pictures that keeps recent entries in memory and longer-lived
 * ones as files named by the hash of their key. Each test gets an empty directory and a clock it
 * can move; file ages are set by hand to match, since the cache judges memory by the clock and
 * files by their modification time. Stored answers carry the generation they were requested under,
 * and clear() raises it, so late results are dropped. The picture tests run against a local HTTPS
 * server and count its requests to tell a cached picture from a fetched one.
 */
#include <qcoro/qcorotask.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "base/failure.h"
#include "core/config/deployment.h"
#include "core/state/browse_cache.h"
#include "fake_server.h"
#include "test_await.h"
#include "test_ca.h"

using test::await;

namespace {

// The size is that of the text alone. Written out, the object is 10 bytes longer for its braces,
// key and quotes, enough to tip a total that sits right on a limit.
Json objectOfSize(qint64 bytes) {
  Json value = Json::object();
  value["pad"] = std::string(size_t(bytes), 'x');
  return value;
}

// ReadWrite keeps the content and creates a missing file. Qt can set the time only while the file
// is open.
void touch(const QString& path, const QDateTime& at) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadWrite));
  QVERIFY(file.setFileTime(at, QFileDevice::FileModificationTime));
}

}  // namespace

class BrowseCacheTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> root;
  std::unique_ptr<BrowseCache> cache;
  QDateTime clock;

  QString dir() const { return root->path() + QStringLiteral("/browse-cache"); }
  // Goes through the same naming function as the cache, so a test can check or age the very file
  // behind a key.
  QString pathOf(const QString& key) const { return dir() + QLatin1Char('/') + browse_cache::entryName(key); }

 private Q_SLOTS:
  void init() {
    root = std::make_unique<QTemporaryDir>();
    cache = std::make_unique<BrowseCache>();
    cache->setDirectory(dir());
    clock = QDateTime::currentDateTime();
    // The lambda reads the member at each call, so a test moves time forward simply by assigning
    // to clock.
    cache->setClock([this] { return clock; });
  }
  void cleanup() {
    cache.reset();
    root.reset();
  }

  void browsingKey_data() {
    QTest::addColumn<QString>("params");
    QTest::addColumn<QString>("expected");
    // A null string stands for no parameters at all and gives the same key as an empty object, so
    // both ways of asking share one entry.
    QTest::newRow("none") << QString() << QStringLiteral("site:7:post/list:{}");
    QTest::newRow("empty") << QStringLiteral("{}") << QStringLiteral("site:7:post/list:{}");
    // Values become text in the key, so page 1 and page "1" do not lead to two copies of one
    // answer.
    QTest::newRow("number as text") << QStringLiteral(R"({"page":1})")
                                    << QStringLiteral(R"(site:7:post/list:{"page":"1"})");
    QTest::newRow("text") << QStringLiteral(R"({"page":"1"})")
                          << QStringLiteral(R"(site:7:post/list:{"page":"1"})");
    // Names are sorted, so the order in which a caller builds its parameters does not matter. Null
    // and true become the words "null" and "true".
    QTest::newRow("sorted") << QStringLiteral(R"({"z":"a","b":true,"a":null})")
                            << QStringLiteral(R"(site:7:post/list:{"a":"null","b":"true","z":"a"})");
    QTest::newRow("unicode kept") << QStringLiteral(R"({"q":"墨舍"})")
                                  << QStringLiteral(R"(site:7:post/list:{"q":"墨舍"})");
  }
  void browsingKey() {
    QFETCH(QString, params);
    QFETCH(QString, expected);
    const Json value = params.isNull() ? Json() : Json::parse(params.toStdString());
    QCOMPARE(browse_cache::browsingKey(7, QStringLiteral("post/list"), value), expected);
  }

  void cacheableRead_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("params");
    QTest::addColumn<bool>("cacheable");
    QTest::newRow("list") << "post/list"
                          << R"({"page":1})" << true;
    QTest::newRow("category tree") << "category/list"
                                   << "{}" << true;
    QTest::newRow("status") << "post/list"
                            << R"({"status":"draft"})" << false;
    // A null status counts as none given, while any real status, such as draft above, keeps the
    // answer out of the cache.
    QTest::newRow("status null") << "post/list"
                                 << R"({"status":null})" << true;
    QTest::newRow("exclude 1") << "post/list"
                               << R"({"exclude_view":1})" << false;
    // The flag works as a number or as text, in line with the keys, which do not tell the two
    // apart either.
    QTest::newRow("exclude text 1") << "post/list"
                                    << R"({"exclude_view":"1"})" << false;
    QTest::newRow("exclude 0") << "post/list"
                               << R"({"exclude_view":0})" << true;
    QTest::newRow("other path") << "auth/me"
                                << "{}" << false;
  }
  void cacheableRead() {
    QFETCH(QString, path);
    QFETCH(QString, params);
    QFETCH(bool, cacheable);
    QCOMPARE(browse_cache::cacheableRead(path, Json::parse(params.toStdString())), cacheable);
  }

  void jsonEntryOnDiskAndInMemory() {
    const QString key = QStringLiteral("site:7:post/info:{\"id\":\"3\"}");
    Json value = Json::parse(R"({"data":{"id":3,"price":2.0}})");
    await(cache->putJson(key, value, cache->generation()));
    // File named by the hex SHA-256 of the key, holding exactly the JSON text.
    const QString expectedName =
        QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex()) +
        ".bin";
    QCOMPARE(browse_cache::entryName(key), expectedName);
    QFile file(dir() + "/" + expectedName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The price keeps its decimal point: written as 2, it would come back from disk as an integer
    // and not as the floating-point number it was.
    QCOMPARE(file.readAll(), QByteArray(R"({"data":{"id":3,"price":2.0}})"));
    // Writing goes through a file with this suffix; one left behind would mean the entry was never
    // put in place.
    QVERIFY(!QFile::exists(file.fileName() + ".pending"));
    QVERIFY(cache->peekJson(key));
    QCOMPARE(*cache->peekJson(key), value);

    // A fresh instance finds the disk entry, then keeps it in memory.
    BrowseCache other;
    other.setDirectory(dir());
    // peekJson() looks only in memory, so it misses although the file is there. json() also reads
    // the disk and fills the memory for the next peek.
    QVERIFY(!other.peekJson(key));
    auto fromDisk = other.json(key);
    QVERIFY(fromDisk);
    QCOMPARE(*fromDisk, value);
    QVERIFY(other.peekJson(key));
  }

  void entrySizeLimits() {
    const QString big = QStringLiteral("big"), huge = QStringLiteral("huge");
    // 3 MiB is over the limit for one entry in memory but under the one for disk, while 13 MiB
    // below is over both. Too large an entry is skipped without an error.
    await(cache->putJson(big, objectOfSize(3 * 1024 * 1024), cache->generation()));
    QVERIFY(!cache->peekJson(big));       // too large for memory
    QVERIFY(QFile::exists(pathOf(big)));  // but on disk
    QVERIFY(cache->json(big));
    await(cache->putJson(huge, objectOfSize(13 * 1024 * 1024), cache->generation()));
    QVERIFY(!QFile::exists(pathOf(huge)));
    QVERIFY(!cache->json(huge));
  }

  void agesOfMemoryAndDisk() {
    const QString key = QStringLiteral("aged");
    await(cache->putJson(key, Json::parse(R"({"v":1})"), cache->generation()));
    clock = clock.addSecs(400);
    // The entry is 400 seconds old and the caller accepts 300. The limit belongs to the request,
    // not to the entry, so another caller may still accept it.
    QVERIFY(!cache->peekJson(key, 300));
    // The disk file is just as old as far as the clock says: refused too, but it stays.
    touch(pathOf(key), clock.addSecs(-400));
    QVERIFY(!cache->json(key, 300));
    QVERIFY(QFile::exists(pathOf(key)));
    touch(pathOf(key), clock.addSecs(-100));
    QVERIFY(cache->json(key, 300));  // memory copy too old, disk file young enough
  }

  void memoryEvictsOldestInserted() {
    // 48 entries fill the memory exactly; the next one pushes out "0".
    for (int i = 0; i < 48; ++i) {
      await(cache->putJson(QString::number(i), Json::parse(R"({"v":1})"), cache->generation()));
    }
    QVERIFY(cache->peekJson("0"));  // reading does not protect it
    await(cache->putJson("48", Json::parse(R"({"v":1})"), cache->generation()));
    QVERIFY(!cache->peekJson("0"));
    QVERIFY(cache->peekJson("1"));
    QVERIFY(cache->peekJson("48"));
  }

  void equalAnswersUnderTwoKeysAreHeldOnce() {
    // A page's pane stores the answer its site read stored a moment before.
    const Json answer = objectOfSize(1024 * 1024);
    const qint64 bytes = qint64(answer.dump().size());
    await(cache->putJson("site", answer, cache->generation()));
    await(cache->putJson("pane", answer, cache->generation()));
    QVERIFY(cache->peekJson("site"));
    // Compares the pointers, not the contents: both keys must lead to the same object, so the
    // answer takes up memory once.
    QCOMPARE(cache->peekJson("pane").get(), cache->peekJson("site").get());
    QCOMPARE(cache->memoryLayerBytes(), 2 * bytes);  // each entry still counts against the bound

    // The same length with other content is its own object.
    Json other = answer;
    // The serialized length is the same, so a match on size alone would wrongly hand out the first
    // answer here.
    other["pad"] = std::string(1024 * 1024, 'y');
    await(cache->putJson("other", other, cache->generation()));
    QVERIFY(cache->peekJson("other").get() != cache->peekJson("site").get());
    QCOMPARE(*cache->peekJson("other"), other);

    // Eight entries of a little over 1 MiB pass the 8 MiB bound although they share one object:
    // the oldest go, and the entries left still serve it.
    for (int i = 0; i < 6; ++i) await(cache->putJson(QString::number(i), answer, cache->generation()));
    QVERIFY(!cache->peekJson("site"));
    QVERIFY(!cache->peekJson("pane"));
    QVERIFY(cache->peekJson("other"));
    QCOMPARE(*cache->peekJson("5"), answer);
    QCOMPARE(cache->peekJson("0").get(), cache->peekJson("5").get());
    QVERIFY(cache->memoryLayerBytes() <= BrowseCache::maxMemoryBytes);
  }

  void offOrWithoutDirectory() {
    BrowseCache bare;
    await(bare.putJson("k", Json::parse(R"({"v":1})"), 0));
    // With no directory set, storing is quietly skipped instead of failing, so callers need not
    // check first.
    QVERIFY(!bare.json("k"));
    cache->setCacheEnabled(false);
    await(cache->putJson("k", Json::parse(R"({"v":1})"), cache->generation()));
    QVERIFY(!QFile::exists(pathOf("k")));
    cache->setCacheEnabled(true);
    // Also shows that nothing was kept in memory while the cache was off; otherwise it would turn
    // up now.
    QVERIFY(!cache->json("k"));
  }

  void trimKeepsLimitsAndAge() {
    QVERIFY(QDir().mkpath(dir()));
    // Under both limits: only files 31 or more whole days old go, oldest first, up to the first
    // younger one (a later old file behind it stays).
    const QDateTime now = clock;
    struct Seed {
      QString key;
      int days;
    };
    const QList<Seed> seeds = {{"d40", 40}, {"d31", 31}, {"d30", 30}, {"d1", 1}};
    for (const auto& seed : seeds) {
      QFile file(pathOf(seed.key));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("{}");
      file.close();
      // The extra minute puts each file safely past its number of whole days: d31 counts as 31 and
      // goes, d30 counts as 30 and stays.
      touch(pathOf(seed.key), now.addDays(-seed.days).addSecs(-60));
    }
    // Far older than any limit, yet it has to stay: trimming looks only at finished entries, so it
    // cannot pull a half-written file from under a write.
    QFile stray(dir() + "/" + browse_cache::entryName("d40") + ".pending");
    QVERIFY(stray.open(QIODevice::WriteOnly));
    stray.close();
    touch(stray.fileName(), now.addDays(-100));
    QFile other(dir() + "/notes.txt");
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();

    await(cache->write("fresh", "x", cache->generation()));  // a plain write trims
    QVERIFY(!QFile::exists(pathOf("d40")));
    QVERIFY(!QFile::exists(pathOf("d31")));
    QVERIFY(QFile::exists(pathOf("d30")));
    QVERIFY(QFile::exists(pathOf("d1")));
    QVERIFY(QFile::exists(stray.fileName()));
    QVERIFY(QFile::exists(other.fileName()));
    const auto size = await(cache->size());
    // d30, d1 and fresh are left. The stray and the text file count neither as entries nor in the
    // bytes.
    QCOMPARE(size.entries, 3);
    QCOMPARE(size.bytes, qint64(2 + 2 + 1));
  }

  void trimCountLimit() {
    QVERIFY(QDir().mkpath(dir()));
    for (int i = 0; i < 1800; ++i) {
      QFile file(pathOf(QString::number(i)));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.close();
      // The times rise by a second per file and all lie within the last hour, so age removes none
      // of them. Only the count of 1801 does, and "0" is the oldest.
      touch(file.fileName(), clock.addSecs(-3600 + i));
    }
    await(cache->write("newest", "x", cache->generation()));  // file 1801
    QVERIFY(!QFile::exists(pathOf("0")));
    QVERIFY(QFile::exists(pathOf("1")));
    QCOMPARE(await(cache->size()).entries, 1800);
  }

  void trimRunsEverySixteenWrites() {
    // The first write finds the last trim long ago and trims; then every 16th write does.
    await(cache->putJson("first", Json::object(), cache->generation()));
    // The counter returns to 0 with each trim, which shows that a trim ran without looking at the
    // files.
    QCOMPARE(cache->writesSinceLastTrim(), 0);
    for (int i = 0; i < 15; ++i)
      await(cache->putJson(QString::number(i), Json::object(), cache->generation()));
    QCOMPARE(cache->writesSinceLastTrim(), 15);
    await(cache->putJson("16th", Json::object(), cache->generation()));
    QCOMPARE(cache->writesSinceLastTrim(), 0);
  }

  void clearDropsQueuedWritesAndLateAnswers() {
    await(cache->putJson("kept", Json::object(), cache->generation()));
    const int before = cache->generation();
    // Started but not awaited, so it is still waiting its turn when clear() is called. It has to
    // finish without storing anything, and awaiting it must not hang.
    auto queued = cache->write("queued", "bytes", before);  // queued, runs after the clear
    auto cleared = cache->clear();
    await(std::move(queued));
    await(std::move(cleared));
    QCOMPARE(cache->generation(), before + 1);
    QVERIFY(!QFile::exists(pathOf("queued")));
    QVERIFY(!QFile::exists(pathOf("kept")));
    QVERIFY(!cache->json("kept"));
    // An answer read under the old generation is not stored.
    await(cache->putJson("late", Json::object(), before));
    QVERIFY(!cache->peekJson("late"));
    QVERIFY(!QFile::exists(pathOf("late")));
    QCOMPARE(await(cache->size()).entries, 0);
  }

  void cacheGoingAwayFailsQueuedStepsWhileWhole() {
    // A caller resumed by the cache's end may still read it before it is gone.
    auto clearThenRead = [](BrowseCache* target, bool* failed, bool* read) -> QCoro::Task<> {
      try {
        co_await target->clear();
      } catch (...) {
        *failed = true;
      }
      // Runs while the cache is being destroyed, so its members must still be usable when waiting
      // callers are resumed.
      target->json("k");
      *read = true;
      // A step queued this late has to end as well, with or without an error; if it hung, the
      // await at the end of the test would never return.
      try {
        co_await target->size();
      } catch (...) {
      }
    };
    await(cache->putJson("k", Json::object(), cache->generation()));
    bool failed = false;
    bool read = false;
    auto waiting = clearThenRead(cache.get(), &failed, &read);
    // Destroys the cache while clear() is still pending. The two checks below run without an event
    // loop turn, so the caller is resumed before reset() returns.
    cache.reset();
    QVERIFY(failed);
    QVERIFY(read);
    await(std::move(waiting));
  }

  void imagesShareOneFetchAndAreRemembered() {
    FakeServer server;
    Deployment d = deployment::current();
    // The server's certificate comes from the test's own authority, so the HTTPS requests fail
    // unless that authority is trusted.
    d.trustedCaFile = TestCa::instance().caPemPath();
    deployment::setCurrent(d);
    const QByteArray png("\x89PNG\r\n\x1a\nfake", 12);
    server.on("GET", "/a.png", FakeReply::text(png, 200, "image/png"));
    server.on("GET", "/media/b.png", FakeReply::text(png, 200, "image/png"));
    server.on("GET", "/big.png", FakeReply::text(QByteArray(13 * 1024 * 1024, 'x'), 200, "image/png"));
    const QString a = server.origin() + "/a.png";
    QMap<QByteArray, QByteArray> headers;
    headers.insert("Referer", "https://example.org/");
    auto first = cache->image(a, headers);
    // Asked for while the first fetch is still running, so it joins that one instead of sending
    // its own request. The headers that go out are those of the first caller.
    auto second = cache->image(a);
    QCOMPARE(await(std::move(first)), png);
    QCOMPARE(await(std::move(second)), png);
    QCOMPARE(server.requestsTo("/a.png").size(), 1);
    QCOMPARE(server.lastRequest().header("Referer"), QByteArray("https://example.org/"));
    QVERIFY(cache->imageInMemory(a));
    QCOMPARE(await(cache->image(a)), png);
    QCOMPARE(server.requestsTo("/a.png").size(), 1);
    // The picture is handed over before its file is written, so the test waits for the file.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pathOf("image:" + a)), 20000);
    // A fresh instance finds the disk copy.
    BrowseCache other;
    other.setDirectory(dir());
    QCOMPARE(await(other.image(a)), png);
    QCOMPARE(server.requestsTo("/a.png").size(), 1);

    const QString media = server.origin() + "/media/b.png";
    await(cache->image(media));
    await(cache->image(media));
    // Nothing under this path was remembered, in memory or on disk, so each call goes to the
    // server.
    QCOMPARE(server.requestsTo("/media/b.png").size(), 2);
    QVERIFY(!QFile::exists(pathOf("image:" + media)));

    try {
      await(cache->image(server.origin() + "/missing.png"));
      QFAIL("no failure");
    } catch (const ApiFailure& failure) {
      QCOMPARE(failure.message(), QStringLiteral("图片暂时无法加载"));
    }
    try {
      // The server answers this one normally, but 13 MiB is over the limit. It gets a FormatError,
      // because the content is at fault and not the request.
      await(cache->image(server.origin() + "/big.png"));
      QFAIL("no failure");
    } catch (const FormatError& failure) {
      QCOMPARE(failure.message(), QStringLiteral("图片过大"));
    }
  }

  void imageFetchedAcrossAClearIsNotStored() {
    FakeServer server;
    Deployment d = deployment::current();
    d.trustedCaFile = TestCa::instance().caPemPath();
    deployment::setCurrent(d);
    FakeReply slow = FakeReply::text("bytes", 200, "image/png");
    slow.gate = ReplyGate::make();
    server.on("GET", "/slow.png", slow);
    const QString address = server.origin() + "/slow.png";
    auto fetch = cache->image(address);
    // The request must have reached the server before the clear starts; otherwise the fetch might
    // not be under way and the test would prove nothing.
    QVERIFY(server.waitForRequests(1));
    auto cleared = cache->clear();
    slow.gate->open();  // the picture comes once the clear has begun
    try {
      await(std::move(fetch));
    } catch (...) {
      // The client closed under the fetch; either outcome is fine, storing is not.
    }
    await(std::move(cleared));
    QVERIFY(!cache->imageInMemory(address));
    QVERIFY(!QFile::exists(pathOf("image:" + address)));
  }

  void imageAddressChecked_data() {
    // Only https addresses with a host and no user name are accepted; each row breaks one of these
    // rules or is no address at all.
    QTest::addColumn<QString>("address");
    QTest::newRow("http") << "http://example.org/a.png";
    QTest::newRow("user") << "https://user@example.org/a.png";
    QTest::newRow("no host") << "https:///a.png";
    QTest::newRow("garbage") << "not an address";
  }
  void imageAddressChecked() {
    QFETCH(QString, address);
    try {
      await(cache->image(address));
      QFAIL("accepted");
    } catch (const FormatError& error) {
      // The type and the message set a bad address apart from a failed download, which is an
      // ApiFailure with a text of its own.
      QCOMPARE(error.message(), QStringLiteral("图片地址无效"));
    }
  }
};

// No window system is needed, but the awaited tasks do need the event loop of a core application.
QTEST_GUILESS_MAIN(BrowseCacheTest)
#include "tst_browse_cache.moc"
