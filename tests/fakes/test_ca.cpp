#include "test_ca.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

namespace {

QByteArray readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) qFatal("test CA: cannot read %s", qPrintable(path));
  return file.readAll();
}

void openssl(const QString& dir, const QStringList& arguments) {
  QProcess process;
  process.setWorkingDirectory(dir);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral("openssl"), arguments);
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    qFatal("test CA: openssl %s failed: %s %s", qPrintable(arguments.join(' ')),
           qPrintable(process.errorString()), process.readAll().constData());
  }
}

// The directory lives as long as the process: the deployment file names the CA file inside it.
std::unique_ptr<QTemporaryDir> directory;

}  // namespace

const TestCa& TestCa::instance() {
  static const TestCa made = [] {
    directory = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/lyrano-ca-XXXXXX"));
    if (!directory->isValid()) qFatal("test CA: no temporary directory");
    const QString dir = directory->path();
    QFile extensions(dir + QStringLiteral("/server.ext"));
    if (!extensions.open(QIODevice::WriteOnly)) qFatal("test CA: cannot write server.ext");
    extensions.write(
        "basicConstraints = critical, CA:FALSE\n"
        "keyUsage = critical, digitalSignature, keyEncipherment\n"
        "extendedKeyUsage = serverAuth\n"
        "subjectAltName = DNS:localhost, DNS:media.example.com, IP:127.0.0.1, IP:::1\n");
    extensions.close();

    const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    openssl(dir, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                     QStringList{
                         QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                         QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("30"),
                         QStringLiteral("-subj"), QStringLiteral("/CN=Lyrano Test CA"),
                         QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                         QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    openssl(dir, QStringList{QStringLiteral("req")} + ec +
                     QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"),
                                 QStringLiteral("-out"), QStringLiteral("server.csr"),
                                 QStringLiteral("-subj"), QStringLiteral("/CN=localhost")});
    openssl(dir,
            {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
             QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
             QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-set_serial"),
             QStringLiteral("2"), QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-extfile"),
             QStringLiteral("server.ext"), QStringLiteral("-out"), QStringLiteral("server.pem")});

    TestCa ca;
    ca.caPem = dir + QStringLiteral("/ca.pem");
    ca.serverPem = dir + QStringLiteral("/server.pem");
    ca.serverKeyPem = dir + QStringLiteral("/server.key");
    ca.ca = QSslCertificate(readAll(ca.caPem), QSsl::Pem);
    ca.server = QSslCertificate(readAll(ca.serverPem), QSsl::Pem);
    ca.key = QSslKey(readAll(ca.serverKeyPem), QSsl::Ec, QSsl::Pem);
    if (ca.ca.isNull() || ca.server.isNull() || ca.key.isNull()) qFatal("test CA: unreadable output");
    return ca;
  }();
  return made;
}

QSslConfiguration TestCa::clientConfiguration() const {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.addCaCertificate(ca);
  return configuration;
}

QSslConfiguration TestCa::serverConfiguration() const {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setLocalCertificateChain({server, ca});
  configuration.setPrivateKey(key);
  configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
  return configuration;
}
