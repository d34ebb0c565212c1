#pragma once
// The signed client configuration: an Ed25519-signed payload from the service that tunes a few
// things of the interface. Only what the deployment's key signed, fresh and well formed, counts.
#include <QByteArray>
#include <QDateTime>
#include <optional>

#include "base/json.h"

namespace client_config {

inline constexpr qsizetype maxPayloadText = 48000;   // characters of base64
inline constexpr qsizetype maxPayloadBytes = 32000;  // decoded
inline constexpr qint64 maxFutureIssueSeconds = 300;
inline constexpr qint64 maxLifetimeSeconds = 2678400;  // 31 days

// The payload object of a valid envelope {"payload", "signature"}, or none. Never throws.
// `now` and `publicKey` (raw 32 bytes) default to the clock and the deployment's key.
std::optional<Json> verifyClientConfig(const Json& envelope);
std::optional<Json> verifyClientConfig(const Json& envelope, const QDateTime& now,
                                       const QByteArray& publicKey);
// Whether "config" has exactly the expected members with allowed values.
bool validClientUi(const Json& config);
// Ed25519 over `message`; false for keys or signatures of the wrong size.
bool verifySignature(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey);
// The configuration in force before the service sends one.
Json defaultConfig();

}  // namespace client_config
