// The settings views load without a QML warning, light and dark: the network page (manual mode,
// with test results), the cache dialog, the diagnostics dialog with its confirmation, the patch card.
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "base/failure.h"
#include "core/config/deployment.h"
#include "core/diagnostics/diagnostic_store.h"
#include "core/net/host_link.h"
#include "core/net/platform.h"
#include "core/state/app_state.h"
#include "core/state/browse_cache.h"
#include "core/updates/patch_updates.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "fake_host.h"
#include "fake_server.h"
#include "look/theme.h"
#include "pages/settings/cache_settings_state.h"
#include "pages/settings/diagnostics_dialog_state.h"
#include "pages/settings/network_settings_state.h"
#include "test_await.h"
#include "test_ca.h"
#include "ui_shell_helper.h"
#include "ui_smoke_helper.h"

using test::await;
using namespace std::chrono_literals;

namespace {

// Patch engine with fixed answers: the current and the next patch are both 2 and a check finds
// nothing newer. Both coroutines return without suspending, so the card and the network page get
// the same patch state on every run.
class IdleEngine : public PatchEngine {
 public:
  bool available() const override { return true; }
  std::optional<int> currentPatch() const override { return 2; }
  QCoro::Task<Check> check(QString) override { co_return Check::UpToDate; }
  QCoro::Task<> update(QString) override { co_return; }
  std::optional<int> nextPatch() const override { return 2; }
};

// Lets open and close transitions finish.
void pause(UiSmoke& smoke) {
  // The result of settle is dropped here. Where a failure must stop the case, the caller runs
  // settle again inside QVERIFY.
  QTest::qWait(260);
  smoke.settle();
}

// The shared confirmation over the window, once it shows: its action button.
QQuickItem* confirmAction(UiSmoke& smoke) {
  // Polls for up to 5 seconds, because the confirmation is built only after the request for it.
  // The search starts at the window's content item and not at the loaded root, which a popup does
  // not lie under. A null return means that it never showed.
  QQuickItem* action = nullptr;
  const bool shown = QTest::qWaitFor(
      [&] {
        action = ui_shell::search<QQuickItem>(smoke.window()->contentItem(), "confirm.action", true);
        return action != nullptr;
      },
      5000);
  return shown ? action : nullptr;
}

}  // namespace

class SettingsSmokeTest : public QObject {
  Q_OBJECT

  Deployment original;

 private Q_SLOTS:
  // The deployment is process-wide state, so it is saved once, before any case replaces it.
  void initTestCase() { original = deployment::current(); }
  // Qt Test runs this after each data row, also after a failed one. A failed QVERIFY returns from
  // its case at once, so a reset written at the end of the case would be skipped and the next row
  // would inherit the theme, the deployment and the proxy.
  void cleanup() {
    Theme::instance()->setDark(false);
    deployment::setCurrent(original);
    platform::configureNetworkProxy(Json());
  }

