// The network settings page's controller: the three-target connection test against loopback
// servers (reachable, redirect, 404, hanging, refused, through an unreachable proxy), its result
// texts and disabled states, and save with its parse errors and order.
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "base/failure.h"
#include "core/config/deployment.h"
#include "core/diagnostics/diagnostic_store.h"
#include "core/net/platform.h"
#include "core/state/app_state.h"
#include "core/state/preferences.h"
#include "core/updates/patch_updates.h"
#include "fake_server.h"
#include "pages/settings/network_settings_state.h"
#include "test_await.h"
#include "test_ca.h"

using test::await;
using namespace std::chrono_literals;

namespace {

// Tests the network page's controller with three loopback HTTPS servers standing for the site, the
// service and the patch host. Deployment and proxy are process-wide, so init() points them at
// fresh servers and cleanup() puts them back. Edited fields pass through save(), which checks
// them, puts the proxy in force and then hands the JSON to persist; probe() and checkPatches()
// both save first and then do their own work. The tests watch the stored values, the proxy in
// force, the requests that reach the servers and the texts the page shows.
const QString badHost = QStringLiteral("请填写有效的代理主机和端口，不需要 http:// 或账号密码");
// One text covers a refused connection, a time-out and an unreachable proxy; an HTTP error status
// gets its own text with the code.
const QString failed = QStringLiteral("连接失败 · 请检查地址、端口与局域网权限");

// A loopback port nothing listens on.
quint16 closedPort() {
  // Listening without a port number lets the system pick a free one; once the probe closes,
  // connecting to it is refused.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

// Counts how often PatchUpdates gets through to its engine. It reports itself available and up to
// date, so a check ends without a patch to install.
class CountingEngine : public PatchEngine {
 public:
  int checks = 0;
  bool available() const override { return true; }
  std::optional<int> currentPatch() const override { return std::nullopt; }
  QCoro::Task<Check> check(QString) override {
    ++checks;
    co_return Check::UpToDate;
  }
  QCoro::Task<> update(QString) override { co_return; }
  std::optional<int> nextPatch() const override { return std::nullopt; }
};

}  // namespace

class NetworkSettingsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<FakeServer> site, service, patch;
  // The deployment found at start-up. point() builds on it and cleanup() restores it, so changes
  // never pile up between tests.
  Deployment original;

  // Makes the servers the current deployment and trusts the test CA, without which their
  // certificates would fail the TLS handshake. The patch host is a parameter because the proxy
  // test needs the bare name, without a port.
  void point(const QString& patchHost) {
    Deployment d = original;
    d.siteOrigin = site->origin();
    d.serviceOrigin = service->origin();
    d.patch.apiHost = patchHost;
    d.trustedCaFile = TestCa::instance().caPemPath();
    deployment::setCurrent(d);
  }

  // A page controller whose setting is stored in `stored`.
  std::unique_ptr<NetworkSettingsState> page(QList<Json>* stored) {
    auto state = std::make_unique<NetworkSettingsState>();
    // Generous: only a target that never answers waits it out, and a loaded CI machine may take
    // a while for a TLS handshake on loopback.
    state->probeTimeout = 10000ms;
    // Keeps the list's address, so callers declare the list before the controller and it is
    // destroyed after it.
    state->persist = [stored](Json value) -> QCoro::Task<> {
      stored->append(value);
      co_return;
    };
    return state;
  }

 private Q_SLOTS:
  void initTestCase() { original = deployment::current(); }
  // The servers must be up before point() reads their origins and port. The null proxy setting
  // drops whatever an earlier test left in force.
  void init() {
    site = std::make_unique<FakeServer>();
    service = std::make_unique<FakeServer>();
    patch = std::make_unique<FakeServer>();
    point(QStringLiteral("localhost:%1").arg(patch->port()));
    platform::configureNetworkProxy(Json());
  }
  // Global settings go back first, so nothing still points at servers that are being destroyed.
  void cleanup() {
    platform::configureNetworkProxy(Json());
    deployment::setCurrent(original);
    site.reset();
    service.reset();
    patch.reset();
  }

