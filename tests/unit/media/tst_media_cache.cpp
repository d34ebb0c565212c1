/*
 * Drives the media cache against an in-process image source and checks what it keeps, for whom,
 * and in which order it lets go. Each read hands the cache two callbacks, one giving the current
 * user and one fetching an image, so a test steers the outcome by editing `user` or `service`
 * before or during the call. The cache is reached through static functions and its contents
 * outlast a test, so init() has to empty it first.
 */
#include <qcoro/qcorotimer.h>
#include <QTimer>
#include <QtTest>

#include "base/failure.h"
#include "core/media/media_cache.h"
#include "fixtures_helper.h"

namespace {

// The service as the cache sees it: counts requests, answers with `size` bytes named by the id,
// after `delayMs` (during which the test may switch the user).
struct FakeService {
  int requests = 0;
  qint64 size = 1024;
  int delayMs = 0;
  std::function<void()> whileFetching;
};

// Takes the id by value, because a reference could dangle once the coroutine is suspended on the
// timer; the service is a raw pointer and must outlive the task.
QCoro::Task<QByteArray> serve(FakeService* service, QString id) {
  ++service->requests;
  const qint64 size = service->size;  // as it was when asked
  if (service->whileFetching) service->whileFetching();
  if (service->delayMs > 0) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(service->delayMs);
    co_await timer;
  }
  QByteArray bytes(size, 'x');
  // Overwrites as many bytes as it inserts, so the length stays `size`: for 1024 that is the 32 id
  // digits and 992 times x.
  bytes.replace(0, qMin<qsizetype>(id.size(), bytes.size()), id.toLatin1().left(bytes.size()));
  co_return bytes;
}

// Pads the hexadecimal number to the 32 digits the cache demands: 17 becomes thirty zeros followed
// by 11.
QString idOf(int n) { return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')); }

}  // namespace

class MediaCacheTest : public QObject {
  Q_OBJECT
  qint64 user = 7;
  FakeService service;

  QByteArray read(const QString& id) {
    // Pointers rather than copies, so a user switch made during the fetch is seen the next time
    // the callback runs.
    FakeService* s = &service;
    qint64* u = &user;
    return fixtures::wait(
        MediaCache::get([u] { return *u; }, [s](QString i) { return serve(s, std::move(i)); }, id));
  }

 private Q_SLOTS:
  void init() {
    MediaCache::clear();
    service = FakeService();
    user = 7;
  }

  void refusedIds_data() {
    QTest::addColumn<QString>("id");
    QTest::newRow("upper case") << QStringLiteral("0123456789ABCDEF0123456789abcdef");
    QTest::newRow("31 digits") << QStringLiteral("0123456789abcdef0123456789abcde");
    QTest::newRow("33 digits") << QStringLiteral("0123456789abcdef0123456789abcdef0");
    QTest::newRow("not hex") << QStringLiteral("0123456789abcdef0123456789abcdeg");
    // Exactly 32 characters, so the length alone cannot refuse it.
    QTest::newRow("path") << QStringLiteral("../../../../../../../../etc/pass");
  }
  void refusedIds() {
    QFETCH(QString, id);
    try {
      read(id);
      QFAIL("accepted");
    } catch (const ApiFailure& failure) {
      QCOMPARE(failure.code(), 400);
      QCOMPARE(failure.message(), QStringLiteral("图片编号无效"));
    }
    QCOMPARE(service.requests, 0);
  }

  void hitsAskNothing() {
    const QByteArray first = read(idOf(1));
    QCOMPARE(read(idOf(1)), first);
    QCOMPARE(service.requests, 1);
    QCOMPARE(MediaCache::total(), 1024);
    QCOMPARE(MediaCache::owner(), 7);
  }

  void evictsLeastRecentlyRead() {
    service.size = 1024 * 1024;
    for (int n = 1; n <= 16; ++n) read(idOf(n));
    QCOMPARE(MediaCache::total(), 16LL * 1024 * 1024);
    read(idOf(1));  // the oldest read again moves to the newest end
    read(idOf(17));
    QCOMPARE(MediaCache::ids().size(), 16);
    QVERIFY(MediaCache::ids().contains(idOf(1)));
    // Without the second read of 1, that image would have been dropped instead of 2.
    QVERIFY(!MediaCache::ids().contains(idOf(2)));
    QCOMPARE(MediaCache::ids().last(), idOf(17));
    QCOMPARE(MediaCache::total(), 16LL * 1024 * 1024);
  }

  void seventeenPlainReads() {
    service.size = 1024 * 1024;
    for (int n = 1; n <= 17; ++n) read(idOf(n));
    QStringList newest;
    for (int n = 2; n <= 17; ++n) newest << idOf(n);
    QCOMPARE(MediaCache::ids(), newest);
  }

  void oversizedImageIsReturnedNotKept() {
    read(idOf(1));
    service.size = MediaCache::limit + 1;
    QCOMPARE(read(idOf(2)).size(), MediaCache::limit + 1);
    // The first image is gone too, not only the oversized one left out.
    QVERIFY(MediaCache::ids().isEmpty());
    QCOMPARE(MediaCache::total(), 0);
  }

  void anotherUserStartsEmpty() {
    read(idOf(1));
    user = 8;
    read(idOf(1));  // cached for user 7, asked again for user 8
    QCOMPARE(service.requests, 2);
    QCOMPARE(MediaCache::owner(), 8);
    QCOMPARE(MediaCache::ids(), QStringList{idOf(1)});
  }

  void userSwitchDuringFetch() {
    read(idOf(1));
    service.delayMs = 20;
    // The user changes about 5 ms into a 20 ms answer, so the switch falls between the request and
    // its bytes.
    service.whileFetching = [this] { QTimer::singleShot(5, [this] { user = 9; }); };
    try {
      read(idOf(2));
      QFAIL("a fetch for the previous user was returned");
    } catch (const ApiFailure& failure) {
      QCOMPARE(failure.code(), 409);
      QCOMPARE(failure.message(), QStringLiteral("账号已切换"));
    }
    QVERIFY(!MediaCache::ids().contains(idOf(2)));
  }

  void concurrentLoadsKeepTheTotal() {
    service.delayMs = 10;
    FakeService* s = &service;
    qint64* u = &user;
    // Both loads start before either is awaited: a QCoro task runs at once up to its first
    // suspension, so the first request has noted 1024 bytes before the size becomes 4096.
    auto first =
        MediaCache::get([u] { return *u; }, [s](QString i) { return serve(s, std::move(i)); }, idOf(3));
    service.size = 4096;
    auto second =
        MediaCache::get([u] { return *u; }, [s](QString i) { return serve(s, std::move(i)); }, idOf(3));
    fixtures::wait(std::move(first));
    fixtures::wait(std::move(second));
    QCOMPARE(service.requests, 2);
    QCOMPARE(MediaCache::ids(), QStringList{idOf(3)});
    QCOMPARE(MediaCache::total(), 4096);  // the later answer replaced the earlier one in place
  }

  void clearForgetsEverything() {
    read(idOf(1));
    MediaCache::clear();
    QCOMPARE(MediaCache::total(), 0);
    QCOMPARE(MediaCache::owner(), 0);
    QVERIFY(MediaCache::ids().isEmpty());
  }
};

QTEST_GUILESS_MAIN(MediaCacheTest)
#include "tst_media_cache.moc"
