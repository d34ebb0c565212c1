#pragma once
// App's end of the engine's messenger and the host's native channels over it.
#include <QString>

#include "engine/method_channel.h"

namespace host_link {

inline constexpr const char* secureStorage = "duz.harbek.lyrano/secure_storage";
inline constexpr const char* imageClipboard = "duz.harbek.lyrano/image_clipboard";
inline constexpr const char* platform = "duz.harbek.lyrano/platform";
inline constexpr const char* notifications = "duz.harbek.lyrano/notifications";

// Set once by the entry (and by tests); channels made before are dropped. Calls still waiting on
// the messenger being replaced get their answer first (the event loop runs for at most
// settleLimitMs meanwhile).
inline constexpr int settleLimitMs = 3000;
void setMessenger(engine::BinaryMessenger* messenger);
engine::BinaryMessenger* messenger();
// The channel of that name on the current messenger, made on first use.
engine::MethodChannel& channel(const QString& name);

}  // namespace host_link