  // The status decides the outcome: 200 and 301 count as reached, 500 fails even on the patch
  // host, and 404 passes only with patchHost set.
  void probeAnswers_data() {
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<bool>("patchHost");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("result");  // "ms" for the reachable text with its milliseconds
    QTest::newRow("200") << QByteArray("200") << false << true << "ms";
    QTest::newRow("301 is not followed and counts") << QByteArray("301") << false << true << "ms";
    QTest::newRow("404 on the site") << QByteArray("404") << false << false << "HTTP 404 · 请检查代理规则";
    QTest::newRow("404 on the patch host") << QByteArray("404") << true << true << "ms";
    QTest::newRow("500") << QByteArray("500") << true << false << "HTTP 500 · 请检查代理规则";
    QTest::newRow("head never comes") << QByteArray("hang") << false << false << failed;
    QTest::newRow("slow body is not awaited") << QByteArray("slowbody") << false << true << "ms";
    QTest::newRow("refused") << QByteArray("refused") << false << false << failed;
  }
  void probeAnswers() {
    QFETCH(QByteArray, kind);
    QFETCH(bool, patchHost);
    QFETCH(bool, ok);
    QFETCH(QString, result);
    FakeReply reply = FakeReply::text("<html>home</html>");
    if (kind == "301") reply = FakeReply::redirect("https://elsewhere.example/", 301);
    if (kind == "404") reply = FakeReply::text("missing", 404);
    if (kind == "500") reply = FakeReply::text("broken", 500);
    if (kind == "hang") reply = FakeReply::stalled();
    // The head and first piece come at once, the second only after 20 s. That is past the 10 s
    // limit, so the row passes only if the probe stops at the head.
    if (kind == "slowbody") {
      reply.chunks = {"first", "second"};
      reply.chunkDelayMs = 20000;
    }
    site->on("GET", "/", reply);
    QUrl url = site->url("/");
    // Only the port changes, so the running site server sees nothing; the request check at the end
    // leaves this row out.
    if (kind == "refused") url.setPort(closedPort());

    // Short only where the time-out is what the row shows; answers that come must not race it.
    const std::chrono::milliseconds limit = kind == "hang" ? 600ms : 10000ms;
    QElapsedTimer took;
    took.start();
    // The outer wait of 30 s is longer than either probe limit, so a hanging target ends by the
    // probe's own time-out and gives a result.
    const ProbeResult outcome =
        await(network_probe::probe({QStringLiteral("目标"), url, patchHost}, limit), 30000);
    QCOMPARE(outcome.name, QStringLiteral("目标"));
    QCOMPARE(outcome.ok, ok);
    // The elapsed milliseconds differ from run to run, so the text is matched by pattern; other
    // rows compare it exactly.
    if (result == "ms")
      QVERIFY2(
          QRegularExpression(QStringLiteral("^HTTPS 已连通 · \\d+ ms$")).match(outcome.result).hasMatch(),
          qPrintable(outcome.result));
    else
      QCOMPARE(outcome.result, result);
    // A slow body is not waited for to its end (its second piece comes after 20 s).
    if (kind == "slowbody") QVERIFY(took.elapsed() < 19000);
    if (kind != "refused") {
      // Exactly one request shows that the redirect was not followed back here and that a failed
      // status is not retried.
      QCOMPARE(site->requests().size(), 1);
      QCOMPARE(site->lastRequest().method, QByteArray("GET"));
    }
  }

