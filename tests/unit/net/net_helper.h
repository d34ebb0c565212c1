#pragma once
// Shared by the network tests: running a coroutine to its end, an in-memory keychain host on a
// message bus, and a deployment pointing at TLS fakes on loopback.
#include <qcoro/qcorotask.h>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtTest>
#include <exception>
#include <memory>
#include <optional>

#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "fake_server.h"
#include "test_await.h"

namespace nettest {

using test::await;

// The error the task ended with, which must be of type E. The bound is generous: the task ends by
// itself (its own clocks), and a loaded machine must not turn that into a different failure.
template <typename E, typename T>
E failure(QCoro::Task<T> task) {
  try {
    await(std::move(task), 60000);
  } catch (const E& error) {
    return error;
  }
  throw std::runtime_error("the task did not fail as expected");
}

// The host's keychain channel in memory, with the host's rules on keys and values.
class VaultHost {
 public:
  explicit VaultHost(engine::BinaryMessenger* hostSide);
  QMap<QString, QString> items;
  QStringList calls;     // "write key", "read key", "delete key"
  bool failing = false;  // a locked keychain: every call fails

  static inline const QString errorCode = QStringLiteral("secure_storage");
  static inline const QString errorMessage = QStringLiteral("系统钥匙串暂不可用，请确认登录钥匙串已解锁。");

 private:
  std::unique_ptr<engine::MethodChannel> channel;
};

// A site and a service fake, a message bus with the vault host, and the deployment pointing at them.
struct NetFixture {
  NetFixture();
  ~NetFixture();
  FakeServer site;
  FakeServer service;
  engine::MessageBus bus;
  VaultHost vault{bus.hostSide()};
};

}  // namespace nettest
