#pragma once
#include <QVariantMap>
#include <memory>

#include "engine/method_channel.h"
#include "platform/notification_center.h"

// Serves the notification channel: shows notifications for the signed-in account and turns a
// click on one into a pending opened notice that App takes once.
class LyranoNotifications {
 public:
  explicit LyranoNotifications(engine::BinaryMessenger* messenger);
  LyranoNotifications(engine::BinaryMessenger* messenger,
                      std::unique_ptr<host_platform::NotificationCenter> center);
  ~LyranoNotifications();

  struct State;

 private:
  std::shared_ptr<State> state;
};
