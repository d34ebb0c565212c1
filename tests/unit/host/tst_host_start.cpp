// The host as users start it: the real executable with libApp.so beside it.
#include <QProcess>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/engine_view.h"
#include "main_host_window.h"
#include "plugins.h"
#include "window_placement.h"

namespace {
QString lyrano() { return QCoreApplication::applicationDirPath() + "/../../bin/Lyrano"; }

struct Run {
  int code;
  QString out;
  QString err;
};

Run run(const QStringList& args, const QString& program = lyrano()) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ASAN_OPTIONS", "detect_leaks=0");
  env.insert("XDG_DATA_HOME", QDir::temp().filePath("lyrano-host-start"));
  p.setProcessEnvironment(env);
  p.start(program, args);
  if (!p.waitForFinished(60000)) p.kill();
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}
}  // namespace

class HostStartTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void windowIsSetUp() {
    MainHostWindow window({"--self-check"});
    QString error;
    // The test's own directory has no libApp.so: the window is set up, App does not load, and
    // the reason comes after awake() has returned.
    window.awake([&error](const QString& failure) { error = failure; });
    QVERIFY(error.isEmpty());
    QTRY_VERIFY(error.contains("libApp.so"));
    QQuickView* view = window.controller()->view();
    QCOMPARE(view->title(), QStringLiteral("墨舍 · 岚帆"));
    // Shown, it is placed again with its frame known (the offscreen platform's is 2 px wide).
    const window_placement::Placement placement =
        window_placement::place(view->screen()->availableGeometry(), view->frameMargins());
    QTRY_COMPARE(view->size(), placement.content);
    QCOMPARE(view->minimumSize(), placement.minimum);
    // The bundled icon set, every size of it (decoded while the window opens).
    QTRY_COMPARE(view->icon().availableSizes().size(), 8);
    QVERIFY(!view->icon().pixmap(QSize(48, 48)).isNull());
    QStringList keys;
    for (const char* key : pluginKeys) keys << key;
    QCOMPARE(window.controller()->registry()->keys(), keys);
  }

  // 1280×820 centred where it fits; else the window (frame included) fills the available area
  // from its top left corner, and the minimum shrinks with it.
  void placement_data() {
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QPoint>("frameTopLeft");
    QTest::addColumn<QSize>("content");
    QTest::addColumn<QSize>("minimum");
    QTest::newRow("full hd") << QRect(0, 0, 1920, 1050) << QMargins() << QPoint(320, 115) << QSize(1280, 820)
                             << QSize(720, 600);
    QTest::newRow("full hd, framed") << QRect(0, 30, 1920, 1050) << QMargins(1, 27, 1, 1) << QPoint(319, 131)
                                     << QSize(1280, 820) << QSize(720, 600);
    QTest::newRow("1366x768 below a panel") << QRect(0, 27, 1366, 741) << QMargins(0, 27, 0, 0)
                                            << QPoint(43, 27) << QSize(1280, 714) << QSize(720, 600);
    QTest::newRow("1366x768, frame not known yet")
        << QRect(0, 27, 1366, 741) << QMargins() << QPoint(43, 27) << QSize(1280, 741) << QSize(720, 600);
    QTest::newRow("small screen") << QRect(0, 0, 680, 800) << QMargins() << QPoint(0, 0) << QSize(680, 800)
                                  << QSize(680, 600);
    QTest::newRow("tiny screen, offset") << QRect(100, 50, 640, 480) << QMargins(2, 20, 2, 2)
                                         << QPoint(100, 50) << QSize(636, 458) << QSize(636, 458);
  }
  void placement() {
    QFETCH(QRect, area);
    QFETCH(QMargins, frame);
    const window_placement::Placement placed = window_placement::place(area, frame);
    QTEST(placed.frameTopLeft, "frameTopLeft");
    QTEST(placed.content, "content");
    QTEST(placed.minimum, "minimum");
    const QRect outer(placed.frameTopLeft, placed.content.grownBy(frame));
    QVERIFY(area.contains(outer));
  }

  // The arguments reach App unchanged and pick the mode (the environment check itself, which
  // needs a keyring, runs in tests/host).
  void argumentsReachTheEntry() {
    const Run video = run({"--video-self-check", "--self-check"});
    QCOMPARE(video.code, 1);
    QVERIFY2(video.err.contains("Native video check failed: "), qPrintable(video.err));
  }

  // Without libApp.so beside it the program says why and ends with a failure, though the reason
  // only comes once its event loop runs.
  void missingAppEndsTheProgram() {
    QTemporaryDir dir;
    const QString lone = dir.filePath("Lyrano");
    QVERIFY(QFile::copy(lyrano(), lone));
    const Run started = run({"--self-check"}, lone);
    QCOMPARE(started.code, 1);
    QVERIFY2(started.err.contains("Lyrano: App library not found: " + dir.filePath("libApp.so")),
             qPrintable(started.err));
  }

  void lonePathlessSwitchStartsTheClient() {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    p.setProcessEnvironment(env);
    p.start(lyrano(), {"--image-self-check"});
    QVERIFY(p.waitForStarted());
    // A check would have ended by now; the client keeps running until its window closes.
    QVERIFY(!p.waitForFinished(3000));
    p.kill();
    p.waitForFinished();
    QVERIFY(!QString::fromUtf8(p.readAllStandardError()).contains("check failed"));
  }
};

QTEST_MAIN(HostStartTest)
#include "tst_host_start.moc"
