#include "native_bridge.h"

#include "lyrano_notifications.h"

LyranoNativeBridge::LyranoNativeBridge(engine::BinaryMessenger* messenger) {
  notifications = std::make_unique<LyranoNotifications>(messenger);
  storage = std::make_unique<engine::MethodChannel>(channel_names::secureStorage, messenger);
  clipboard = std::make_unique<engine::MethodChannel>(channel_names::imageClipboard, messenger);
  platform = std::make_unique<engine::MethodChannel>(channel_names::platform, messenger);
  // Handlers are installed by the channel issue; until then every method is not implemented.
  storage->setMethodCallHandler([](const engine::MethodCall&, engine::MethodResult r) { r.notImplemented(); });
  clipboard->setMethodCallHandler([](const engine::MethodCall&, engine::MethodResult r) { r.notImplemented(); });
  platform->setMethodCallHandler([](const engine::MethodCall&, engine::MethodResult r) { r.notImplemented(); });
}

LyranoNativeBridge::~LyranoNativeBridge() {
  storage->setMethodCallHandler({});
  clipboard->setMethodCallHandler({});
  platform->setMethodCallHandler({});
}
