#pragma once
// The patch service of a deployment, on a FakeServer: publishes patches per track, signed with a
// key pair of the test, and can serve them tampered, truncated, mis-signed or not at all.
#include <QByteArray>
#include <QString>

#include "fake_deployment.h"
#include "fake_server.h"

class FakePatchService {
 public:
  enum class Fault { None, TamperedBytes, Truncated, WrongSignature, StalledDownload };
  FakePatchService(FakeServer& server, FakeKeyPair key) : server(server), key(std::move(key)) {}

  // "host:port" of the server, for the deployment's patch hosts.
  QString host() const;
  // From now on the track's newest patch is `number` with these library bytes.
  void publish(const QString& track, int number, const QByteArray& library, Fault fault = Fault::None);

 private:
  FakeServer& server;
  FakeKeyPair key;
};
