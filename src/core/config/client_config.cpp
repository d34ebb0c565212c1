/*
 * Turns a signed envelope into a payload object, or into nothing as soon as one check fails.
 * verifyClientConfig bounds the text, decodes the base64 and checks the signature before any JSON
 * is parsed; then come times, member names and values, with validClientUi judging the "config"
 * part. No state is kept here: the one-argument form supplies the clock and the deployment's key,
 * the other takes both from the caller.
 */
#include "core/config/client_config.h"

#include <sodium.h>

#include <QStringDecoder>
#include <initializer_list>

#include "base/code_points.h"
#include "base/iso_time.h"
#include "base/outside_json.h"
#include "core/config/deployment.h"

namespace client_config {
namespace {

// An object holding exactly these members, no more.
bool exactly(const Json& object, std::initializer_list<const char*> names) {
  // Equal size plus every name present leaves no room for extras, provided the names are distinct:
  // three members against two names fail here.
  if (!object.is_object() || object.size() != names.size()) return false;
  for (const char* name : names) {
    if (!object.contains(name)) return false;
  }
  return true;
}

bool integerIn(const Json& value, qint64 low, qint64 high) {
  // Unsigned values are compared as such, so a number above the qint64 range cannot wrap to a
  // negative one. The casts need `low` and `high` to be non-negative. A float such as 124.0 is
  // refused.
  if (value.is_number_unsigned())
    return value.get<quint64>() >= quint64(low) && value.get<quint64>() <= quint64(high);
  return value.is_number_integer() && value.get<qint64>() >= low && value.get<qint64>() <= high;
}

bool label(const Json& value) {
  if (!value.is_string()) return false;
  const QString text = QString::fromStdString(value.get<std::string>());
  // Trimming only serves the blank test; the text itself stays untrimmed, so a leading newline is
  // still caught by the loop below.
  if (text.trimmed().isEmpty() || code_points::count(text) > 16) return false;
  for (QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
  }
  return true;
}

std::optional<QDateTime> time(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return iso_time::parse(QString::fromStdString(value.get<std::string>()));
}

std::optional<QByteArray> base64(const Json& value) {
  // The value must already be known to be a string, since get_ref throws on any other type.
  const std::string& text = value.get_ref<const std::string&>();
  auto decoded = QByteArray::fromBase64Encoding(
      QByteArray::fromStdString(text), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return *decoded;
}

}  // namespace

bool verifySignature(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey) {
  // libsodium reads fixed lengths from these two pointers, so a shorter array would be read past
  // its end.
  if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES) return false;
  // A repeated sodium_init returns 1, so only a negative result is a failure.
  if (sodium_init() < 0) return false;
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                     reinterpret_cast<const unsigned char*>(message.constData()),
                                     static_cast<unsigned long long>(message.size()),
                                     reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

bool validClientUi(const Json& config) {
  if (!exactly(config, {"home", "labels", "features"})) return false;
  // Each operator[] on a const object needs an existing key, which is why exactly() runs before
  // the members are read.
  const Json& home = config["home"];
  if (!exactly(home, {"mobile_height", "desktop_height", "banner_order", "card_density"})) return false;
  if (!integerIn(home["mobile_height"], 100, 180) || !integerIn(home["desktop_height"], 100, 200))
    return false;
  const Json& order = home["banner_order"];
  if (!order.is_array() || order.size() != 2) return false;
  const Json announcement = "announcement";
  const Json discovery = "discovery";
  // Both names must appear once, in either order; a list naming one of them twice is refused.
  if (!((order[0] == announcement && order[1] == discovery) ||
        (order[0] == discovery && order[1] == announcement)))
    return false;
  const Json& density = home["card_density"];
  if (density != Json("normal") && density != Json("compact")) return false;

  const Json& labels = config["labels"];
  if (!exactly(labels, {"announcement", "discovery", "checkin"})) return false;
  for (const char* name : {"announcement", "discovery", "checkin"}) {
    if (!label(labels[name])) return false;
  }
  const Json& features = config["features"];
  if (!exactly(features, {"checkin", "cloud_checkin", "pinned"})) return false;
  for (const char* name : {"checkin", "cloud_checkin", "pinned"}) {
    if (!features[name].is_boolean()) return false;
  }
  return true;
}

std::optional<Json> verifyClientConfig(const Json& envelope) {
  return verifyClientConfig(envelope, QDateTime::currentDateTimeUtc(),
                            deployment::current().clientConfigPublicKey);
}

std::optional<Json> verifyClientConfig(const Json& envelope, const QDateTime& now,
                                       const QByteArray& publicKey) {
  try {
    if (!exactly(envelope, {"payload", "signature"})) return std::nullopt;
    const Json& payloadText = envelope["payload"];
    const Json& signatureText = envelope["signature"];
    if (!payloadText.is_string() || !signatureText.is_string()) return std::nullopt;
    // Bounded before anything is decoded or verified.
    if (QString::fromStdString(payloadText.get<std::string>()).size() > maxPayloadText) return std::nullopt;
    const auto payload = base64(payloadText);
    const auto signature = base64(signatureText);
    // The text limit alone is not enough: 48000 base64 characters can decode to 36000 bytes, above
    // the 32000 allowed.
    if (!payload || !signature || payload->size() > maxPayloadBytes || signature->size() != crypto_sign_BYTES)
      return std::nullopt;
    // The signature covers the decoded bytes, not their base64 text.
    if (!verifySignature(*payload, *signature, publicKey)) return std::nullopt;

    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Building the QString is what runs the decoder, so hasError() is meaningful only after this
    // line. The text itself is not needed.
    const QString decoded = strict.decode(*payload);
    Q_UNUSED(decoded);
    if (strict.hasError()) return std::nullopt;
    Json parsed = api::decode(*payload);
    // An empty object stands in for anything else, so value() below cannot throw and the missing
    // times lead to a refusal.
    if (parsed.is_discarded() || !parsed.is_object()) parsed = Json::object();

    const auto issued = time(parsed.value("issued_at", Json()));
    const auto expires = time(parsed.value("expires_at", Json()));
    if (!issued || !expires) return std::nullopt;
    if (!exactly(parsed, {"schema", "product", "revision", "issued_at", "expires_at", "config"}))
      return std::nullopt;
    const Json& schema = parsed["schema"];
    // Json compares numbers by value, so 1.0 passes as 1 here, while the revision below must be a
    // true integer.
    if (!schema.is_number() || schema != Json(1)) return std::nullopt;
    if (parsed["product"] != Json("duz.harbek.lyrano")) return std::nullopt;
    const Json& revision = parsed["revision"];
    if (!revision.is_number_integer() || !(revision > Json(0))) return std::nullopt;

    if (*issued > now.addSecs(maxFutureIssueSeconds)) return std::nullopt;
    // Expiry is strict: a payload expiring exactly at `now` is refused. A lifetime of exactly 31
    // days passes, and one millisecond more does not.
    if (!(*expires > now) || !(*expires > *issued) || issued->msecsTo(*expires) > maxLifetimeSeconds * 1000)
      return std::nullopt;
    if (!validClientUi(parsed["config"].is_object() ? parsed["config"] : Json::object())) return std::nullopt;
    return parsed;
  } catch (...) {
    return std::nullopt;  // the rules above refuse everything; this only keeps "never throws" true
  }
}

// Has the same shape that validClientUi demands, with heights inside its ranges, so readers find
// the same members before and after a signed configuration arrives.
Json defaultConfig() {
  return Json::parse(R"({
    "home": {"mobile_height": 124, "desktop_height": 140, "banner_order": ["announcement", "discovery"],
             "card_density": "normal"},
    "labels": {"announcement": "公告", "discovery": "发现", "checkin": "签到"},
    "features": {"checkin": true, "cloud_checkin": true, "pinned": true}
  })");
}

}  // namespace client_config
