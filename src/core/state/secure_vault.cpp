#include "core/state/secure_vault.h"

#include "core/net/api.h"
#include "core/net/host_link.h"

QString SecureVaultKeys::selfCheckProbe() { return QStringLiteral("lyrano.selfcheck.") + api::nonce(); }

namespace {
engine::MethodChannel& storage() { return host_link::channel(host_link::secureStorage); }
}  // namespace

QCoro::Task<std::optional<QString>> SecureVault::read(QString key) const {
  const QVariant value = co_await storage().invoke(QStringLiteral("read"), QVariantMap{{"key", key}});
  if (!value.isValid() || value.isNull()) co_return std::nullopt;
  co_return value.toString();
}

QCoro::Task<> SecureVault::write(QString key, QString value) const {
  co_await storage().invoke(QStringLiteral("write"), QVariantMap{{"key", key}, {"value", value}});
}

QCoro::Task<> SecureVault::remove(QString key) const {
  co_await storage().invoke(QStringLiteral("delete"), QVariantMap{{"key", key}});
}
