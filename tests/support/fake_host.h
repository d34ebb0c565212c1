#pragma once
// The host's side of the channels the application calls, installed as the application's messenger
// for the double's lifetime:
//   secure storage  a map, with the host's rules on keys and values, switches for a locked or
//                   half-working keychain, and keys whose answers wait until the test releases them;
//   notifications   "configure" recorded, the other methods answered, switches for a failing or
//                   missing channel;
//   platform        no system proxy, the calls counted.
// Tests set the switches and read the records directly; a test that needs another answer sets its
// own handler on the channel.
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

#include "engine/messenger.h"
#include "engine/method_channel.h"

namespace test {

class FakeHost {
 public:
  FakeHost();
  ~FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  engine::MessageBus bus;
  engine::MethodChannel storage;
  engine::MethodChannel notifications;
  engine::MethodChannel platform;

  // ---- secure storage ----
  QMap<QString, QString> vault;
  // "read key", "write key", "delete key" in order. The diagnostics list is recorded apart in
  // diagnosticsCalls (methods only): any failure may write it, between the calls a test compares.
  QStringList vaultCalls;
  QStringList diagnosticsCalls;
  bool vaultFails = false;  // every call fails, as a locked keychain's do
  bool failReads = false;
  bool failWrites = false;
  QSet<QString> failingDeletes;  // deleting these keys fails

  // The next call for each of these keys gets no answer until release().
  QSet<QString> heldKeys;
  QList<std::function<void()>> held;
  void release();

  static inline const QString vaultErrorCode = QStringLiteral("secure_storage");
  static inline const QString vaultErrorMessage =
      QStringLiteral("系统钥匙串暂不可用，请确认登录钥匙串已解锁。");

  // ---- notifications ----
  QList<QVariantMap> configures;  // the arguments of every "configure"
  bool notificationsFail = false;
  bool notificationsMissing = false;

  // ---- platform ----
  int proxyCalls = 0;

 private:
  void answerStorage(const engine::MethodCall& call, engine::MethodResult result);
};

}  // namespace test
