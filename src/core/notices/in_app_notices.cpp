#include "core/notices/in_app_notices.h"

#include <QVariantMap>

#include "core/net/host_link.h"
#include "core/net/service_api.h"
#include "core/state/app_state.h"

InAppNotices::InAppNotices(AppState& owner, QObject* parent) : QObject(parent), state(owner) {
  // A clicked system notification makes the host call "opened"; the engine answers at once and
  // re-synchronises when its sources are built in.
  if (!host_link::messenger()) return;
  host_link::channel(host_link::notifications)
      .setMethodCallHandler([](const engine::MethodCall& call, engine::MethodResult result) {
        if (call.method == QLatin1String("opened")) {
          result.success();
        } else {
          result.notImplemented();
        }
      });
}

InAppNotices::~InAppNotices() = default;

void InAppNotices::start() { inForeground = true; }

void InAppNotices::pause(bool notify) {
  inForeground = false;
  ++noticeGeneration;
  if (notify) Q_EMIT changed();
}

void InAppNotices::clear() {
  ++noticeGeneration;
  Q_EMIT changed();
}

QCoro::Task<> InAppNotices::stopSystem() {
  const QVariantMap arguments{{QStringLiteral("uid"), 0},
                              {QStringLiteral("enabled"), false},
                              {QStringLiteral("origin"), state.service().origin()},
                              {QStringLiteral("preferences"), QVariantMap()},
                              {QStringLiteral("cursors"), QVariantMap()}};
  try {
    co_await host_link::channel(host_link::notifications).invoke(QStringLiteral("configure"), arguments);
  } catch (const engine::MissingHandler&) {
    // A host without system notifications has nothing to stop.
  }
}

void InAppNotices::confirmSiteRead(const QString&, bool, const QStringList&) {}
