#pragma once
// Settings of the deployment (not of the user): origins, keys and hosts. Read from the JSON file
// named by LYRANO_DEPLOYMENT, else deployment.json beside the executable, else built-in defaults.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

struct Deployment {
  QString siteOrigin;                // https origin, no path
  QString serviceOrigin;             // scheme, host, port only when not the default; no trailing slash
  QByteArray clientConfigPublicKey;  // raw Ed25519 public key (32 bytes)
  struct Patch {
    QString apiHost;
    QString cdnHost;
    QString downloadHost;
    QString storageHost;
    QString track;
    QByteArray publicKey;  // raw Ed25519 public key (32 bytes)
  } patch;
  QString trustedCaFile;  // PEM root added to every HTTP client, or empty
  // https origins of the deployment's own media (a private deployment's media host): their media
  // files play as named, checked by TLS with the roots above; every other address takes the full
  // public-address checks.
  QStringList trustedMediaOrigins;
  QString loginNote;                 // a line under the sign-in form (the demo names its accounts), or empty
  QMap<QString, QString> publicWeb;  // the remaining keys: one host per public-web service

  QString siteHost() const;
  // Whether `address` lies on one of the trusted media origins (scheme, host and port alike).
  bool trustsMedia(const QString& address) const;
};

namespace deployment {
// The deployment of this process, loaded on first use. A file that exists but is not a valid
// deployment, or a LYRANO_DEPLOYMENT that names no readable file, throws FormatError with a
// message naming the file (and the key at fault).
const Deployment& current();
// Replaces the current deployment (tests, the demo).
void setCurrent(const Deployment& deployment);
// Reads one deployment file; keys it does not hold keep their built-in values.
Deployment load(const QString& path);
Deployment defaults();
}  // namespace deployment
