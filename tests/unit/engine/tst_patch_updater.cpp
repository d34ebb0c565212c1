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
// Lets the data table store the enum in a QVariant and QFETCH read it back.
Q_DECLARE_METATYPE(Fault)

// What a row changes around the published patch, beside the service's own fault.
enum class Around { Nothing, ForeignHost, BrokenManifest, FailedDownload, TooLarge, NoDirectory };
Q_DECLARE_METATYPE(Around)

class PatchUpdaterTest : public QObject {
  Q_OBJECT
  QTemporaryDir root;
  FakeKeyPair key = FakeKeyPair::generate();

  // Points both the API and the permitted download hosts at the loopback service, and adds the
  // test CA so that its TLS certificate is accepted.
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
  void cleanup() {
    // The row without a patch directory leaves a plain file at this path, which removeRecursively
    // does not delete, so both kinds are removed.
    QDir(root.path() + "/patches").removeRecursively();
    QFile::remove(root.path() + "/patches");
  }

  void outdatedDownloadsAndTheNextStartLoadsThePatch() {
    FakeServer server;
    FakePatchService service(server, key);
    service.publish("template-20261101", 2, QByteArray(300000, 'p'));
    // The 0 says that this process runs the bundled library, not a patch.
    PatchUpdater updater(config(service), 0);
    QVERIFY(updater.available());
    QCOMPARE(test::await(updater.check("template-20261101"), 60000), PatchUpdater::Check::Outdated);
    test::await(updater.update("template-20261101"), 60000);
    // A download changes nothing for the running process: the current patch stays unset and only
    // the next one becomes 2.
    QCOMPARE(updater.currentPatch(), std::nullopt);
    QCOMPARE(updater.nextPatch(), std::optional<int>(2));
    // The service still offers patch 2, but it is already staged, so the answer is no longer
    // Outdated.
    QCOMPARE(test::await(updater.check("template-20261101"), 60000), PatchUpdater::Check::RestartRequired);

    // Plays the next start: the loader takes the staged patch, and an updater told that 2 is
    // running finds nothing newer.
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

  // Whatever goes wrong, the download ends in a PatchError that names it and leaves nothing
  // staged or half-written, so the next start keeps the bundled library.
  void faultyDownloadsStageNothing_data() {
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<Around>("around");
    QTest::addColumn<QString>("why");
    // The first four rows take their fault from the service and leave the setup alone; the others
    // publish a good patch and break something around it.
    QTest::newRow("tampered") << Fault::TamperedBytes << Around::Nothing << "patch digest mismatch";
    QTest::newRow("truncated") << Fault::Truncated << Around::Nothing << "patch truncated";
    QTest::newRow("wrong signature") << Fault::WrongSignature << Around::Nothing << "patch signature invalid";
    QTest::newRow("stalled") << Fault::StalledDownload << Around::Nothing << "patch download timed out";
    QTest::newRow("foreign download host") << Fault::None << Around::ForeignHost << "patch address refused";
    QTest::newRow("broken manifest") << Fault::None << Around::BrokenManifest
                                     << "patch service answer malformed";
    QTest::newRow("download answers 500") << Fault::None << Around::FailedDownload << "patch download failed";
    QTest::newRow("larger than allowed") << Fault::None << Around::TooLarge << "patch size refused";
    QTest::newRow("no patch directory")
        << Fault::None << Around::NoDirectory << "patch directory unavailable";
  }
  void faultyDownloadsStageNothing() {
    QFETCH(Fault, fault);
    QFETCH(Around, around);
    QFETCH(QString, why);
    FakeServer server;
    FakePatchService service(server, key);
    const QByteArray library(4096, 'x');
    service.publish("t", 5, library, fault);
    PatchConfig c = config(service);
    // The stall lasts until the updater gives up, so a short limit brings its own timeout well
    // before the 60000 ms of the await.
    if (fault == Fault::StalledDownload) c.timeoutMs = 1500;
    switch (around) {
      case Around::Nothing:
        break;
      case Around::ForeignHost:
        // The published address still names the loopback host, which is now missing from the
        // permitted hosts.
        c.fileHosts = {"cdn.patch.invalid"};
        break;
      case Around::BrokenManifest:
        // Registered after publish because the newest matching route answers. The JSON breaks off
        // after the number key, so it cannot be parsed.
        server.on("GET", "/patches/t/latest", FakeReply::text(R"({"track": "t", "number": )", 200));
        break;
      case Around::FailedDownload:
        // The manifest stays valid here; only the request for the library itself fails.
        server.on("GET", "/files/t/5/libApp.so", FakeReply::text("busy", 500));
        break;
      case Around::TooLarge:
        // Allows 4095 bytes for a library of 4096, so the patch is over the limit by a single
        // byte.
        c.maxPatchBytes = library.size() - 1;
        break;
      case Around::NoDirectory: {
        // A file where the patch directory belongs.
        QFile blocker(c.directory);
        // Opening for writing creates the file, and no directory can then be made at the same
        // path.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        break;
      }
    }
    // Built only now because the switch above may still have changed the configuration.
    PatchUpdater updater(c, 0);
    try {
      test::await(updater.update("t"), 60000);
      QFAIL("the faulty patch was taken");
    } catch (const PatchError& error) {
      // Compares just the start of the message, which leaves room for further detail after the
      // reason.
      QVERIFY2(QString::fromStdString(error.what()).startsWith(why), error.what());
    }
    QCOMPARE(updater.nextPatch(), std::nullopt);
    QVERIFY(!QFileInfo::exists(c.directory + "/staged"));
    QVERIFY(!QFileInfo::exists(c.directory + "/incoming"));
    // The loader must agree with the checks above: with nothing staged, the next start reports
    // patch 0.
    QCOMPARE(choosePatch(c, "/bundled/libApp.so").patch, 0);
  }
};

QTEST_GUILESS_MAIN(PatchUpdaterTest)
#include "tst_patch_updater.moc"
