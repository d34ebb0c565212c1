/*
 * Checks which library a start loads, given the patch files found on disk. Each test writes a
 * signed patch into the staged or current slot with writePatch, calls choosePatch as a starting
 * process would, and looks at the path, number and note it returns. A good staged patch moves to
 * current and is loaded; a refused one is deleted, and the start falls back to a verified
 * installed patch or else to the bundled library, reported as patch 0. The slots lie in a
 * temporary directory that is emptied after every run.
 */
#include <sodium.h>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>
#include <nlohmann/json.hpp>

#include "engine/patch_updater.h"

using namespace engine;

namespace {

// A fresh Ed25519 pair for signing test patches. The arrays get their full size up front because
// libsodium writes straight into their memory.
struct Keys {
  QByteArray publicKey{crypto_sign_PUBLICKEYBYTES, 0};
  QByteArray secretKey{crypto_sign_SECRETKEYBYTES, 0};
  Keys() {
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                        reinterpret_cast<unsigned char*>(secretKey.data()));
  }
  QByteArray sign(const QByteArray& message) const {
    QByteArray signature(crypto_sign_BYTES, 0);
    // The length output may be null because a detached signature always fills crypto_sign_BYTES.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()), quint64(message.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return signature;
  }
};

// Writes a patch into <directory>/<slot> as the updater stages it.
void writePatch(const QString& directory, const char* slotName, int number, const QByteArray& library,
                const Keys& signer, const QByteArray& onDisk = {}) {
  // Size, digest and signature all describe library, even when onDisk puts other bytes in the
  // file; that is how a test makes a correctly signed manifest disagree with its library.
  PatchManifest m;
  m.track = "template-20261101";
  m.number = number;
  m.sha256 = QString::fromLatin1(QCryptographicHash::hash(library, QCryptographicHash::Sha256).toHex());
  m.size = library.size();
  // Must follow the assignments above: the signed message covers track and number, so changing
  // either afterwards would void the signature.
  m.signature = signer.sign(m.signedMessage());
  const QString dir = QDir(directory).filePath(slotName);
  QDir().mkpath(dir);
  QFile lib(QDir(dir).filePath("libApp.so"));
  QVERIFY(lib.open(QIODevice::WriteOnly));
  // Tests for null, not empty: a default QByteArray means the library is written unaltered.
  lib.write(onDisk.isNull() ? library : onDisk);
  nlohmann::ordered_json j{{"track", m.track.toStdString()},
                           {"number", m.number},
                           {"sha256", m.sha256.toStdString()},
                           {"signature", m.signature.toBase64().toStdString()},
                           {"size", m.size},
                           {"url", ""}};
  QFile manifest(QDir(dir).filePath("manifest.json"));
  QVERIFY(manifest.open(QIODevice::WriteOnly));
  manifest.write(QByteArray::fromStdString(j.dump()));
}

}  // namespace

class PatchLoaderTest : public QObject {
  Q_OBJECT
  Keys deployment;
  QTemporaryDir root;
  PatchConfig config() const {
    PatchConfig c;
    c.directory = root.path() + "/patches";
    c.publicKey = deployment.publicKey;
    c.apiHost = "patch.invalid";
    return c;
  }
  const QString bundled = "/opt/lyrano/libApp.so";

 private Q_SLOTS:
  // sodium_init returns 1 when the library is already set up, so only a negative result is a
  // failure.
  void initTestCase() { QVERIFY(sodium_init() >= 0); }
  // Qt Test calls this after each test function and each data row, so no slot carries over into
  // the next run.
  void cleanup() { QDir(root.path() + "/patches").removeRecursively(); }

  void nothingStagedLoadsTheBundledLibrary() {
    const PatchLoad load = choosePatch(config(), bundled);
    QCOMPARE(load.libraryPath, bundled);
    QCOMPARE(load.patch, 0);
    QVERIFY(load.note.isEmpty());
  }

  void verifiedStageIsInstalledAndLoaded() {
    writePatch(config().directory, "staged", 3, "patched library", deployment);
    const PatchLoad load = choosePatch(config(), bundled);
    QCOMPARE(load.patch, 3);
    QCOMPARE(load.libraryPath, config().directory + "/current/libApp.so");
    // The stage is consumed by the install; left behind, it would be processed again at the next
    // start.
    QVERIFY(!QFileInfo::exists(config().directory + "/staged"));
    PatchUpdater updater(config(), load.patch);
    QCOMPARE(updater.currentPatch(), std::optional<int>(3));
    QCOMPARE(updater.nextPatch(), std::optional<int>(3));
    // The next start verifies the installed patch again and keeps it.
    QCOMPARE(choosePatch(config(), bundled).patch, 3);
  }

  void refusedStages_data() {
    QTest::addColumn<QByteArray>("onDisk");
    QTest::addColumn<bool>("foreignSigner");
    QTest::addColumn<QString>("why");
    // Same 15 bytes in length as the signed library, so the size matches and only the digest gives
    // it away.
    QTest::newRow("tampered") << QByteArray("patched librarX") << false << "digest mismatch";
    // 7 bytes in place of 15 also changes the digest, yet the size is what gets reported.
    QTest::newRow("truncated") << QByteArray("patched") << false << "size mismatch";
    // The null array leaves the library intact, so digest and size match and only the signer's key
    // is wrong.
    QTest::newRow("wrong key") << QByteArray() << true << "signature invalid";
  }
  void refusedStages() {
    QFETCH(QByteArray, onDisk);
    QFETCH(bool, foreignSigner);
    QFETCH(QString, why);
    const Keys stranger;
    writePatch(config().directory, "staged", 4, "patched library", foreignSigner ? stranger : deployment,
               onDisk);
    const PatchLoad load = choosePatch(config(), bundled);
    QCOMPARE(load.libraryPath, bundled);
    QCOMPARE(load.patch, 0);
    QCOMPARE(load.note, "staged patch refused: " + why);
    QVERIFY(!QFileInfo::exists(config().directory + "/staged"));
  }

  void refusedStageKeepsAVerifiedInstall() {
    writePatch(config().directory, "current", 2, "installed", deployment);
    // The two texts differ in one letter and not in length, so patch 5 fails on its digest while
    // patch 2 stays in current.
    writePatch(config().directory, "staged", 5, "next", deployment, "nexT");
    const PatchLoad load = choosePatch(config(), bundled);
    QCOMPARE(load.patch, 2);
    QVERIFY(load.note.startsWith("staged patch refused"));
  }

  void numberAndTrackAreCoveredBySignature() {
    PatchManifest m;
    m.track = "stable";
    m.number = 7;
    m.sha256 = QString(64, 'a');
    m.signature = deployment.sign(m.signedMessage());
    QVERIFY(m.signatureValid(deployment.publicKey));
    // Keeps the old signature while the number goes from 7 to 8, which shows that a signature
    // cannot be carried over to another number; the copy below shows the same for the track.
    PatchManifest renumbered = m;
    renumbered.number = 8;
    QVERIFY(!renumbered.signatureValid(deployment.publicKey));
    PatchManifest otherTrack = m;
    otherTrack.track = "beta";
    QVERIFY(!otherTrack.signatureValid(deployment.publicKey));
  }
};

QTEST_GUILESS_MAIN(PatchLoaderTest)
#include "tst_patch_loader.moc"
