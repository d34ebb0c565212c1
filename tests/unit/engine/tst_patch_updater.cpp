// The updater against a patch service on loopback: check, download, verify, stage, and the
// loader's choice at the next start.
#include <QTemporaryDir>
#include <QtTest>

#include "engine/patch_updater.h"
#include "fake_patch_service.h"
#include "test_await.h"
#include "test_ca.h"

using namespace engine;
using Fault = FakePatchService::Fault;
Q_DECLARE_METATYPE(Fault)

class PatchUpdaterTest : public QObject {
  Q_OBJECT
  QTemporaryDir root;
  FakeKeyPair key = FakeKeyPair::generate();

  PatchConfig config(const FakePatchService& service) const {
    PatchConfig c;
    c.apiHost = service.host();
    c.fileHosts = {service.host()};
    c.publicKey = key.publicKey;
    c.trustedCaFile = TestCa::instance().caPemPath();
    c.directory = root.path() + "/patches";
    // Generous: a TLS exchange under a loaded sanitizer run is slow. The stall shortens it.
    c.timeoutMs = 30000;
    return c;
  }

 private Q_SLOTS:
  void cleanup() { QDir(root.path() + "/patches").removeRecursively(); }

  void outdatedDownloadsAndTheNextStartLoadsThePatch() {
    FakeServer server;
    FakePatchService service(server, key);
    service.publish("template-20261101", 2, QByteArray(300000, 'p'));
    PatchUpdater updater(config(service), 0);
    QVERIFY(updater.available());
    QCOMPARE(test::await(updater.check("template-20261101"), 60000), PatchUpdater::Check::Outdated);
    test::await(updater.update("template-20261101"), 60000);
    QCOMPARE(updater.currentPatch(), std::nullopt);
    QCOMPARE(updater.nextPatch(), std::optional<int>(2));
    QCOMPARE(test::await(updater.check("template-20261101"), 60000), PatchUpdater::Check::RestartRequired);

    const PatchLoad load = choosePatch(config(service), "/bundled/libApp.so");
    QCOMPARE(load.patch, 2);
    PatchUpdater restarted(config(service), load.patch);
    QCOMPARE(test::await(restarted.check("template-20261101"), 60000), PatchUpdater::Check::UpToDate);
  }

  void unknownTrackIsUnavailable() {
    FakeServer server;
    FakePatchService service(server, key);
    PatchUpdater updater(config(service), 0);
    QCOMPARE(test::await(updater.check("nobody"), 60000), PatchUpdater::Check::Unavailable);
  }

  void badDownloadsStageNothing_data() {
    QTest::addColumn<Fault>("fault");
    QTest::newRow("tampered") << Fault::TamperedBytes;
    QTest::newRow("truncated") << Fault::Truncated;
    QTest::newRow("wrong signature") << Fault::WrongSignature;
    QTest::newRow("stalled") << Fault::StalledDownload;
  }
  void badDownloadsStageNothing() {
    QFETCH(Fault, fault);
    FakeServer server;
    FakePatchService service(server, key);
    service.publish("t", 5, QByteArray(4096, 'x'), fault);
    PatchConfig c = config(service);
    if (fault == Fault::StalledDownload) c.timeoutMs = 1500;
    PatchUpdater updater(c, 0);
    QVERIFY_THROWS_EXCEPTION(PatchError, test::await(updater.update("t"), 60000));
    QCOMPARE(updater.nextPatch(), std::nullopt);
    QVERIFY(!QFileInfo::exists(root.path() + "/patches/staged"));
    QVERIFY(!QFileInfo::exists(root.path() + "/patches/incoming"));
    QCOMPARE(choosePatch(config(service), "/bundled/libApp.so").patch, 0);
  }

  void foreignDownloadHostIsRefused() {
    FakeServer server;
    FakePatchService service(server, key);
    service.publish("t", 1, "lib");
    PatchConfig c = config(service);
    c.fileHosts = {"cdn.patch.invalid"};
    PatchUpdater updater(c, 0);
    QVERIFY_THROWS_EXCEPTION(PatchError, test::await(updater.update("t"), 60000));
  }
};

QTEST_GUILESS_MAIN(PatchUpdaterTest)
#include "tst_patch_updater.moc"
