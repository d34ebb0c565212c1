/*
 * Connects the host's channels to the platform services behind them. The constructor takes each
 * backend from PlatformBackends or makes the system one where none is given, then installs
 * handlers that forward calls to the keychain and clipboard rules or answer the proxy query;
 * notifications run their own channel. The messenger must outlive this object, because the
 * destructor still uses the channels to remove their handlers.
 */
#include "native_bridge.h"

#include "clipboard_image.h"
#include "lyrano_keychain.h"
#include "lyrano_notifications.h"
#include "platform/system_proxy.h"

LyranoNativeBridge::LyranoNativeBridge(engine::BinaryMessenger* messenger)
    : LyranoNativeBridge(messenger, PlatformBackends{}) {}

LyranoNativeBridge::LyranoNativeBridge(engine::BinaryMessenger* messenger, PlatformBackends backends)
    : keychainBackend(backends.keychain ? std::move(backends.keychain)
                                        : host_platform::makeSecretServiceKeychain()),
      clipboardBackend(backends.clipboard ? std::move(backends.clipboard)
                                          : host_platform::makeSystemClipboard()),
      proxySnapshot(backends.proxy ? std::move(backends.proxy)
                                   : [] { return host_platform::ProxySnapshot::current(); }) {
  // The one-argument form makes its own system notification center, so the fallback is chosen
  // there and not here.
  notifications = backends.notifications
                      ? std::make_unique<LyranoNotifications>(messenger, std::move(backends.notifications))
                      : std::make_unique<LyranoNotifications>(messenger);
  storage = std::make_unique<engine::MethodChannel>(channel_names::secureStorage, messenger);
  clipboard = std::make_unique<engine::MethodChannel>(channel_names::imageClipboard, messenger);
  platform = std::make_unique<engine::MethodChannel>(channel_names::platform, messenger);

  // The handlers hold bare pointers to backends owned by this object, so they must not be called
  // once it is gone.
  host_platform::KeychainBackend* keychain = keychainBackend.get();
  storage->setMethodCallHandler([keychain](const engine::MethodCall& call, engine::MethodResult result) {
    LyranoKeychain::handle(*keychain, call, std::move(result));
  });
  host_platform::ClipboardBackend* pasteboard = clipboardBackend.get();
  clipboard->setMethodCallHandler([pasteboard](const engine::MethodCall& call, engine::MethodResult result) {
    clipboard_image::handle(*pasteboard, call, std::move(result));
  });
  // A copy, so the handler does not depend on this object. The function is called for each
  // request, not once here.
  auto snapshot = proxySnapshot;
  platform->setMethodCallHandler([snapshot](const engine::MethodCall& call, engine::MethodResult result) {
    // Arguments are ignored; the answer comes from the environment as it was at start.
    if (call.method != QLatin1String("proxy")) return result.notImplemented();
    result.success(host_platform::systemProxy(snapshot()));
  });
}

// Handlers are removed before any member is destroyed, so no call can reach a backend that is
// already freed.
LyranoNativeBridge::~LyranoNativeBridge() {
  storage->setMethodCallHandler({});
  clipboard->setMethodCallHandler({});
  platform->setMethodCallHandler({});
}
