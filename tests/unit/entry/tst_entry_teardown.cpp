// The end of a run as the engine brings it about: its view goes first, then its messenger. The
// process's state must be gone with the view, so that the reads its destructor ends, and what
// their coroutines then send to the host, still find the messenger whole.
#include <QPointer>
#include <QQuickView>
#include <QtTest>

#include "core/config/deployment.h"
#include "core/net/host_link.h"
#include "core/net/service_api.h"
#include "core/state/app_state.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "entry.h"
#include "fake_server.h"
#include "test_ca.h"

namespace {
// A service read that, once it has ended one way or another, reaches the host, as the error
// zone's record of its failure does through the vault.
QCoro::Task<> readThenTellTheHost(AppState* state, bool* ended) {
  try {
    co_await state->service().request(QStringLiteral("/slow"));
  } catch (...) {
  }
  *ended = true;
  QVariantMap args;
  args.insert(QStringLiteral("key"), QStringLiteral("diagnostics"));
  co_await host_link::channel(QString::fromLatin1(host_link::secureStorage))
      .invoke(QStringLiteral("read"), args);
}
}  // namespace

class EntryTeardownTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void stateGoesWithTheViewBeforeTheMessenger() {
    FakeServer service;
    service.on("GET", "/slow", FakeReply::stalled());
    Deployment deployment;
    deployment.serviceOrigin = service.origin();
    deployment.trustedCaFile = TestCa::instance().caPemPath();
    deployment::setCurrent(deployment);

    auto bus = std::make_unique<engine::MessageBus>();
    host_link::setMessenger(bus->appSide());
    QStringList heard;
    engine::MethodChannel storage(QString::fromLatin1(host_link::secureStorage), bus->hostSide());
    storage.setMethodCallHandler([&heard](const engine::MethodCall& call, engine::MethodResult result) {
      heard << call.method;
      result.success();
    });

    auto view = std::make_unique<QQuickView>();
    QPointer<AppState> state = entry::makeProcessState(view.get());
    QCOMPARE(AppState::instance(), state.data());
    bool ended = false;
    auto reading = readThenTellTheHost(state.data(), &ended);
    QVERIFY(service.waitForRequests(1, 30000));
    QVERIFY(!ended);

    view.reset();
    QVERIFY2(!state, "the state outlives the view, and so the engine's messenger");
    QTRY_VERIFY_WITH_TIMEOUT(ended, 30000);
    // What the ended read sent went over the living messenger to the host.
    QTRY_COMPARE_WITH_TIMEOUT(heard, QStringList{QStringLiteral("read")}, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(reading.isReady(), 30000);

    storage.setMethodCallHandler({});
    host_link::setMessenger(nullptr);
    bus.reset();
  }
};

QTEST_MAIN(EntryTeardownTest)
#include "tst_entry_teardown.moc"
