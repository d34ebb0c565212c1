#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

#include "engine/method_channel.h"
#include "platform/keychain_backend.h"

// The secure storage channel's rules over a keychain backend. Stateless; class-level only.
class LyranoKeychain {
 public:
  LyranoKeychain() = delete;

  struct Failure {
    enum class Case { keychain, arguments, data };
    Case failure;
    int status = 0;  // keychain only
  };

  static constexpr int maxKeyBytes = 120;
  static constexpr int maxValueBytes = 65536;

  // 1 to 120 bytes of [A-Za-z0-9._-], without "..".
  static bool validKey(const QString& key);
  // The stored bytes as text: at most 65,536 bytes of valid UTF-8, kept exactly (a leading BOM too).
  static std::optional<QString> decodeValue(const QByteArray& bytes);

  // The handler of "duz.harbek.lyrano/secure_storage"; the backend must outlive the channel.
  static void handle(host_platform::KeychainBackend& backend, const engine::MethodCall& call,
                     engine::MethodResult result);

  static void fail(engine::MethodResult& result);
};
