// The configuration store over a fake service: revisions only grow, the stored envelope is checked
// again at start, refreshes are throttled and never overlap.
#include <sodium.h>
#include <QTemporaryDir>
#include <QtTest>

#include "base/iso_time.h"
#include "core/config/client_config.h"
#include "core/config/client_config_store.h"
#include "core/config/deployment.h"
#include "core/state/app_state.h"
#include "core/state/preferences.h"
#include "fake_deployment.h"
#include "fake_server.h"
#include "test_await.h"

namespace {
// Signs a config for one revision and time span. The card density marks the content, so a test can
// tell through compactCards() which envelope the store holds.
Json envelope(const FakeKeyPair& key, int revision, const QDateTime& issued, const QDateTime& expires,
              const char* density = "normal") {
  Json config = client_config::defaultConfig();
  config["home"]["card_density"] = density;
  const Json payload{{"schema", 1},
                     {"product", "duz.harbek.lyrano"},
                     {"revision", revision},
                     {"issued_at", iso_time::utcText(issued).toStdString()},
                     {"expires_at", iso_time::utcText(expires).toStdString()},
                     {"config", config}};
  const QByteArray bytes = QByteArray::fromStdString(payload.dump());
  return Json{{"payload", bytes.toBase64().toStdString()},
              {"signature", key.sign(bytes).toBase64().toStdString()}};
}
}  // namespace

// The fake service and the directory serve all the tests, while the application state is built
// anew for each one.
class ClientConfigStoreTest : public QObject {
  Q_OBJECT
  FakeKeyPair key = FakeKeyPair::generate();
  FakeServer service;
  QTemporaryDir dir;
  std::unique_ptr<AppState> state;
  QDateTime now = QDateTime::currentDateTimeUtc();

 private Q_SLOTS:
  void init() {
    FakeDeployment fake;
    fake.serviceOrigin = service.origin();
    fake.clientConfigKey = key;
    // The deployment becomes current before AppState is built, so whatever that reads from it
    // already points at the fake service and key.
    deployment::setCurrent(deployment::load(fake.write(dir.filePath("deployment.json"))));
    AppState::Options options;
    options.supportDirectory = dir.path();
    state = std::make_unique<AppState>(options);
    service.clearRoutes();
    // Clearing the requests lets each test count its own from zero.
    service.clearRequests();
  }
  void cleanup() { state.reset(); }

  void onlyNewerRevisionsReplaceTheConfig() {
    ClientConfigStore& store = state->clientConfig();
    QCOMPARE(store.revision(), 0);
    QVERIFY(test::await(store.accept(envelope(key, 4, now.addSecs(-60), now.addDays(3), "compact"), false)));
    QCOMPARE(store.revision(), 4);
    QVERIFY(store.compactCards());
    // Accepting an envelope also stores it in the preferences, where initialize() can find it at
    // the next start.
    QVERIFY(!SettingsSection(state->preferences(), "signedClientConfig").read().is_null());
    // The same revision with other content, and an older one, are ignored.
    QVERIFY(!test::await(store.accept(envelope(key, 4, now.addSecs(-60), now.addDays(3)), false)));
    QVERIFY(!test::await(store.accept(envelope(key, 3, now.addSecs(-60), now.addDays(3)), false)));
    // The refused envelopes had normal density, so compact cards show that revision 4 kept its
    // content as well as its number.
    QVERIFY(store.compactCards());
    // Signed by somebody else.
    QVERIFY(!test::await(
        store.accept(envelope(FakeKeyPair::generate(), 9, now.addSecs(-60), now.addDays(3)), false)));
    QCOMPARE(store.revision(), 4);
    // A feature the config does not list counts as enabled.
    QVERIFY(store.enabled("no-such-feature"));
    // The label comes from the config; the second argument is only a fallback.
    QCOMPARE(store.label("announcement", "x"), QStringLiteral("公告"));
  }

  void expiredStoredEnvelopeGivesWayToTheDefault() {
    // The refresh gets a 503, so it cannot bring in a config that would hide the result.
    service.on("GET", "/client-config", FakeReply::json(Json::object(), 503));
    // Written straight to the preferences, as accept() would not take an expired envelope. Its
    // signature is right; it ran out a day ago.
    SettingsSection(state->preferences(), "signedClientConfig")
        .write(envelope(key, 7, now.addDays(-10), now.addDays(-1), "compact"));
    ClientConfigStore& store = state->clientConfig();
    test::await(store.initialize());
    QCOMPARE(store.revision(), 0);
    QVERIFY(!store.compactCards());
    QVERIFY(service.waitForRequests(1));  // initialize starts a refresh
  }

  void refreshFetchesThrottledAndOneAtATime() {
    service.on("GET", "/client-config", FakeReply::json(envelope(key, 5, now.addSecs(-60), now.addDays(2))));
    ClientConfigStore& store = state->clientConfig();
    // The store reads this variable by reference, so moving it forward passes time without
    // waiting.
    QDateTime clock = QDateTime::currentDateTime();
    store.now = [&clock] { return clock; };
    // Not awaited yet: the refresh must already be marked as running when the call returns.
    auto first = store.refresh();
    QVERIFY(store.refreshing());
    test::await(store.refresh(true));  // does nothing while the first runs, even forced
    test::await(std::move(first));
    QCOMPARE(store.revision(), 5);
    QCOMPARE(service.requestsTo("/client-config").size(), 1);
    QVERIFY(!service.lastRequest().hasHeader("Authorization"));
    // 599 seconds later an ordinary refresh is still too early and sends nothing; a forced one
    // skips that wait.
    clock = clock.addSecs(599);
    test::await(store.refresh());
    QCOMPARE(service.requestsTo("/client-config").size(), 1);
    test::await(store.refresh(true));
    QCOMPARE(service.requestsTo("/client-config").size(), 2);
  }
};

QTEST_GUILESS_MAIN(ClientConfigStoreTest)
#include "tst_client_config_store.moc"
