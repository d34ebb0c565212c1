// The host as users start it: the real executable with libApp.so beside it.
#include <QProcess>
#include <QQuickView>
#include <QtTest>

#include "engine/engine_view.h"
#include "main_host_window.h"
#include "plugins.h"

namespace {
QString lyrano() { return QCoreApplication::applicationDirPath() + "/../../bin/Lyrano"; }

struct Run {
  int code;
  QString out;
  QString err;
};

Run run(const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ASAN_OPTIONS", "detect_leaks=0");
  env.insert("XDG_DATA_HOME", QDir::temp().filePath("lyrano-host-start"));
  p.setProcessEnvironment(env);
  p.start(lyrano(), args);
  if (!p.waitForFinished(60000)) p.kill();
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}
}  // namespace

class HostStartTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void windowIsSetUp() {
    MainHostWindow window({"--self-check"});
    QString error;
    // The test's own directory has no libApp.so: the window is set up, App does not load.
    QVERIFY(!window.awake(&error));
    QVERIFY(error.contains("libApp.so"));
    QQuickView* view = window.controller()->view();
    QCOMPARE(view->title(), QStringLiteral("墨舍 · 岚帆"));
    QCOMPARE(view->size(), QSize(1280, 820));
    QCOMPARE(view->minimumSize(), QSize(720, 600));
    QStringList keys;
    for (const char* key : pluginKeys) keys << key;
    QCOMPARE(window.controller()->registry()->keys(), keys);
  }

  // The arguments reach App unchanged and pick the mode (the environment check itself, which
  // needs a keyring, runs in tests/host).
  void argumentsReachTheEntry() {
    const Run video = run({"--video-self-check", "--self-check"});
    QCOMPARE(video.code, 1);
    QVERIFY2(video.err.contains("Native video check failed: "), qPrintable(video.err));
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
