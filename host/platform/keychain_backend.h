#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace host_platform {

// The outcome of one keychain operation. `status` is 0 on success; `notFound` tells a missing
// item apart from every other failure.
struct KeychainOutcome {
  enum class Kind { ok, notFound, failed };
  Kind kind = Kind::failed;
  QByteArray data;  // read only
  int status = 0;   // the store's own error code when failed
};

// Generic password items of one service, keyed by account. Answers arrive on the main thread,
// one per call, in the order of the calls.
class KeychainBackend {
 public:
  using Done = std::function<void(KeychainOutcome)>;
  virtual ~KeychainBackend() = default;
  virtual void read(const QString& account, Done done) = 0;
  // Replaces the item's data, or adds the item.
  virtual void write(const QString& account, const QByteArray& data, Done done) = 0;
  // A missing item is notFound.
  virtual void remove(const QString& account, Done done) = 0;
};

inline constexpr const char* keychainService = "duz.harbek.lyrano.macos.secure.v1";
inline constexpr int keychainTimeoutMs = 20000;

// The Secret Service through QtKeychain, plain-text fallback off.
std::unique_ptr<KeychainBackend> makeSecretServiceKeychain(int timeoutMs = keychainTimeoutMs);

}  // namespace host_platform
