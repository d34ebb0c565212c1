/*
 * Declares the object that connects one binary messenger to the native services behind it: key
 * storage, clipboard pictures, the proxy snapshot and notifications. PlatformBackends holds unique
 * pointers and is passed by value, so a caller has to move it in and the bridge takes over what it
 * holds.
 */
#pragma once
#include <functional>
#include <memory>

#include "engine/method_channel.h"
#include "platform/clipboard_backend.h"
#include "platform/keychain_backend.h"
#include "platform/notification_center.h"
#include "platform/proxy_snapshot.h"

class LyranoNotifications;

namespace channel_names {
inline constexpr const char* secureStorage = "duz.harbek.lyrano/secure_storage";
inline constexpr const char* imageClipboard = "duz.harbek.lyrano/image_clipboard";
inline constexpr const char* platform = "duz.harbek.lyrano/platform";
inline constexpr const char* notifications = "duz.harbek.lyrano/notifications";
}  // namespace channel_names

// What the channels stand on; each empty member takes the system's own.
struct PlatformBackends {
  std::unique_ptr<host_platform::KeychainBackend> keychain;
  std::unique_ptr<host_platform::ClipboardBackend> clipboard;
  std::function<host_platform::ProxySnapshot()> proxy;
  std::unique_ptr<host_platform::NotificationCenter> notifications;
};

// Serves App's four native channels; owns them for its whole life.
class LyranoNativeBridge {
 public:
  explicit LyranoNativeBridge(engine::BinaryMessenger* messenger);
  LyranoNativeBridge(engine::BinaryMessenger* messenger, PlatformBackends backends);
  // Has to be defined where LyranoNotifications is a complete type: it is only forward-declared
  // here, and unique_ptr cannot delete an incomplete type.
  ~LyranoNativeBridge();

 private:
  std::unique_ptr<LyranoNotifications> notifications;
  std::unique_ptr<engine::MethodChannel> storage;
  std::unique_ptr<engine::MethodChannel> clipboard;
  std::unique_ptr<engine::MethodChannel> platform;
  std::unique_ptr<host_platform::KeychainBackend> keychainBackend;
  std::unique_ptr<host_platform::ClipboardBackend> clipboardBackend;
  std::function<host_platform::ProxySnapshot()> proxySnapshot;
};
