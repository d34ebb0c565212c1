/*
 * Publishes a patch as two routes on the server: a signed manifest at the track's "latest" path
 * and the library bytes at the URL the manifest names. Hash, size and signature are taken from the
 * intact library, and faults are applied around them, so a client sees a mismatch.
 */
#include "fake_patch_service.h"

#include <QCryptographicHash>

QString FakePatchService::host() const {
  return QStringLiteral("localhost:") + QString::number(server.port());
}

void FakePatchService::publish(const QString& track, int number, const QByteArray& library, Fault fault) {
  const QString file = QStringLiteral("/files/%1/%2/libApp.so").arg(track).arg(number);
  const QByteArray sha256 = QCryptographicHash::hash(library, QCryptographicHash::Sha256).toHex();
  // The signed message: domain, track, number and digest, one per line.
  const QByteArray message =
      "lyrano-patch-v1\n" + track.toUtf8() + '\n' + QByteArray::number(number) + '\n' + sha256;
  QByteArray signature = key.sign(message);
  // A signature from a throwaway key is well formed but does not verify against the service's key.
  if (fault == Fault::WrongSignature) signature = FakeKeyPair::generate().sign(message);

  nlohmann::ordered_json manifest{
      {"track", track.toStdString()},   {"number", number},
      {"sha256", sha256.toStdString()}, {"signature", signature.toBase64().toStdString()},
      {"size", library.size()},         {"url", server.url(file).toString().toStdString()}};
  server.on("GET", QStringLiteral("/patches/%1/latest").arg(track), FakeReply::json(manifest));

  QByteArray served = library;
  // Flipping bits in the last byte changes the hash but keeps the size.
  if (fault == Fault::TamperedBytes && !served.isEmpty())
    served[served.size() - 1] = char(served.back() ^ 0x55);
  // Five bytes lose two and leave three.
  if (fault == Fault::Truncated) served.chop(served.size() / 2);
  server.on("GET", file,
            fault == Fault::StalledDownload ? FakeReply::stalled()
                                            : FakeReply::text(served, 200, "application/octet-stream"));
}
