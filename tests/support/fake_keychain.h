#pragma once
// The secure storage channel's "read", "write" and "delete" over a map, answered as the host's
// keychain answers them.
#include <QMap>
#include <QString>
#include <QVariantMap>

#include "core/net/host_link.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"

namespace test {

inline void answerFromMap(QMap<QString, QString>& vault, const engine::MethodCall& call,
                          engine::MethodResult result) {
  const QVariantMap args = call.arguments.toMap();
  const QString key = args.value("key").toString();
  if (call.method == "read") {
    result.success(vault.contains(key) ? QVariant(vault.value(key)) : QVariant());
  } else if (call.method == "write") {
    vault.insert(key, args.value("value").toString());
    result.success();
  } else if (call.method == "delete") {
    vault.remove(key);
    result.success();
  } else {
    result.notImplemented();
  }
}

// The host's keychain channel over such a map, installed as the application's messenger for its
// lifetime, with switches for a keychain that refuses reads or writes.
struct FakeKeychain {
  engine::MessageBus bus;
  engine::MethodChannel channel{QString::fromLatin1(host_link::secureStorage), bus.hostSide()};
  QMap<QString, QString> items;
  QStringList calls;  // the methods asked, in order
  bool failReads = false;
  bool failWrites = false;

  FakeKeychain() {
    channel.setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
      calls << call.method;
      if (call.method == QLatin1String("read") ? failReads : failWrites)
        return result.error("secure_storage", QStringLiteral("系统钥匙串暂不可用，请确认登录钥匙串已解锁。"));
      answerFromMap(items, call, std::move(result));
    });
    host_link::setMessenger(bus.appSide());
  }
  ~FakeKeychain() { host_link::setMessenger(nullptr); }
};

}  // namespace test
