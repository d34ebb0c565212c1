#pragma once
// Sessions and other secrets, kept by the host in the system keychain. Every call is one round trip
// over the host's secure-storage channel; failures reach the caller unchanged
// (engine::ChannelError, engine::MissingHandler).
#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

namespace SecureVaultKeys {
inline const QString websiteCookies = QStringLiteral("website.cookies");
inline const QString diagnostics = QStringLiteral("lyrano.diagnostics.v1");
inline QString chat(qint64 uid) { return QStringLiteral("chat.") + QString::number(uid); }
inline QString cloudCheckin(qint64 uid) { return QStringLiteral("checkin.cloud.") + QString::number(uid); }
inline QString ai(qint64 uid) { return QStringLiteral("ai.") + QString::number(uid); }
QString selfCheckProbe();  // "lyrano.selfcheck." + a fresh nonce
}  // namespace SecureVaultKeys

class SecureVault {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) const;
  QCoro::Task<> write(QString key, QString value) const;
  QCoro::Task<> remove(QString key) const;  // "delete" on the channel
};
