#pragma once
#include <QString>
#include <optional>

namespace host_platform {

// The proxy variables of the environment as they were when the host started.
struct ProxySnapshot {
  std::optional<QString> httpsProxy;  // HTTPS_PROXY, else https_proxy
  std::optional<QString> httpProxy;   // HTTP_PROXY, else http_proxy

  // Takes the snapshot; call once, first thing in main.
  static void capture();
  static const ProxySnapshot& current();
};

}  // namespace host_platform
