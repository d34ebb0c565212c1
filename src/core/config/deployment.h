#pragma once
// Settings of the deployment (not of the user): origins, keys and hosts. Read from the JSON file
// named by LYRANO_DEPLOYMENT, else deployment.json beside the executable, else built-in defaults.
#include <QByteArray>
#include <QMap>
#include <QString>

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
  QString trustedCaFile;             // PEM root added to every HTTP client, or empty
  QMap<QString, QString> publicWeb;  // the remaining keys: one host per public-web service

  QString siteHost() const;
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
