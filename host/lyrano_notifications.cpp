#include "lyrano_notifications.h"

#include "native_bridge.h"

LyranoNotifications::LyranoNotifications(engine::BinaryMessenger* messenger)
    : channel(std::make_unique<engine::MethodChannel>(channel_names::notifications, messenger)) {
  channel->setMethodCallHandler([](const engine::MethodCall&, engine::MethodResult r) { r.notImplemented(); });
}

LyranoNotifications::~LyranoNotifications() { channel->setMethodCallHandler({}); }
