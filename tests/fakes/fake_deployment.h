#pragma once
// A deployment file for tests and the demo: origins pointing at fake servers on loopback, the test
// CA as the trusted root, and fresh Ed25519 key pairs whose secret halves stay here for signing.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

class FakeServer;

struct FakeKeyPair {
  QByteArray publicKey;  // 32 bytes
  QByteArray secretKey;  // 64 bytes (libsodium's seed + public key form)

  static FakeKeyPair generate();
  QByteArray sign(const QByteArray& message) const;  // detached signature, 64 bytes
};

class FakeDeployment {
 public:
  // Origins default to closed loopback ports until a server is pointed at.
  FakeDeployment();

  void setSite(const FakeServer& server);
  void setService(const FakeServer& server);

  QString siteOrigin = QStringLiteral("https://localhost:1");
  QString serviceOrigin = QStringLiteral("https://localhost:1");
  FakeKeyPair clientConfigKey;
  FakeKeyPair patchKey;
  QString patchApiHost = QStringLiteral("localhost:1");
  QString patchCdnHost = QStringLiteral("localhost:1");
  QString patchDownloadHost = QStringLiteral("localhost:1");
  QString patchStorageHost = QStringLiteral("localhost:1");
  QString patchTrack = QStringLiteral("stable");
  QString trustedCaFile;             // the test CA's PEM unless changed
  QStringList trustedMediaOrigins;   // written only when not empty
  QString loginNote;                 // written only when not empty
  QMap<QString, QString> publicWeb;  // extra top-level keys, one per public-web host

  nlohmann::ordered_json toJson() const;
  // Writes the file (creating its directory) and returns its absolute path; fatal if it cannot.
  QString write(const QString& path) const;
};