  // The other data functions call this one, so each case runs twice, first light and then dark.
  void themes_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }

  void networkPage_data() { themes_data(); }
  void networkPage() {
    QFETCH(bool, dark);
    Theme::instance()->setDark(dark);
    // The three addresses give the probe different outcomes to draw: a plain answer, a 502, and a
    // local port where this test starts no server.
    FakeServer site, service;
    site.on("GET", "/", FakeReply::text("home"));
    service.on("GET", "/health", FakeReply::text("bad gateway", 502));
    Deployment d = original;
    d.siteOrigin = site.origin();
    d.serviceOrigin = service.origin();
    d.patch.apiHost = QStringLiteral("localhost:1");
    // The fake servers are reached over TLS, so the deployment has to name the test authority as
    // trusted before the page probes them.
    d.trustedCaFile = TestCa::instance().caPemPath();
    deployment::setCurrent(d);
    // Declared before the window: locals are destroyed in reverse order, so the QML context that
    // names this object goes first.
    auto updates = std::make_unique<PatchUpdates>(std::make_unique<IdleEngine>());

    UiSmoke smoke;
    smoke.setContextObject(QStringLiteral("updates"), updates.get());
    QVERIFY(smoke.loadInline("import QtQuick\nimport Lyrano.App\nNetworkSettingsPage { patches: updates }"));
    auto* page = smoke.root()->property("state").value<NetworkSettingsState*>();
    QVERIFY(page);
    // A save that gets as far as persisting ends at once and stores nothing. With the limit of 800
    // ms, even three probes in a row would take 2.4 s, well inside the 15 s that await allows
    // below.
    page->persist = [](Json) -> QCoro::Task<> { co_return; };
    page->probeTimeout = 800ms;
    smoke.screenshot(dark ? "settings-network-dark" : "settings-network-light");

    // The probe runs in direct mode and has ended before the proxy address is filled in, so its
    // results do not depend on a proxy at 192.168.1.100. They stay on the page for the manual
    // mode's picture.
    page->setMode(QStringLiteral("direct"));
    await(page->probe(), 15000);
    QCOMPARE(page->results().size(), 3);
    page->setMode(QStringLiteral("manual"));
    page->setHost(QStringLiteral("192.168.1.100"));
    page->setPort(QStringLiteral("7890"));
    pause(smoke);
    QVERIFY(smoke.settle());
    smoke.screenshot(dark ? "settings-network-manual-dark" : "settings-network-manual-light");

    // A refused save shows its message in a floating bubble.
    page->setPort(QStringLiteral("0"));
    // Port 0 is what gets this save refused: usable TCP ports run from 1 to 65535. The wait gives
    // the bubble time to appear before the picture.
    page->saveNow();
    QTest::qWait(300);
    QVERIFY(smoke.settle());
    smoke.screenshot(dark ? "settings-network-error-dark" : "settings-network-error-light");

    // Narrow window.
    smoke.window()->resize(420, 820);
    // The root gets the new width as well, so the layout does not depend on the root following the
    // window.
    smoke.root()->setProperty("width", 420);
    pause(smoke);
    QVERIFY(smoke.settle());
    smoke.screenshot(dark ? "settings-network-narrow-dark" : "settings-network-narrow-light");
  }

  void cacheDialog_data() { themes_data(); }
  void cacheDialog() {
    QFETCH(bool, dark);
    Theme::instance()->setDark(dark);
    QTemporaryDir root;
    BrowseCache cache;
    cache.setDirectory(root.filePath("browse-cache"));
    // 1572864 bytes are 1.5 × 1024 × 1024, which is why the dialog must read "1.5 MB" below.
    // Counted in units of 1000000 it would come to 1.6.
    await(cache.write(QStringLiteral("site:1:posts"), QByteArray(1572864, 'a'), cache.generation()));
    AppState::Options options;
    options.supportDirectory = root.path();
    // The state is given a pointer, so the cache must outlive it. The order of declaration sees to
    // that: the window goes first, then the state, the cache and the directory.
    options.cache = &cache;
    AppState state(options);

    UiSmoke smoke;
    smoke.setContextObject(QStringLiteral("app"), &state);
    QVERIFY(
        smoke.loadInline("import QtQuick\nimport Lyrano.App\n"
                         "Rectangle { color: Theme.background\n"
                         "  property alias dialog: dialog\n"
                         "  CacheSettingsDialog { id: dialog; appState: app } }"));
    // A QML id cannot be reached from C++, so the root's alias is the way to the dialog.
    auto* dialog = smoke.root()->property("dialog").value<QObject*>();
    QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
    auto* controller = dialog->property("state").value<CacheSettingsState*>();
    QVERIFY(controller);
    // The size is counted after the dialog opens. Comparing the text before counted() is true
    // could catch it unfinished.
    QVERIFY(QTest::qWaitFor([&] { return controller->counted(); }, 5000));
    QCOMPARE(controller->sizeText(), QStringLiteral("1.5 MB"));
    pause(smoke);
    QVERIFY(smoke.settle());
    smoke.screenshot(dark ? "settings-cache-dark" : "settings-cache-light");

    // The clear asks first, in the shared confirmation over the dialog.
    controller->clearNow();
    QQuickItem* action = confirmAction(smoke);
    QVERIFY(action);
    pause(smoke);
    QVERIFY(smoke.settle());
    smoke.screenshot(dark ? "settings-cache-confirm-dark" : "settings-cache-confirm-light");
    QCOMPARE(controller->notice(), QString());  // nothing is cleared before the answer
    // The user's press on the action of the confirmation.
    QVERIFY(ui_shell::click(smoke, action));
    // The press only starts the clearing, so the notice is waited for as the sign that it has
    // ended.
    QVERIFY(QTest::qWaitFor([&] { return controller->notice() == QStringLiteral("浏览缓存已清理"); }, 5000));
    pause(smoke);
    QVERIFY(smoke.settle());
    smoke.screenshot(dark ? "settings-cache-cleared-dark" : "settings-cache-cleared-light");

    // Short windows scroll the content.
    smoke.window()->resize(700, 420);
    smoke.root()->setProperty("width", 700);
    smoke.root()->setProperty("height", 420);
    pause(smoke);
    QVERIFY(smoke.settle());
    smoke.screenshot(dark ? "settings-cache-short-dark" : "settings-cache-short-light");
  }

  void diagnosticsDialog_data() { themes_data(); }
  void diagnosticsDialog() {
    QFETCH(bool, dark);
    Theme::instance()->setDark(dark);
    // Nothing below uses this host by name. It matters by being alive, so it is made before the
    // store is initialized and stays until the case ends.
    test::FakeHost keychain;
    // The dialog is handed no store in its QML, so the records go into the application's own. That
    // one outlives the case, and the clear at the end leaves it empty for the next row.
    DiagnosticStore& store = error_diagnostics::appDiagnostics();
    await(store.initialize());
    // Each record is awaited before the next, so all three are in the log before the dialog opens.
    // The exception pointer is made without a throw.
    for (const char* source : {"platform-init", "action", "zone"})
      await(store.record(std::make_exception_ptr(ApiFailure(500, QStringLiteral("x"))),
                         error_diagnostics::currentStack(), QString::fromLatin1(source)));

    UiSmoke smoke;
    QVERIFY(
        smoke.loadInline("import QtQuick\nimport Lyrano.App\n"
                         "Rectangle { color: Theme.background\n"
                         "  property alias dialog: dialog\n"
                         "  DiagnosticsDialog { id: dialog } }"));
    auto* dialog = smoke.root()->property("dialog").value<QObject*>();
    QVERIFY(QMetaObject::invokeMethod(dialog, "show"));
    auto* controller = dialog->property("state").value<DiagnosticsDialogState*>();
    QVERIFY(controller);
    QVERIFY(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 5000));
    pause(smoke);
    QVERIFY(smoke.settle());
    smoke.screenshot(dark ? "settings-diagnostics-dark" : "settings-diagnostics-light");

    controller->copy();
    pause(smoke);
    smoke.screenshot(dark ? "settings-diagnostics-copied-dark" : "settings-diagnostics-copied-light");
    controller->clearNow();
    QQuickItem* action = confirmAction(smoke);
    QVERIFY(action);
    pause(smoke);
    QVERIFY(smoke.settle());
    smoke.screenshot(dark ? "settings-diagnostics-confirm-dark" : "settings-diagnostics-confirm-light");
    // Asking alone must not touch the log. Only the press on the action below may empty it.
    QVERIFY(!store.log().isEmpty());
    QVERIFY(ui_shell::click(smoke, action));
    QVERIFY(QTest::qWaitFor([&] { return store.log().isEmpty(); }, 5000));
    pause(smoke);
    QVERIFY(smoke.settle());
    smoke.screenshot(dark ? "settings-diagnostics-cleared-dark" : "settings-diagnostics-cleared-light");
  }

  void patchCard_data() { themes_data(); }
  void patchCard() {
    QFETCH(bool, dark);
    Theme::instance()->setDark(dark);
    PatchUpdates updates(std::make_unique<IdleEngine>());
    // The card spans 32 to 592 of the 640 wide window, so its whole outline is in the picture.
    UiSmoke smoke(UiSmoke::OnWarning::Fail, QSize(640, 360));
    smoke.setContextObject(QStringLiteral("updates"), &updates);
    QVERIFY(smoke.loadInline(
        "import QtQuick\nimport Lyrano.App\n"
        "Rectangle { color: Theme.background\n"
        "  PatchUpdatesCard { x: 32; y: 32; width: 560; patches: updates; configRevision: 7 } }"));
    // The check runs after the card is loaded, so the card has to follow the change from unchecked
    // to up to date while it is on screen.
    await(updates.check(true));
    QVERIFY(smoke.settle());
    smoke.screenshot(dark ? "settings-patch-card-dark" : "settings-patch-card-light");
  }
};

// The test class is declared in a source file, so the moc output has to be included after it for
// its slots to be linked in.
QTEST_MAIN(SettingsSmokeTest)
#include "tst_settings_smoke.moc"
