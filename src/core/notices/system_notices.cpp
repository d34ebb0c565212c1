/*
 * Turns each operation into one call on the host's notification channel and reads the answer
 * strictly: a reply of an unexpected type counts as an empty map or as false. configure, status
 * and takeOpen absorb a missing handler, while show, request and settings let that exception reach
 * whoever awaits them. In the other direction the channel's handler is shared by all bridges, so
 * `handlerOwner` records which one installed it last, and a bridge being destroyed replaces only
 * its own.
 */
#include "core/notices/system_notices.h"

#include "core/net/host_link.h"
#include "core/state/app_state_values.h"
#include "engine/method_channel.h"

namespace {

engine::MethodChannel& channel() { return host_link::channel(host_link::notifications); }

QVariantMap asMap(const QVariant& value) {
  return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QVariantMap objectMap(const Json& value) { return asMap(state_values::toVariant(api::object(value))); }

// The bridge whose handler the channel holds: the one whose onOpen was set last.
const SystemNotices* handlerOwner = nullptr;

}  // namespace

SystemNotices::~SystemNotices() {
  // Calls that come later find nobody to run; they are still answered.
  if (handlerOwner != this) return;
  // The installed handler captures `this`, so it has to be replaced before the object is gone. A
  // bridge that no longer owns the handler returned above and leaves its successor's in place.
  handlerOwner = nullptr;
  if (host_link::messenger())
    channel().setMethodCallHandler(
        [](const engine::MethodCall&, engine::MethodResult result) { result.success(); });
}

QCoro::Task<> SystemNotices::configure(qint64 uid, bool enabled, Json preferences, Json cursors) {
  const QVariantMap arguments{{QStringLiteral("uid"), uid},
                              {QStringLiteral("enabled"), enabled},
                              {QStringLiteral("origin"), serviceOrigin},
                              {QStringLiteral("preferences"), objectMap(preferences)},
                              {QStringLiteral("cursors"), objectMap(cursors)}};
  try {
    // Only the missing handler is absorbed here; any other failure of the call still reaches the
    // caller.
    co_await channel().invoke(QStringLiteral("configure"), arguments);
  } catch (const engine::MissingHandler&) {
    // A host without system notifications has nothing to configure.
  }
}

QCoro::Task<QVariantMap> SystemNotices::status() {
  try {
    const QVariant answer = co_await channel().invoke(QStringLiteral("status"));
    co_return asMap(answer);
  } catch (const engine::MissingHandler&) {
  }
  // Reached only when the host has no handler; an answer, even an empty one, was returned above.
  co_return QVariantMap{{QStringLiteral("supported"), false}, {QStringLiteral("granted"), false}};
}

QCoro::Task<QVariantMap> SystemNotices::takeOpen() {
  try {
    const QVariant answer = co_await channel().invoke(QStringLiteral("takeOpen"));
    co_return asMap(answer);
  } catch (const engine::MissingHandler&) {
  }
  co_return QVariantMap();
}

QCoro::Task<> SystemNotices::show(QVariantMap alert) {
  co_await channel().invoke(QStringLiteral("show"), alert);
}

QCoro::Task<bool> SystemNotices::request() {
  const QVariant answer = co_await channel().invoke(QStringLiteral("request"));
  co_return answer.typeId() == QMetaType::Bool&& answer.toBool();
}

QCoro::Task<> SystemNotices::settings() { co_await channel().invoke(QStringLiteral("settings")); }

void SystemNotices::setOnOpen(std::function<void()> callback) {
  onOpen = std::move(callback);
  // Without a messenger the callback is stored but no handler is installed, and it takes another
  // call of this function once there is one.
  if (!host_link::messenger()) return;
  handlerOwner = this;
  channel().setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
    // Answered before the callback runs, so the host's reply does not wait for it. `onOpen` is
    // read at the time of the call, so a callback set later takes effect and an empty one is
    // skipped.
    result.success();
    if (call.method == QLatin1String("opened") && onOpen) onOpen();
  });
}
