#pragma once
// A TLS site on loopback that the deployment names as the site, trusted by every client of the
// process (the browse cache's image client takes the default TLS settings, not the deployment's
// root), and the pictures it hands out.
#include <QSslConfiguration>
#include <memory>

#include "core/config/deployment.h"
#include "fake_server.h"
#include "test_ca.h"

namespace test {

inline std::unique_ptr<FakeServer> startPictureSite() {
  auto site = std::make_unique<FakeServer>();
  Deployment deployment;
  deployment.siteOrigin = site->origin();
  deployment.trustedCaFile = TestCa::instance().caPemPath();
  deployment::setCurrent(deployment);
  QSslConfiguration::setDefaultConfiguration(TestCa::instance().clientConfiguration());
  return site;
}

inline void servePng(FakeServer& site, const QString& path, QByteArray png) {
  FakeReply reply;
  reply.body = std::move(png);
  reply.header("Content-Type", "image/png");
  site.on("GET", path, reply);
}

}  // namespace test
