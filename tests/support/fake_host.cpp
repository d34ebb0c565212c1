#include "fake_host.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <utility>

#include "core/net/host_link.h"

namespace test {

namespace {

const QString diagnosticsPrefix = QStringLiteral("lyrano.diagnostics");

// The host refuses keys outside this shape and values it could not keep.
bool keyAllowed(const QVariant& key) {
  static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9._-]+$"));
  if (key.typeId() != QMetaType::QString) return false;
  const QString text = key.toString();
  const qsizetype bytes = text.toUtf8().size();
  return bytes >= 1 && bytes <= 120 && shape.match(text).hasMatch() && !text.contains(QStringLiteral(".."));
}

bool valueAllowed(const QVariant& value) {
  return value.typeId() == QMetaType::QString && value.toString().toUtf8().size() <= 65536;
}

}  // namespace

FakeHost::FakeHost()
    : storage(QString::fromLatin1(host_link::secureStorage), bus.hostSide()),
      notifications(QString::fromLatin1(host_link::notifications), bus.hostSide()),
      platform(QString::fromLatin1(host_link::platform), bus.hostSide()) {
  host_link::setMessenger(bus.appSide());
  storage.setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
    const QString key = call.arguments.toMap().value(QStringLiteral("key")).toString();
    if (key.startsWith(diagnosticsPrefix))
      diagnosticsCalls << call.method;
    else
      vaultCalls << call.method + QLatin1Char(' ') + key;
    if (heldKeys.remove(key)) {
      held.append([this, call, result] { answerStorage(call, result); });
      return;
    }
    answerStorage(call, std::move(result));
  });
  notifications.setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
    if (notificationsMissing) return result.notImplemented();
    if (call.method == QLatin1String("configure")) configures << call.arguments.toMap();
    if (notificationsFail)
      return result.error(QStringLiteral("notifications"), QStringLiteral("通知暂不可用"));
    result.success();
  });
  platform.setMethodCallHandler([this](const engine::MethodCall&, engine::MethodResult result) {
    ++proxyCalls;
    result.success(QVariantMap{{QStringLiteral("host"), QString()}, {QStringLiteral("port"), 0}});
  });
}

FakeHost::~FakeHost() {
  // Held answers go out first, so nothing is left waiting on the keychain when the bus goes.
  release();
  // Calls and answers still travelling on the bus are delivered too, and so is every resumption
  // already posted (a site read the test's state aborted as it went, which records its failure
  // here): a test that ends while a coroutine waits for the host (a poll writing the vault) would
  // otherwise leave it suspended for good, a leak once the process ends. An answer may resume a
  // coroutine that asks again, hence the rounds.
  for (int round = 0; round < 16; ++round) QCoreApplication::sendPostedEvents();
  host_link::setMessenger(nullptr);
}

void FakeHost::release() {
  const auto answers = std::exchange(held, {});
  for (const auto& answer : answers) answer();
}

void FakeHost::answerStorage(const engine::MethodCall& call, engine::MethodResult result) {
  const QVariantMap args = call.arguments.toMap();
  const QVariant key = args.value(QStringLiteral("key"));
  const bool reading = call.method == QLatin1String("read");
  const bool writing = call.method == QLatin1String("write");
  const bool deleting = call.method == QLatin1String("delete");
  if (!reading && !writing && !deleting) return result.notImplemented();
  const bool refused = vaultFails || !keyAllowed(key) || (reading && failReads) ||
                       (writing && (failWrites || !valueAllowed(args.value(QStringLiteral("value"))))) ||
                       (deleting && failingDeletes.contains(key.toString()));
  if (refused) return result.error(vaultErrorCode, vaultErrorMessage);
  if (reading) {
    if (!vault.contains(key.toString())) return result.success();
    return result.success(vault.value(key.toString()));
  }
  if (writing) {
    vault.insert(key.toString(), args.value(QStringLiteral("value")).toString());
    return result.success();
  }
  vault.remove(key.toString());
  result.success();
}

}  // namespace test
