#pragma once
// Which addresses a user-named public page may be fetched from.
#include <QHostAddress>
#include <QString>
#include <functional>

#include "base/json.h"

namespace ai {

// A public unicast address: IPv6 in 2000::/3 outside the special blocks that embed IPv4 or are
// reserved (2001::/32, 2001:db8::/32, 2002::/16); IPv4 outside the private, loopback, link-local,
// shared, benchmark, documentation, protocol-assignment, multicast and reserved blocks.
bool publicAddress(const QHostAddress& address);
// The fake range (198.18.0.0/15) that proxy tools answer DNS with.
bool proxyAddress(const QHostAddress& address);
// The checked address (without its fragment) of a public HTTPS work page, or ApiFailure 400
// "请使用公开HTTPS作品链接".
QString aiSourceUrl(const QString& text);
// Whether a DNS-over-HTTPS JSON answer confirms that `host` has only public addresses.
bool publicDnsAnswer(const QString& host, const Json& answer);

// Which resolved addresses count as public. Production always uses publicAddress; tests that
// run fakes on loopback inject a policy that also accepts 127.0.0.1.
using AddressPolicy = std::function<bool(const QHostAddress&)>;

}  // namespace ai
