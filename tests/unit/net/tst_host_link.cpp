// The application's link to the host: a call still waiting when the messenger is replaced gets
// its answer first instead of waiting forever on a bus that is about to go.
#include <QTimer>
#include <QtTest>

#include "core/net/host_link.h"
#include "engine/messenger.h"
#include "test_await.h"

class HostLinkTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void aWaitingCallIsAnsweredBeforeTheMessengerGoes() {
    engine::MessageBus bus;
    engine::MethodChannel host(QStringLiteral("test/slow"), bus.hostSide());
    host.setMethodCallHandler([](const engine::MethodCall&, engine::MethodResult result) {
      auto answer = std::make_shared<engine::MethodResult>(std::move(result));
      QTimer::singleShot(150, [answer] { answer->success(QStringLiteral("late")); });
    });
    host_link::setMessenger(bus.appSide());
    auto call = host_link::channel(QStringLiteral("test/slow")).invoke(QStringLiteral("ask"), QVariant());
    host_link::setMessenger(nullptr);
    QVERIFY(call.isReady());
    QCOMPARE(test::await(std::move(call)).toString(), QStringLiteral("late"));
  }

  void aHostThatNeverAnswersDoesNotHoldTheSwitchForever() {
    engine::MessageBus bus;
    engine::MethodChannel host(QStringLiteral("test/mute"), bus.hostSide());
    std::shared_ptr<engine::MethodResult> kept;
    host.setMethodCallHandler([&kept](const engine::MethodCall&, engine::MethodResult result) {
      kept = std::make_shared<engine::MethodResult>(std::move(result));
    });
    host_link::setMessenger(bus.appSide());
    auto call = host_link::channel(QStringLiteral("test/mute")).invoke(QStringLiteral("ask"), QVariant());
    host_link::setMessenger(nullptr);  // gives up after its bound
    QVERIFY(!call.isReady());
    kept.reset();  // answers "not implemented" once dropped
    QTRY_VERIFY(call.isReady());
  }
};

QTEST_GUILESS_MAIN(HostLinkTest)
#include "tst_host_link.moc"
