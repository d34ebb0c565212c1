#pragma once
// The secure storage channel's "read", "write" and "delete" over a map, answered as the host's
// keychain answers them.
#include <QMap>
#include <QString>
#include <QVariantMap>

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

}  // namespace test
