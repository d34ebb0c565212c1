/*
 * Points the process-wide deployment at the fixture's fakes and supplies a root certificate that
 * did not issue theirs.
 */
#include "net_helper.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <memory>

#include "core/config/deployment.h"
#include "test_ca.h"

namespace nettest {

// The fakes are members, so they already have their origins when this body reads them.
NetFixture::NetFixture() {
  Deployment deployment;
  deployment.siteOrigin = site.origin();
  deployment.serviceOrigin = service.origin();
  deployment.trustedCaFile = TestCa::instance().caPemPath();
  deployment::setCurrent(deployment);
}

NetFixture::~NetFixture() = default;

QString strangerRootFile() {
  // Made once and kept until the program ends, because QTemporaryFile deletes its file when
  // destroyed; flushed, since readers open it by name.
  static const std::unique_ptr<QTemporaryFile> made = [] {
    auto file = std::make_unique<QTemporaryFile>();
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    if (system.isEmpty() || !file->open()) return std::unique_ptr<QTemporaryFile>();
    file->write(system.first().toPem());
    file->flush();
    return file;
  }();
  return made ? made->fileName() : QString();
}

}  // namespace nettest