  void probeTestsThreeTargetsInOrderWhileDisabled() {
    site->on("GET", "/", FakeReply::text("home"));
    service->on("GET", "/health", FakeReply::json(Json::object()));
    patch->on("GET", "/", FakeReply::stalled());
    QList<Json> stored;
    auto state = page(&stored);
    // Replaces the 10 s from page(); the two answering servers need far less, and the whole test
    // stays well inside the 15 s wait below.
    state->probeTimeout = 3000ms;  // the stalled patch host waits it out
    QStringList labels;
    QList<bool> enabled;
    // Samples label and enabled state at each change signal, to prove that the page was told about
    // the busy state and did not merely pass through it.
    connect(state.get(), &NetworkSettingsState::changed, this, [&] {
      labels << state->probeLabel();
      enabled << state->controlsEnabled();
    });
    auto running = state->probe();
    // The save comes before the connection test, so the busy state is waited for instead of being
    // expected right after the call.
    QVERIFY(QTest::qWaitFor([&] { return state->probing(); }, 5000));
    QCOMPARE(state->probeLabel(), QStringLiteral("正在检查"));
    QVERIFY(!state->controlsEnabled());
    await(std::move(running), 15000);

    QVERIFY(!state->probing());
    QVERIFY(state->controlsEnabled());
    QCOMPARE(state->probeLabel(), QStringLiteral("保存并测试连接"));
    QVERIFY(labels.contains(QStringLiteral("正在检查")));
    QVERIFY(enabled.contains(false));
    // The order is that of the targets, not of the answers: the stalled patch host still has its
    // place at the end.
    const QList<ProbeResult> results = state->results();
    QCOMPARE(results.size(), 3);
    QCOMPARE(results[0].name, QStringLiteral("墨舍网站"));
    QCOMPARE(results[1].name, QStringLiteral("岚帆服务"));
    QCOMPARE(results[2].name, QStringLiteral("补丁域名 HTTPS"));
    QVERIFY(results[0].ok);
    QVERIFY(results[1].ok);
    QVERIFY(!results[2].ok);
    QCOMPARE(results[2].result, failed);
    QCOMPARE(service->requestsTo("/health").size(), 1);
    QCOMPARE(patch->requestsTo("/").size(), 1);
    // The test saved first.
    QCOMPARE(stored.size(), 1);
    // The same results as a list of maps, read by key.
    QCOMPARE(state->resultList().at(0).toMap().value("name").toString(), QStringLiteral("墨舍网站"));
  }

