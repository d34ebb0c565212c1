#pragma once
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace host_platform {

// One notification to post; `userInfo` comes back with a click on it.
struct NotificationRequest {
  QString key;  // a repeated key replaces the earlier notification
  QString title;
  QString body;  // plain text
  QVariantMap userInfo;
};

// The desktop's notification service. Completions and clicks arrive on the main thread, always
// in a later turn of the event loop than the call.
class NotificationCenter {
 public:
  virtual ~NotificationCenter() = default;
  // Whether notifications can be shown at all.
  virtual void authorised(std::function<void(bool granted)> done) = 0;
  virtual void requestAuthorisation(std::function<void(bool granted)> done) = 0;
  virtual void post(const NotificationRequest& request, std::function<void(bool accepted)> done) = 0;
  // Withdraws every notification this process has posted.
  virtual void removeAll() = 0;
  // Opens the desktop's notification settings; failures are not reported.
  virtual void openSettings() = 0;
  // Brings the application's window to the front.
  virtual void activateApplication() = 0;
  // Called with the user info of a notification the user clicked.
  std::function<void(const QVariantMap& userInfo)> onClick;
};

// org.freedesktop.Notifications on the session bus.
std::unique_ptr<NotificationCenter> makeFreedesktopNotifications();

}  // namespace host_platform
