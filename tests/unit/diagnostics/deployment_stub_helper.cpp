// Temporary: the deployment's definitions until they land on main.
#include "core/config/deployment.h"

namespace deployment {
namespace {
Deployment& slot() {
  static Deployment d;
  return d;
}
}  // namespace
const Deployment& current() { return slot(); }
void setCurrent(const Deployment& deployment) { slot() = deployment; }
}  // namespace deployment
