#pragma once
// Public-web fakes for the AI transport tests. The transport only contacts dotted public names on
// port 443, so a TLS front listens on a loopback address of its own on port 443 with a certificate
// for *.example.com (signed by the test CA) and passes every connection on to a plain FakeServer.
// Names resolve through an injected lookup; the transport's address policy accepts loopback on top
// of the public ranges.
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QTcpServer>
#include <memory>

#include "base/failure.h"
#include "core/ai/ai_transport.h"
#include "fake_server.h"
#include "test_await.h"

namespace aitest {

// A fresh loopback address (127.x.y.z) for this process, so several test programs can hold 443.
QHostAddress freshLoopback();

class TlsFront : public QTcpServer {
 public:
  explicit TlsFront(quint16 backendPort);
  // On a given address (for IPv6 loopback); listening() tells whether the port was free.
  TlsFront(quint16 backendPort, const QHostAddress& on);
  QHostAddress address() const { return bound; }

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  quint16 backend;
  QHostAddress bound;
};

// Reads one TLS ClientHello and records the server name it asks for, then hangs up.
class HelloSniffer : public QTcpServer {
 public:
  HelloSniffer();
  QHostAddress address() const { return bound; }
  QStringList names;

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  QHostAddress bound;
};

// Host name → successive answers (the last one repeats); every call is counted.
struct FakeResolver {
  QMap<QString, QList<QList<QHostAddress>>> answers;
  QMap<QString, int> calls;
  AiTransport::Lookup lookup();
};

// The web behind the front, the JSON services on TLS fakes, the resolver and the deployment.
struct PublicWeb {
  PublicWeb();
  FakeServer web{FakeServer::Mode::Plain};  // reached through the front as https://<name>.example.com
  FakeServer doh1;
  FakeServer doh2;
  FakeServer steam;
  FakeServer service;
  TlsFront front{web.port()};
  std::shared_ptr<FakeResolver> resolver = std::make_shared<FakeResolver>();

  // Makes `host` resolve to the front (plus `extra` addresses, after it).
  void serve(const QString& host, const QList<QHostAddress>& extra = {});
  // A transport wired to the resolver and a policy that also accepts loopback.
  std::unique_ptr<AiTransport> transport() const;
};

template <typename T>
ApiFailure apiFailure(QCoro::Task<T> task) {
  try {
    test::await(std::move(task));
  } catch (const ApiFailure& failure) {
    return failure;
  }
  throw std::runtime_error("the task did not fail with ApiFailure");
}

}  // namespace aitest

namespace aitest {
// Stand-ins for the workbench's page parser and the translation plan (see ai_services.h): a page
// becomes {"url", "title": "page", "text"}; every text block is one piece, two pieces a batch.
void installServiceDoubles();
}  // namespace aitest
