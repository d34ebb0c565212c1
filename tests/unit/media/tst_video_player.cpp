/*
 * Checks the video player's presets, address rules and clock text, and the inhibitor that holds
 * off the screen saver. Player tests set the local preset against the stricter article preset and
 * use fake servers to see which addresses are really contacted. Inhibitor tests run on a private
 * D-Bus daemon started once, with the fake screen saver and the inhibitor on separate connections.
 * QtDBus reuses connections by name, so a test that registers the screen saver service must
 * unregister it, or the last test would find one.
 */
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include "core/media/screen_saver_inhibitor.h"
#include "core/media/video_player.h"
#include "fake_server.h"
#include "test_ca.h"

// The desktop's screen saver as the inhibitor sees it on the bus.
class FakeScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
 public:
  // Cookies in the order they were given out; released cookies are compared with these by index.
  QList<uint> held;
  QList<uint> released;
  QString lastApplication;
  // Raised before use, so the first cookie is 42 and the second 43.
  uint next = 41;
 public Q_SLOTS:
  // Called over the bus through ExportAllSlots, so the signature has to match the D-Bus method:
  // two strings in, one unsigned cookie out.
  uint Inhibit(const QString& application, const QString&) {
    lastApplication = application;
    held << ++next;
    return next;
  }
  void UnInhibit(uint cookie) { released << cookie; }
};

class VideoPlayerTest : public QObject {
  Q_OBJECT
  QProcess bus;
  // Address of the private bus. It stays empty when the daemon is missing or does not start, and
  // the bus tests then skip themselves.
  QString address;

