/*
 * Builds the settings a client needs to reach the fake servers and writes them out as a JSON file.
 * The constructor makes two independent key pairs, the setters copy a server's origin in, and
 * write serialises whatever toJson yields at that moment. Servers and fields therefore have to be
 * set before write is called. Only public keys enter the JSON.
 */
#include "fake_deployment.h"

#include <sodium.h>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "fake_server.h"
#include "test_ca.h"

FakeKeyPair FakeKeyPair::generate() {
  // sodium_init returns 1 when the library is already initialised, so only a negative result is
  // fatal and repeated calls are fine.
  if (sodium_init() < 0) qFatal("fake deployment: libsodium did not start");
  FakeKeyPair pair;
  // libsodium writes through raw pointers, so both arrays need their full size first.
  pair.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
  pair.secretKey.resize(crypto_sign_SECRETKEYBYTES);
  crypto_sign_keypair(reinterpret_cast<unsigned char*>(pair.publicKey.data()),
                      reinterpret_cast<unsigned char*>(pair.secretKey.data()));
  return pair;
}

QByteArray FakeKeyPair::sign(const QByteArray& message) const {
  QByteArray signature(crypto_sign_BYTES, '\0');
  // The length output may be null because a detached signature has the fixed size
  // crypto_sign_BYTES.
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(message.constData()),
                       static_cast<unsigned long long>(message.size()),
                       reinterpret_cast<const unsigned char*>(secretKey.constData()));
  return signature;
}

FakeDeployment::FakeDeployment()
    : clientConfigKey(FakeKeyPair::generate()),
      patchKey(FakeKeyPair::generate()),
      trustedCaFile(TestCa::instance().caPemPath()) {}

void FakeDeployment::setSite(const FakeServer& server) { siteOrigin = server.origin(); }

void FakeDeployment::setService(const FakeServer& server) { serviceOrigin = server.origin(); }

nlohmann::ordered_json FakeDeployment::toJson() const {
  nlohmann::ordered_json json;
  json["site_origin"] = siteOrigin.toStdString();
  json["service_origin"] = serviceOrigin.toStdString();
  json["client_config_public_key"] = clientConfigKey.publicKey.toBase64().toStdString();
  json["patch"] = {
      {"api_host", patchApiHost.toStdString()},
      {"cdn_host", patchCdnHost.toStdString()},
      {"download_host", patchDownloadHost.toStdString()},
      {"storage_host", patchStorageHost.toStdString()},
      {"track", patchTrack.toStdString()},
      {"public_key", patchKey.publicKey.toBase64().toStdString()},
  };
  if (!trustedCaFile.isEmpty()) json["trusted_ca_file"] = trustedCaFile.toStdString();
  if (!trustedMediaOrigins.isEmpty()) {
    json["trusted_media_origins"] = nlohmann::ordered_json::array();
    for (const QString& origin : trustedMediaOrigins)
      json["trusted_media_origins"].push_back(origin.toStdString());
  }
  if (!loginNote.isEmpty()) json["login_note"] = loginNote.toStdString();
  // These keys are written last, so one that equals an earlier top-level key replaces its value.
  for (auto it = publicWeb.cbegin(); it != publicWeb.cend(); ++it)
    json[it.key().toStdString()] = it.value().toStdString();
  return json;
}

QString FakeDeployment::write(const QString& path) const {
  const QFileInfo info(path);
  QDir().mkpath(info.absolutePath());
  // QSaveFile writes to a temporary file and renames it in commit, which also reports earlier
  // write errors, so a reader does not meet a half-written file.
  QSaveFile file(info.absoluteFilePath());
  if (!file.open(QIODevice::WriteOnly)) qFatal("fake deployment: cannot write %s", qPrintable(path));
  file.write(QByteArray::fromStdString(toJson().dump(2)) + '\n');
  if (!file.commit()) qFatal("fake deployment: cannot write %s", qPrintable(path));
  return info.absoluteFilePath();
}
