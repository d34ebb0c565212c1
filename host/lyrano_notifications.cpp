/*
 * Posts notifications for one configured account and keeps the latest click until it is collected.
 * "configure" must come first, because show and clicked drop whatever does not match the owner and
 * switch it stores. An accepted click is kept in pending, the application is brought forward and
 * "opened" is sent without data; "takeOpen" then fetches the details. The channel, the
 * notification center and this data live in one shared State, which callbacks reach only through
 * weak pointers, so late answers after destruction do no work on it.
 */
#include "lyrano_notifications.h"

#include "native_bridge.h"

namespace {

const QString noticeError = QStringLiteral("notification");
const QString noticeMessage = QStringLiteral("系统通知暂不可用，请检查权限");

// Tests the stored type because toLongLong would also convert a bool or the string "7".
bool isInteger(const QVariant& v) {
  const int type = v.typeId();
  return type == QMetaType::Int || type == QMetaType::LongLong;
}

}  // namespace

// While enabled is true, owner is at least 1: configure sets both together, and the initial state
// is no account and switched off.
struct LyranoNotifications::State {
  std::unique_ptr<engine::MethodChannel> channel;
  std::unique_ptr<host_platform::NotificationCenter> center;
  qint64 owner = 0;
  bool enabled = false;
  // The userInfo of the last accepted click; an empty map means there is none.
  QVariantMap pending;

  void handle(const engine::MethodCall& call, engine::MethodResult result, const std::weak_ptr<State>& self);
  void configure(const QVariant& arguments);
  void show(const QVariant& arguments, engine::MethodResult result, const std::weak_ptr<State>& self);
  void clicked(const QVariantMap& info);
};

void LyranoNotifications::State::handle(const engine::MethodCall& call, engine::MethodResult result,
                                        const std::weak_ptr<State>& self) {
  const QString& m = call.method;
  if (m == QLatin1String("status")) {
    center->authorised([self, result](bool granted) mutable {
      // The object may be destroyed while the center is still deciding; the call is then answered
      // without a value.
      if (self.expired()) return result.success();
      QVariantMap status;
      status.insert(QStringLiteral("supported"), true);
      status.insert(QStringLiteral("granted"), granted);
      result.success(status);
    });
  } else if (m == QLatin1String("request")) {
    center->requestAuthorisation([self, result](bool granted) mutable {
      if (self.expired()) return result.success();
      result.success(granted);
    });
  } else if (m == QLatin1String("settings")) {
    center->openSettings();
    result.success();
  } else if (m == QLatin1String("takeOpen")) {
    // Copied before clearing, so each click is delivered once and a second call gets an empty map.
    const QVariantMap taken = pending;
    pending.clear();
    result.success(taken);
  } else if (m == QLatin1String("configure")) {
    configure(call.arguments);
    result.success();
  } else if (m == QLatin1String("show")) {
    show(call.arguments, result, self);
  } else {
    result.notImplemented();
  }
}

void LyranoNotifications::State::configure(const QVariant& arguments) {
  const QVariantMap config = arguments.typeId() == QMetaType::QVariantMap ? arguments.toMap() : QVariantMap();
  const QVariant uidValue = config.value(QStringLiteral("uid"));
  const QVariant switchValue = config.value(QStringLiteral("enabled"));
  // A missing uid or one of another type becomes 0, which can never be enabled.
  const qint64 uid = isInteger(uidValue) ? uidValue.toLongLong() : 0;
  const bool on = switchValue.typeId() == QMetaType::Bool && switchValue.toBool();
  const bool effective = on && uid >= 1;
  // Repeating the current account with the switch on keeps its notifications and waiting click.
  // With owner 7, sending 7 and true changes nothing; sending 8, or 7 and false, wipes both, so
  // one account's notices do not reach the next.
  if (!(uid == owner && effective)) {
    pending.clear();
    center->removeAll();
  }
  owner = uid;
  enabled = effective;
}

void LyranoNotifications::State::show(const QVariant& arguments, engine::MethodResult result,
                                      const std::weak_ptr<State>& self) {
  // A notice that is malformed, switched off or for another account is dropped with a plain
  // success; only a post the center refuses is reported as an error.
  if (arguments.typeId() != QMetaType::QVariantMap || !enabled) return result.success();
  const QVariantMap alert = arguments.toMap();
  const QVariant uid = alert.value(QStringLiteral("uid"));
  const QVariant key = alert.value(QStringLiteral("key"));
  if (!isInteger(uid) || uid.toLongLong() != owner || key.typeId() != QMetaType::QString)
    return result.success();

  host_platform::NotificationRequest request;
  request.key = key.toString();
  const QVariant title = alert.value(QStringLiteral("title"));
  const QVariant body = alert.value(QStringLiteral("body"));
  request.title = title.typeId() == QMetaType::QString ? title.toString() : QStringLiteral("岚帆 · 新消息");
  request.body = body.typeId() == QMetaType::QString ? body.toString() : QStringLiteral("点击查看新消息");
  // Only what routing needs comes back with a click; titles and bodies stay out.
  for (const char* name : {"uid", "key", "kind", "target", "channel"}) {
    const QString k = QString::fromLatin1(name);
    if (alert.contains(k)) request.userInfo.insert(k, alert.value(k));
  }
  center->post(request, [self, result](bool accepted) mutable {
    if (self.expired() || accepted) return result.success();
    result.error(noticeError, noticeMessage);
  });
}

void LyranoNotifications::State::clicked(const QVariantMap& info) {
  const QVariant uid = info.value(QStringLiteral("uid"));
  // A notification can be clicked after the account has changed or been switched off, so the uid
  // it carries is compared again here.
  if (!enabled || !isInteger(uid) || uid.toLongLong() != owner) return;
  // Must be stored before "opened" is sent, since App responds to that by asking for it. A newer
  // click replaces one not yet taken.
  pending = info;
  center->activateApplication();
  // Fire and forget: App takes the notice with "takeOpen".
  channel->invokeMethod(QStringLiteral("opened"), QVariant());
}

LyranoNotifications::LyranoNotifications(engine::BinaryMessenger* messenger)
    : LyranoNotifications(messenger, host_platform::makeFreedesktopNotifications()) {}

LyranoNotifications::LyranoNotifications(engine::BinaryMessenger* messenger,
                                         std::unique_ptr<host_platform::NotificationCenter> center)
    : state(std::make_shared<State>()) {
  state->channel = std::make_unique<engine::MethodChannel>(channel_names::notifications, messenger);
  state->center = std::move(center);
  // State owns the center and the channel, and these hold the callbacks. A shared pointer in them
  // would form a cycle and State would never be freed.
  std::weak_ptr<State> weak = state;
  state->center->onClick = [weak](const QVariantMap& info) {
    if (auto s = weak.lock()) s->clicked(info);
  };
  state->channel->setMethodCallHandler([weak](const engine::MethodCall& call, engine::MethodResult result) {
    // The locked pointer keeps State alive for the whole call, even if the owning object is
    // destroyed during it.
    auto s = weak.lock();
    if (!s) return result.success();
    s->handle(call, std::move(result), weak);
  });
}

// Both entry points are detached while State still exists; callbacks already handed to the center
// find their weak pointer expired.
LyranoNotifications::~LyranoNotifications() {
  state->center->onClick = {};
  // Calls that still arrive find nobody to serve them: they are answered with null.
  state->channel->setMethodCallHandler(
      [](const engine::MethodCall&, engine::MethodResult result) { result.success(); });
}
