#pragma once
#include <memory>

#include "engine/method_channel.h"

// Owns the notification channel and serves it.
class LyranoNotifications {
 public:
  explicit LyranoNotifications(engine::BinaryMessenger* messenger);
  ~LyranoNotifications();

 private:
  std::unique_ptr<engine::MethodChannel> channel;
};
