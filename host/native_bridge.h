#pragma once
#include <memory>

#include "engine/method_channel.h"

class LyranoNotifications;

namespace channel_names {
inline constexpr const char* secureStorage = "duz.harbek.lyrano/secure_storage";
inline constexpr const char* imageClipboard = "duz.harbek.lyrano/image_clipboard";
inline constexpr const char* platform = "duz.harbek.lyrano/platform";
inline constexpr const char* notifications = "duz.harbek.lyrano/notifications";
}  // namespace channel_names

// Serves App's four native channels; owns them for its whole life.
class LyranoNativeBridge {
 public:
  explicit LyranoNativeBridge(engine::BinaryMessenger* messenger);
  ~LyranoNativeBridge();

 private:
  std::unique_ptr<engine::MethodChannel> storage;
  std::unique_ptr<engine::MethodChannel> clipboard;
  std::unique_ptr<engine::MethodChannel> platform;
  std::unique_ptr<LyranoNotifications> notifications;
};