  // The test goes through the saved setting: an unreachable manual proxy fails every target it
  // carries, and with the "updates" scope only the patch host goes through it.
  void probeGoesThroughTheSavedProxy_data() {
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QList<bool>>("ok");
    // All three targets go to the dead proxy.
    QTest::newRow("all") << "all" << QList<bool>{false, false, false};
    // Site and service connect directly and succeed; the patch host alone is sent to the dead
    // proxy.
    QTest::newRow("updates") << "updates" << QList<bool>{true, true, false};
  }
  void probeGoesThroughTheSavedProxy() {
    QFETCH(QString, scope);
    QFETCH(QList<bool>, ok);
    site->on("GET", "/", FakeReply::text("home"));
    service->on("GET", "/health", FakeReply::json(Json::object()));
    patch->on("GET", "/", FakeReply::text("patches"));
    // Only the patch service is on the host name "localhost"; the others are reached by address.
    point(QStringLiteral("localhost"));
    const QString site4 = QStringLiteral("https://127.0.0.1:%1/").arg(site->port());
    const QString service4 = QStringLiteral("https://127.0.0.1:%1/health").arg(service->port());
    const QString patchUrl = QStringLiteral("https://localhost:%1/").arg(patch->port());
    QList<Json> stored;
    auto state = page(&stored);
    // Replaces the default targets, whose addresses come from the deployment, with the spellings
    // above.
    state->probeTargets = [&] {
      return QList<ProbeTarget>{{QStringLiteral("墨舍网站"), QUrl(site4), false},
                                {QStringLiteral("岚帆服务"), QUrl(service4), false},
                                {QStringLiteral("补丁域名 HTTPS"), QUrl(patchUrl), true}};
    };
    state->setMode(QStringLiteral("manual"));
    state->setScope(scope);
    state->setHost(QStringLiteral("127.0.0.1"));
    // Nothing listens on this port, so a target sent through the proxy is refused and one that
    // bypasses it succeeds.
    state->setPort(QString::number(closedPort()));
    await(state->probe(), 15000);
    // The edited fields were never saved by hand; probe() put them in force itself.
    QCOMPARE(platform::networkProxyConfig().mode, QStringLiteral("manual"));
    QCOMPARE(state->results().size(), 3);
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(state->results()[i].ok, ok[i]);
      if (!ok[i]) QCOMPARE(state->results()[i].result, failed);
    }
    // The patch host is behind the dead proxy in both rows, so even one request would mean a
    // fallback to a direct connection.
    QCOMPARE(patch->requests().size(), 0);
  }

  void saveRefusesBadInput_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty host") << "manual"
                                << "all"
                                << ""
                                << "7890" << badHost;
    QTest::newRow("scheme") << "manual"
                            << "all"
                            << "http://proxy"
                            << "7890" << badHost;
    QTest::newRow("port 0") << "manual"
                            << "all"
                            << "192.168.1.100"
                            << "0" << badHost;
    // One past 65535, the highest TCP port; the row above tests the other end with 0.
    QTest::newRow("port 65536") << "manual"
                                << "all"
                                << "192.168.1.100"
                                << "65536" << badHost;
    QTest::newRow("port text") << "manual"
                               << "all"
                               << "192.168.1.100"
                               << "abc" << badHost;
    // A colon is allowed only as part of an IPv6 address, and "1:2" is not one.
    QTest::newRow("not IPv6") << "manual"
                              << "all"
                              << "1:2"
                              << "7890" << badHost;
    // Host and port are empty as well, yet the message names the option: an unknown mode is not
    // reported as a bad host.
    QTest::newRow("mode") << "socks"
                          << "all"
                          << ""
                          << ""
                          << "代理选项无效";
    // The scope is checked even in "system" mode, where the manual host and port may stay empty.
    QTest::newRow("scope") << "system"
                           << "some"
                           << ""
                           << ""
                           << "代理选项无效";
  }
  void saveRefusesBadInput() {
    QFETCH(QString, mode);
    QFETCH(QString, scope);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, message);
    site->on("GET", "/", FakeReply::text("home"));
    QList<Json> stored;
    auto state = page(&stored);
    // Results of an earlier test stay when a later save fails.
    await(state->probe(), 15000);
    QCOMPARE(state->results().size(), 3);
    // The first probe saved a valid setting and sent requests; both records are emptied so that
    // the checks below see only the refused attempts.
    stored.clear();
    site->clearRequests();
    const Json before = platform::networkProxyConfig().toJson();

    state->setMode(mode);
    state->setScope(scope);
    state->setHost(host);
    state->setPort(port);
    // Each of the three actions saves first and must stop there with the same 400. That is why
    // checkPatches() can be called here without a PatchUpdates being set.
    for (int step = 0; step < 3; ++step) {
      try {
        if (step == 0) await(state->save());
        if (step == 1) await(state->probe());
        if (step == 2) await(state->checkPatches());
        QFAIL("the edited setting was accepted");
      } catch (const ApiFailure& failure) {
        QCOMPARE(failure.code(), 400);
        QCOMPARE(failure.message(), message);
      }
    }
    // A refused setting leaves everything as it was: nothing stored, the old proxy in force, the
    // three earlier results shown, and no request sent.
    QVERIFY(stored.isEmpty());
    QCOMPARE(platform::networkProxyConfig().toJson(), before);
    QCOMPARE(state->results().size(), 3);
    QVERIFY(!state->probing());
    QCOMPARE(site->requests().size(), 0);
    // The edited texts stay as typed.
    QCOMPARE(state->host(), host);
    QCOMPARE(state->port(), port);
  }

  void saveAppliesBeforeStoringAndClearsResults() {
    site->on("GET", "/", FakeReply::text("home"));
    QList<Json> stored;
    auto state = page(&stored);
    await(state->probe(), 15000);
    QCOMPARE(state->results().size(), 3);
    stored.clear();
    QString inForceWhenStored;
    state->persist = [&](Json value) -> QCoro::Task<> {
      // Reads the proxy at the moment of storing. The new address is already there, so save()
      // applies the setting before it calls persist.
      inForceWhenStored = platform::networkProxyConfig().authority();
      stored.append(value);
      co_return;
    };
    state->setMode(QStringLiteral("manual"));
    state->setHost(QStringLiteral(" 192.168.1.100 "));
    state->setPort(QStringLiteral("7890"));
    await(state->save());
    QCOMPARE(inForceWhenStored, QStringLiteral("192.168.1.100:7890"));
    QCOMPARE(stored.size(), 1);
    QCOMPARE(QString::fromStdString(stored[0].dump()),
             QStringLiteral(R"({"mode":"manual","scope":"all","host":"192.168.1.100","port":7890})"));
    // The old results described the previous setting, so a successful save drops them; a refused
    // one keeps them.
    QVERIFY(state->results().isEmpty());
    QCOMPARE(platform::networkProxyFor(QUrl("https://harbek.example/")),
             QStringLiteral("PROXY 192.168.1.100:7890"));

    // Another mode hides the manual fields but keeps and saves their values.
    state->setMode(QStringLiteral("system"));
    QVERIFY(!state->manual());
    await(state->save());
    QCOMPARE(QString::fromStdString(stored.last().dump()),
             QStringLiteral(R"({"mode":"system","scope":"all","host":"192.168.1.100","port":7890})"));
    QCOMPARE(platform::networkProxyFor(QUrl("https://harbek.example/")), platform::systemDirective());
  }

  // Without a store of its own, the page writes the settings of the application state.
  void saveStoresIntoTheAppState() {
    // Declared before the AppState, so the directory is removed only after the state that writes
    // into it is gone.
    QTemporaryDir root;
    AppState::Options options;
    options.supportDirectory = root.path();
    AppState app(options);
    NetworkSettingsState state;
    state.setAppState(&app);
    // Only the mode is set. Direct mode accepts the empty host, and the untouched scope and port
    // are stored with their defaults, "all" and 7890.
    state.setMode(QStringLiteral("direct"));
    await(state.save());
    QCOMPARE(QString::fromStdString(SettingsSection(app.preferences(), "networkProxy").read().dump()),
             QStringLiteral(R"({"mode":"direct","scope":"all","host":"","port":7890})"));
    QCOMPARE(platform::networkProxyFor(QUrl("https://harbek.example/")), QStringLiteral("DIRECT"));
  }

  void fieldsFillOnceFromTheSettingInForce() {
    Json manual = Json::object();
    manual["mode"] = "manual";
    manual["scope"] = "updates";
    manual["host"] = "10.0.0.2";
    manual["port"] = 8080;
    // Must come before page(), because the controller is already filled when it is created.
    platform::configureNetworkProxy(manual);
    QList<Json> stored;
    auto state = page(&stored);
    QVERIFY(state->loaded());
    QCOMPARE(state->mode(), QStringLiteral("manual"));
    // The index follows the mode: "manual" is 2, and for the scope below "updates" is 1.
    QCOMPARE(state->modeIndex(), 2);
    QCOMPARE(state->scope(), QStringLiteral("updates"));
    QCOMPARE(state->scopeIndex(), 1);
    QCOMPARE(state->host(), QStringLiteral("10.0.0.2"));
    QCOMPARE(state->port(), QStringLiteral("8080"));
    // A change elsewhere does not overwrite what is being edited.
    platform::configureNetworkProxy(Json());
    // A second fill() does nothing once the fields are loaded, although the setting in force has
    // just been reset.
    state->fill();
    QCOMPARE(state->host(), QStringLiteral("10.0.0.2"));
    // Whether the system proxy can be read depends on the machine, so the test asks for agreement:
    // no warning exactly when it is ready.
    QCOMPARE(state->proxyWarning().isEmpty(), NativeProxyEnvironment::ready());
  }

  void patchCheckSavesThenForcesACheck() {
    auto engine = std::make_unique<CountingEngine>();
    // Ownership moves into PatchUpdates on the next line; this pointer stays usable for reading
    // the counter while updates lives.
    CountingEngine* counting = engine.get();
    PatchUpdates updates(std::move(engine));
    updates.now = [] { return QDateTime::currentDateTime(); };
    QList<Json> stored;
    auto state = page(&stored);
    state->setPatches(&updates);
    // This first check starts the throttle, so an unforced one right after it would leave the
    // counter at 1.
    await(updates.check(true));
    QCOMPARE(counting->checks, 1);
    // Within the throttle, only a forced check reaches the engine.
    await(state->checkPatches());
    QCOMPARE(counting->checks, 2);
    // One stored value shows that the patch check saved the page's setting along the way.
    QCOMPARE(stored.size(), 1);
    QCOMPARE(state->patchStatus(), updates.status());
  }

  // The buttons speak through the page's feedback: a refused setting is marked on its field and
  // shown, but is no failure; a save that went through says so; a failing store shows its text
  // and is recorded as the user's action.
  void buttonsSpeakThroughThePageFeedback() {
    QList<Json> stored;
    auto state = page(&stored);
    QStringList shown;
    state->feedback().message = [&shown](QString text) { shown << text; };
    // The log belongs to the whole process and may already hold entries, so the test compares a
    // difference against the count taken before the first press.
    const auto actions = [] {
      int count = 0;
      for (const DiagnosticEntry& entry : error_diagnostics::appDiagnostics().log())
        count += entry.source == QLatin1String("action");
      return count;
    };
    const int before = actions();
    // Goes the way of a button: the action and its success text are passed in, and press() handles
    // a failure itself instead of throwing it here.
    const auto press = [&] {
      await(state->press(&NetworkSettingsState::save, NetworkSettingsState::savedMessage));
    };

    state->setMode(QStringLiteral("manual"));
    state->setHost(QStringLiteral("192.168.1.100"));
    state->setPort(QStringLiteral("0"));
    press();
    QCOMPARE(shown, QStringList{badHost});
    // The text speaks of host and port together, but the mark sits only on the field that was
    // refused, here the port.
    QCOMPARE(state->portError(), badHost);
    QVERIFY(state->hostError().isEmpty());
    QVERIFY(stored.isEmpty());

    state->setPort(QStringLiteral("7890"));
    // Editing the field removes its mark at once, before the next save.
    QVERIFY(state->portError().isEmpty());
    press();
    QCOMPARE(shown, (QStringList{badHost, NetworkSettingsState::savedMessage}));
    QCOMPARE(stored.size(), 1);

    state->persist = [](Json) -> QCoro::Task<> {
      // The co_return after the throw is never reached, but it makes the lambda a coroutine, so
      // the failure travels in the task and appears when it is awaited.
      throw ApiFailure(500, QStringLiteral("设置文件暂时无法写入"));
      co_return;
    };
    press();
    QCOMPARE(shown, (QStringList{badHost, NetworkSettingsState::savedMessage,
                                 QStringLiteral("设置文件暂时无法写入")}));
    // Recording may finish after the press, so the count is polled. One more than before also
    // shows that the refused port and the successful save recorded nothing.
    QTRY_COMPARE(actions(), before + 1);
  }
};

QTEST_GUILESS_MAIN(NetworkSettingsTest)
#include "tst_network_settings.moc"
