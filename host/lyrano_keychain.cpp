/*
 * Serves read, write and delete of text values on a keychain backend. A call passes three gates in
 * handle before the backend is reached: a known method, a map of arguments, and a string key that
 * validKey accepts. The backend then answers through a callback, which turns its outcome into the
 * channel's reply. Every failure, whether of arguments, backend or stored data, goes through fail
 * and looks the same to the caller.
 */
#include "lyrano_keychain.h"

#include <QStringDecoder>

bool LyranoKeychain::validKey(const QString& key) {
  // Every allowed character is ASCII, so the UTF-8 length is the length.
  if (key.isEmpty() || key.size() > maxKeyBytes) return false;
  for (const QChar c : key) {
    const char16_t u = c.unicode();
    const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' ||
                    u == '_' || u == '-';
    if (!ok) return false;
  }
  // Single dots pass the loop above, so "a.b" is valid while "a..b" is refused only here.
  return !key.contains(QLatin1String(".."));
}

std::optional<QString> LyranoKeychain::decodeValue(const QByteArray& bytes) {
  if (bytes.size() > maxValueBytes) return std::nullopt;
  // Stateless makes a sequence cut off at the end an error instead of waiting for more bytes.
  // ConvertInitialBom keeps a leading BOM as a character rather than dropping it.
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

void LyranoKeychain::fail(engine::MethodResult& result) {
  result.error(QStringLiteral("secure_storage"),
               QStringLiteral("系统钥匙串暂不可用，请确认登录钥匙串已解锁。"));
}

void LyranoKeychain::handle(host_platform::KeychainBackend& backend, const engine::MethodCall& call,
                            engine::MethodResult result) {
  using Kind = host_platform::KeychainOutcome::Kind;
  const QString& method = call.method;
  const bool read = method == QLatin1String("read");
  const bool write = method == QLatin1String("write");
  const bool remove = method == QLatin1String("delete");
  if (!read && !write && !remove) return result.notImplemented();

  // Argument failures are answered before the keychain is touched.
  if (call.arguments.typeId() != QMetaType::QVariantMap) return fail(result);
  const QVariantMap args = call.arguments.toMap();
  const QVariant keyValue = args.value(QStringLiteral("key"));
  // The type is tested first because toString would turn a number such as 12 into an acceptable
  // key.
  if (keyValue.typeId() != QMetaType::QString || !validKey(keyValue.toString())) return fail(result);
  const QString key = keyValue.toString();

  if (read) {
    // The result is captured by value, so the reply does not depend on handle still running.
    backend.read(key, [result](host_platform::KeychainOutcome out) mutable {
      // An absent key is a success with no value, which lets the caller tell it from a failure.
      if (out.kind == Kind::notFound) return result.success();
      if (out.kind != Kind::ok) return fail(result);
      const std::optional<QString> text = decodeValue(out.data);
      if (!text) return fail(result);
      result.success(*text);
    });
    return;
  }
  if (write) {
    const QVariant value = args.value(QStringLiteral("value"));
    if (value.typeId() != QMetaType::QString) return fail(result);
    const QByteArray bytes = value.toString().toUtf8();
    // The limit counts encoded bytes: at 3 bytes a character, 21,845 Chinese characters (65,535
    // bytes) fit and one more does not. It matches decodeValue, so what is written can be read
    // back.
    if (bytes.size() > maxValueBytes) return fail(result);
    backend.write(key, bytes, [result](host_platform::KeychainOutcome out) mutable {
      if (out.kind != Kind::ok) return fail(result);
      result.success();
    });
    return;
  }
  // Deleting a key that does not exist succeeds, so a repeated delete is harmless.
  backend.remove(key, [result](host_platform::KeychainOutcome out) mutable {
    if (out.kind == Kind::failed) return fail(result);
    result.success();
  });
}
