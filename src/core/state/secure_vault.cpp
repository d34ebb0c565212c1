/*
 * Turns each keychain operation into one method call with named arguments on the host's
 * secure-storage channel and awaits the reply. Nothing is cached here, so a read after a write
 * asks the host again.
 */
#include "core/state/secure_vault.h"

#include "core/net/api.h"
#include "core/net/host_link.h"

QString SecureVaultKeys::selfCheckProbe() { return QStringLiteral("lyrano.selfcheck.") + api::nonce(); }

namespace {
engine::MethodChannel& storage() { return host_link::channel(host_link::secureStorage); }
}  // namespace

QCoro::Task<std::optional<QString>> SecureVault::read(QString key) const {
  // Arguments are built before co_await: GCC 12 miscompiles braced lists inside it.
  const QVariantMap arguments{{QStringLiteral("key"), key}};
  const QVariant value = co_await storage().invoke(QStringLiteral("read"), arguments);
  // No value in the reply becomes nullopt, while an empty text is still returned as a value, so
  // callers can tell them apart.
  if (!value.isValid() || value.isNull()) co_return std::nullopt;
  co_return value.toString();
}

QCoro::Task<> SecureVault::write(QString key, QString value) const {
  const QVariantMap arguments{{QStringLiteral("key"), key}, {QStringLiteral("value"), value}};
  co_await storage().invoke(QStringLiteral("write"), arguments);
}

QCoro::Task<> SecureVault::remove(QString key) const {
  const QVariantMap arguments{{QStringLiteral("key"), key}};
  co_await storage().invoke(QStringLiteral("delete"), arguments);
}
