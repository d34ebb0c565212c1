#include "state_helper.h"
#include "no_patch_engine.h"

#include "core/net/host_link.h"
#include "fake_keychain.h"

namespace {
const QString keychainDown = QStringLiteral("系统钥匙串暂不可用，请确认登录钥匙串已解锁。");
}

FakeHost::FakeHost()
    : storage(host_link::secureStorage, bus.hostSide()),
      notifications(host_link::notifications, bus.hostSide()) {
  host_link::setMessenger(bus.appSide());
  storage.setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
    const QVariantMap args = call.arguments.toMap();
    const QString key = args.value("key").toString();
    if (!key.startsWith(QLatin1String("lyrano.diagnostics"))) vaultCalls << call.method + " " + key;
    if (heldKeys.contains(key)) {
      heldKeys.remove(key);
      held.append([this, call, result] { answerStorage(call, result); });
      return;
    }
    answerStorage(call, result);
  });
  notifications.setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
    if (notificationsMissing) return result.notImplemented();
    if (call.method == "configure") {
      configures << call.arguments.toMap();
      if (notificationsFail) return result.error("notifications", "通知暂不可用");
      return result.success();
    }
    result.notImplemented();
  });
}

void FakeHost::release() {
  const auto answers = std::exchange(held, {});
  for (const auto& answer : answers) answer();
}

void FakeHost::answerStorage(const engine::MethodCall& call, engine::MethodResult result) {
  const QVariantMap args = call.arguments.toMap();
  const QString key = args.value("key").toString();
  if (vaultFails || (call.method == "delete" && failingDeletes.contains(key))) {
    result.error("secure_storage", keychainDown);
    return;
  }
  test::answerFromMap(vault, call, std::move(result));
}

FakeHost::~FakeHost() {
  // Held answers go out first, so nothing is left waiting on the keychain when the bus goes.
  release();
  host_link::setMessenger(nullptr);
}

#include "core/updates/patch_updates.h"

AppState::Options stateOptions(const QString& directory, BrowseCache* cache,
                               std::function<QDateTime()> clock) {
  AppState::Options options;
  options.supportDirectory = directory;
  options.cache = cache;
  options.clock = std::move(clock);
  options.patchEngine = [] { return std::make_unique<NoPatchEngine>(); };
  return options;
}
