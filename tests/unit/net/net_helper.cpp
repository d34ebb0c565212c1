#include "net_helper.h"

#include "core/config/deployment.h"
#include "test_ca.h"

namespace nettest {

NetFixture::NetFixture() {
  Deployment deployment;
  deployment.siteOrigin = site.origin();
  deployment.serviceOrigin = service.origin();
  deployment.trustedCaFile = TestCa::instance().caPemPath();
  deployment::setCurrent(deployment);
}

NetFixture::~NetFixture() = default;

}  // namespace nettest
