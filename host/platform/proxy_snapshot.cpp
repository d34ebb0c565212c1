/*
 * Keeps the proxy settings in one process-wide value; until capture has run, both of its fields
 * are unset.
 */
#include "platform/proxy_snapshot.h"

#include <cstdlib>

namespace host_platform {
namespace {
ProxySnapshot snapshot;

std::optional<QString> variable(const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    // A variable set to an empty string counts as found, so the lowercase name is not tried.
    if (const char* value = std::getenv(name)) return QString::fromLocal8Bit(value);
  }
  return std::nullopt;
}
}  // namespace

void ProxySnapshot::capture() {
  snapshot.httpsProxy = variable("HTTPS_PROXY", "https_proxy");
  snapshot.httpProxy = variable("HTTP_PROXY", "http_proxy");
}

const ProxySnapshot& ProxySnapshot::current() { return snapshot; }

}  // namespace host_platform
