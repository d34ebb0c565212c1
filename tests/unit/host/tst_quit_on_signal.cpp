// The end of a desktop session (SIGTERM, SIGINT, SIGHUP) quits through the event loop: a child
// process with a settings write in flight and a newer one queued behind it is sent the signal
// while it waits at a gate, and its file afterwards holds the newest snapshot.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "core/state/settings_file.h"
#include "quit_on_signals.h"

namespace {

// The child: the host's signal handling and the settings file wired as the client wires them.
int child(const char* path) {
  int argc = 1;
  char name[] = "child";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  QuitOnSignals signalQuit;
  SettingsFile file(QString::fromLocal8Bit(path));
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &file, &SettingsFile::flush);
  Json first = Json::object();
  first["n"] = 1;
  Json last = Json::object();
  last["n"] = 2;
  // The first write goes to a worker; the second waits for the event loop, which has not run yet.
  auto one = file.save(std::make_shared<const Json>(first));
  auto two = file.save(std::make_shared<const Json>(last));
  std::cout << "queued" << std::endl;
  std::string gate;
  std::getline(std::cin, gate);  // the parent signals meanwhile
  return app.exec() == 0 ? 0 : 3;
}

}  // namespace

class QuitOnSignalTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void signalFlushesTheQueuedWrite_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
  }
  void signalFlushesTheQueuedWrite() {
    QFETCH(int, signal);
    QTemporaryDir dir;
    const QString path = dir.filePath("library.json");
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), {"--child", path});
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine() || process.waitForReadyRead(100), 30000);
    QCOMPARE(process.readLine().trimmed(), QByteArray("queued"));
    QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    process.write("go\n");  // releases the gate: the loop starts and finds the signal
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("{\"n\":2}"));
  }
};

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return child(argv[2]);
  QCoreApplication app(argc, argv);
  QuitOnSignalTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_quit_on_signal.moc"
