#pragma once
// A throwaway certificate authority and a server certificate for "localhost", 127.0.0.1, ::1 and
// "media.example.com" (a public name the stream relay tests pin to loopback),
// made with openssl the first time a process asks for them and kept for the life of the process.
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

class TestCa {
 public:
  // Made once per process; a failure to make them is fatal (nothing TLS can run without them).
  static const TestCa& instance();

  QString caPemPath() const { return caPem; }
  QString serverCertPath() const { return serverPem; }
  QString serverKeyPath() const { return serverKeyPem; }
  QSslCertificate caCertificate() const { return ca; }
  QSslCertificate serverCertificate() const { return server; }
  QSslKey serverKey() const { return key; }

  // The default client configuration with the test CA added to its roots, as a client does with
  // the deployment's trusted root.
  QSslConfiguration clientConfiguration() const;
  // What a TLS fake presents: the server certificate (and the CA in its chain) and its key.
  QSslConfiguration serverConfiguration() const;

 private:
  TestCa() = default;
  QString caPem, serverPem, serverKeyPem;
  QSslCertificate ca, server;
  QSslKey key;
};
