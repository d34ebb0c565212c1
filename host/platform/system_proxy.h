#pragma once
#include <QVariantMap>

#include "platform/proxy_snapshot.h"

namespace host_platform {

// {"host", "port"} of the first usable group of the snapshot, HTTPS before HTTP: an http:// or
// https:// address with a host; credentials and paths are dropped. {"host": "", "port": 0} when
// neither group qualifies.
QVariantMap systemProxy(const ProxySnapshot& snapshot);

}  // namespace host_platform
