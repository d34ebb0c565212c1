// Code-push patches end to end with the real program: a patch published by the deployment's patch
// service is downloaded by "--download-patch", staged, and loaded at the next start only when it
// verifies; anything wrong leaves the bundled library in use.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <nlohmann/json.hpp>

#include "core/config/deployment.h"
#include "core/updates/patch_updates.h"
#include "fake_deployment.h"
#include "fake_patch_service.h"
#include "fake_server.h"
#include "test_await.h"

Q_DECLARE_METATYPE(FakePatchService::Fault)

namespace {
struct Run {
  int code;
  QByteArray out;
  QByteArray err;
};

QString program() { return QCoreApplication::applicationDirPath() + "/../../bin/Lyrano"; }

Run start(const QStringList& args, const QString& deploymentFile, const QString& dataHome) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ASAN_OPTIONS", "detect_leaks=0");
  env.insert("LYRANO_DEPLOYMENT", deploymentFile);
  env.insert("XDG_DATA_HOME", dataHome);
  p.setProcessEnvironment(env);
  p.start(program(), args);
  bool finished = false;
  // The fake patch service answers on this thread's loop while the child runs.
  for (int i = 0; i < 1200 && !(finished = p.waitForFinished(50)); ++i) QCoreApplication::processEvents();
  if (!finished) p.kill();
  return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

nlohmann::ordered_json line(const Run& run) {
  return nlohmann::ordered_json::parse(run.out.trimmed().toStdString(), nullptr, false);
}
}  // namespace

// A patch service publishing this build's own library as patch 7, and a deployment file naming it.
struct Published {
  QTemporaryDir dir;
  FakeServer server;
  FakeDeployment deployment;
  FakePatchService patches{server, deployment.patchKey};
  QString file;
  QString dataHome;
  bool ready = false;

  explicit Published(FakePatchService::Fault fault) {
    // The patch is this build's own library, so the patched program runs the same code.
    const QString copy = dir.filePath("libApp.so");
    if (!QFile::copy(QCoreApplication::applicationDirPath() + "/../../bin/libApp.so", copy)) return;
    // Without its debug sections and local symbols: a sanitizer build's library outgrows the
    // largest patch accepted (256 MiB) otherwise. The loader needs only the dynamic symbols.
    if (QProcess::execute("objcopy", {"--strip-unneeded", copy}) != 0) return;
    QFile patch(copy);
    if (!patch.open(QIODevice::ReadOnly)) return;
    const QByteArray library = patch.readAll();
    deployment.patchApiHost = deployment.patchCdnHost = deployment.patchDownloadHost =
        deployment.patchStorageHost = patches.host();
    patches.publish(deployment.patchTrack, 7, library, fault);
    file = deployment.write(dir.filePath("deployment.json"));
    dataHome = dir.filePath("data");
    ready = true;
  }
};

class PatchFlowTest : public QObject {
  Q_OBJECT
  void faults() {
    QTest::addColumn<FakePatchService::Fault>("fault");
    QTest::newRow("sound patch") << FakePatchService::Fault::None;
    QTest::newRow("tampered bytes") << FakePatchService::Fault::TamperedBytes;
    QTest::newRow("wrong signature") << FakePatchService::Fault::WrongSignature;
    QTest::newRow("truncated download") << FakePatchService::Fault::Truncated;
  }

 private Q_SLOTS:
  void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Lyrano")); }

  // The store's own check stages the patch with the status the patch card shows; the real
  // program's next start then loads it, or keeps the bundled library.
  void storeStatusThenTheNextStart_data() { faults(); }
  void storeStatusThenTheNextStart() {
    QFETCH(FakePatchService::Fault, fault);
    Published published(fault);
    QVERIFY(published.ready);
    qputenv("LYRANO_DEPLOYMENT", published.file.toLocal8Bit());
    qputenv("XDG_DATA_HOME", published.dataHome.toLocal8Bit());
    deployment::setCurrent(deployment::load(published.file));
    {
      PatchUpdates store;
      QVERIFY(store.available());
      test::await(store.check(true), 60000);
      QCOMPARE(store.status(), fault == FakePatchService::Fault::None
                                   ? QStringLiteral("补丁已就绪，下次完全退出后打开生效")
                                   : QStringLiteral("暂时无法检查补丁，将在下次联网时重试"));
      QCOMPARE(store.currentPatch(), 0);
      if (fault == FakePatchService::Fault::None) QCOMPARE(store.nextPatch(), 7);
    }
    qunsetenv("LYRANO_DEPLOYMENT");
    qunsetenv("XDG_DATA_HOME");
    const Run next = start({"--self-check", "--offline"}, published.file, published.dataHome);
    QVERIFY2(next.code == 0, next.err.constData());
    QVERIFY2(line(next).is_object(), next.out.constData());
    QCOMPARE(line(next)["current_patch"], fault == FakePatchService::Fault::None ? 7 : 0);
  }

  void downloadedPatchLoadsAtTheNextStart_data() { faults(); }
  void downloadedPatchLoadsAtTheNextStart() {
    QFETCH(FakePatchService::Fault, fault);
    Published published(fault);
    QVERIFY(published.ready);
    const QString& file = published.file;
    const QString& dataHome = published.dataHome;
    const FakeServer& server = published.server;
    const FakeDeployment& deployment = published.deployment;

    const Run first = start({"--download-patch", "--self-check", "--offline"}, file, dataHome);
    QVERIFY(!server.requestsTo("/patches/" + deployment.patchTrack + "/latest").isEmpty());
    if (fault == FakePatchService::Fault::None) {
      QVERIFY2(first.code == 0, first.err.constData());
      QCOMPARE(line(first)["current_patch"], 0);
      QCOMPARE(line(first)["next_patch"], 7);
    } else {
      QCOMPARE(first.code, 2);
      QVERIFY2(first.err.contains("Lyrano native self-check failed: Patch check failed"),
               first.err.constData());
    }

    const Run second = start({"--self-check", "--offline"}, file, dataHome);
    QVERIFY2(second.code == 0, second.err.constData());
    QVERIFY2(line(second).is_object(), second.out.constData());
    QCOMPARE(line(second)["current_patch"], fault == FakePatchService::Fault::None ? 7 : 0);
  }
};

QTEST_GUILESS_MAIN(PatchFlowTest)
#include "tst_patch_flow.moc"