 private Q_SLOTS:
  void initTestCase() {
    // Returns instead of skipping, because QSKIP here would also drop the tests that need no bus.
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) return;
    // --nofork keeps the daemon as this child process, so that it can be ended later, and
    // --print-address=1 writes its address to standard output.
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!bus.waitForStarted() || !bus.waitForReadyRead(10000)) return;
    address = QString::fromUtf8(bus.readLine()).trimmed();
  }
  void cleanupTestCase() {
    // Named connections stay in QtDBus until they are disconnected, even after the QDBusConnection
    // objects are gone.
    QDBusConnection::disconnectFromBus(QStringLiteral("service"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("empty-client"));
    if (bus.state() != QProcess::NotRunning) {
      bus.terminate();
      bus.waitForFinished();
    }
  }

  void presets() {
    const VideoPlayerSettings local = VideoPlayerSettings::defaults();
    QCOMPARE(local.logLevel, QStringLiteral("error"));
    QCOMPARE(local.demuxerBufferBytes, 32LL * 1024 * 1024);
    QCOMPARE(local.protocolWhitelist,
             (QStringList{"udp", "rtp", "tcp", "tls", "data", "file", "http", "https", "crypto"}));
    const VideoPlayerSettings article = VideoPlayerSettings::articleStream();
    QCOMPARE(article.mediaTitle, QStringLiteral("岚帆 · 正文视频"));
    QCOMPARE(article.demuxerBufferBytes, 16LL * 1024 * 1024);
    // Only what the loopback relay speaks: the player opens no connection of its own elsewhere.
    QCOMPARE(article.protocolWhitelist, (QStringList{"http", "tcp", "crypto"}));
    QVERIFY(!article.ytdl);
    QVERIFY(!article.loadScripts);
  }

  // Of these targets the local preset accepts paths, file addresses and both web schemes, while
  // the article preset accepts plain http alone, the form in which the relay is reached.
  void permits_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("local");
    QTest::addColumn<bool>("article");
    QTest::newRow("path") << "/tmp/clip.mp4" << true << false;
    QTest::newRow("relative path") << "clip.mp4" << true << false;
    QTest::newRow("file address") << "file:///etc/passwd" << true << false;
    QTest::newRow("https") << "https://video.example/a.mp4" << true << false;
    QTest::newRow("http") << "http://video.example/a.mp4" << true << true;
    QTest::newRow("ftp") << "ftp://video.example/a.mp4" << false << false;
    QTest::newRow("mpv's own protocols") << "av://lavfi:testsrc" << false << false;
    QTest::newRow("empty") << "" << false << false;
  }
  void permits() {
    QFETCH(QString, target);
    QFETCH(bool, local);
    QFETCH(bool, article);
    QCOMPARE(VideoPlayerSettings::defaults().permits(target), local);
    QCOMPARE(VideoPlayerSettings::articleStream().permits(target), article);
  }

  void articlePlayerRefusesLocalFiles() {
    VideoPlayer player(VideoPlayerSettings::articleStream());
    QVERIFY(!player.disposed());
    QVERIFY(!player.open(QStringLiteral("/etc/hostname")));
    QVERIFY(!player.open(QStringLiteral("file:///etc/hostname")));
    player.setVolume(0);
    QCOMPARE(player.volume(), 0.0);
    player.dispose();
    QVERIFY(player.disposed());
    QVERIFY(!player.open(QStringLiteral("https://video.example/a.mp4")));
    player.dispose();  // twice is harmless
  }

  // The article player opens no https address itself (its streams come through the relay), and
  // follows no redirect of what it opens.
  void articleStreamOpensNoDirectStreamAndNoRedirect() {
    FakeServer tls;
    FakeServer relay(FakeServer::Mode::Plain);
    FakeServer elsewhere(FakeServer::Mode::Plain);
    tls.on("GET", "/a.mp4", FakeReply::text("not a video", 200, "video/mp4"));
    relay.on("GET", "/to-elsewhere.mp4", FakeReply::redirect(elsewhere.url("/b.mp4").toEncoded()));
    elsewhere.on("GET", "/b.mp4", FakeReply::text("not a video", 200, "video/mp4"));
    VideoPlayerSettings settings = VideoPlayerSettings::articleStream();
    // With zero allowed, the first redirect already ends the load with an error.
    QCOMPARE(settings.maxRedirects, 0);
    VideoPlayer player(settings);
    player.noteOutput(true);  // no surface in this test: let the file load all the same
    // Refused by the return value; the empty request list below confirms that no connection was
    // tried.
    QVERIFY(!player.open(tls.url("/a.mp4").toString(), true));
    QVERIFY(player.open(relay.url("/to-elsewhere.mp4").toString(), true));
    QVERIFY(relay.waitForRequestsTo("/to-elsewhere.mp4"));
    // Wait for the load to fail before looking at the other servers: checked earlier, their lists
    // could be empty simply because nothing had happened yet.
    QTRY_VERIFY_WITH_TIMEOUT(!player.error().isEmpty(), 20000);
    QVERIFY(tls.requests().isEmpty());
    QVERIFY(elsewhere.requests().isEmpty());
  }

  void clock() {
    QCOMPARE(VideoPlayer::clock(0), QStringLiteral("00:00"));
    // Milliseconds are cut, not rounded: 61999 ms counts as 61 s, shown as 01:01.
    QCOMPARE(VideoPlayer::clock(61999), QStringLiteral("01:01"));
    // 3723 s is 1 h, 2 min and 3 s; the hours appear only when there are any and are not padded.
    QCOMPARE(VideoPlayer::clock(3723000), QStringLiteral("1:02:03"));
    QCOMPARE(VideoPlayer::clock(-5), QStringLiteral("00:00"));
  }

  void inhibitWhilePlaying() {
    if (address.isEmpty()) QSKIP("no dbus-daemon for a private bus");
    QDBusConnection serviceBus = QDBusConnection::connectToBus(address, QStringLiteral("service"));
    QVERIFY(serviceBus.isConnected());
    FakeScreenSaver saver;
    QVERIFY(serviceBus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                      QDBusConnection::ExportAllSlots));
    QVERIFY(serviceBus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

    ScreenSaverInhibitor inhibitor(QDBusConnection::connectToBus(address, QStringLiteral("client")), nullptr);
    inhibitor.setActive(true);
    // The cookie comes back over the bus, so it arrives only while events are processed.
    QTRY_VERIFY(inhibitor.holding());
    // Also protects held[0] below, since a failing QCOMPARE returns from the test.
    QCOMPARE(saver.held.size(), 1);
    QCOMPARE(saver.lastApplication, QStringLiteral("Lyrano"));
    inhibitor.setActive(true);  // already held: no second inhibit
    inhibitor.setActive(false);
    QTRY_COMPARE(saver.released, QList<uint>{saver.held[0]});
    QVERIFY(!inhibitor.holding());

    // Paused before the service answered: the cookie is given back as soon as it arrives.
    inhibitor.setActive(true);
    inhibitor.setActive(false);
    QTRY_COMPARE(saver.released.size(), 2);
    QCOMPARE(saver.released[1], saver.held[1]);
    QVERIFY(!inhibitor.holding());
    // Leaves the name without an owner, which noScreenSaverIsFine() relies on.
    serviceBus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
  }

  // A player closed right after it started: the inhibitor is gone before the service answers, and
  // the cookie that answer brings must still be given back or the display never sleeps again.
  void destroyedBeforeTheAnswerGivesTheCookieBack() {
    if (address.isEmpty()) QSKIP("no dbus-daemon for a private bus");
    QDBusConnection serviceBus = QDBusConnection::connectToBus(address, QStringLiteral("service"));
    FakeScreenSaver saver;
    QVERIFY(serviceBus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                      QDBusConnection::ExportAllSlots));
    QVERIFY(serviceBus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

    auto inhibitor = std::make_unique<ScreenSaverInhibitor>(
        QDBusConnection::connectToBus(address, QStringLiteral("client")), nullptr);
    inhibitor->setActive(true);
    // No events have run since the call, so the answer cannot have been handled yet.
    inhibitor.reset();
    // The request must still reach the service although its sender is gone.
    QTRY_COMPARE(saver.held.size(), 1);
    QTRY_COMPARE(saver.released, QList<uint>{saver.held[0]});
    QTest::qWait(20);  // the orphaned call's own clean-up
    serviceBus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    serviceBus.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
  }

  void noScreenSaverIsFine() {
    if (address.isEmpty()) QSKIP("no dbus-daemon for a private bus");
    ScreenSaverInhibitor inhibitor(QDBusConnection::connectToBus(address, QStringLiteral("empty-client")),
                                   nullptr);
    inhibitor.setActive(true);
    // The refusal needs the event loop to arrive, so right after the call the answer is still
    // open.
    QVERIFY(inhibitor.waiting());
    QTRY_VERIFY(!inhibitor.waiting());  // the bus refuses: no such service
    QVERIFY(!inhibitor.holding());
    // Must cope with having no cookie to give back.
    inhibitor.setActive(false);
  }
};

QTEST_GUILESS_MAIN(VideoPlayerTest)
#include "tst_video_player.moc"
