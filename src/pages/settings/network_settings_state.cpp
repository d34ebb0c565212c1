/*
 * Edits a proxy setting, validates and applies it, and tests connections through it. The fields
 * are a working copy filled from the setting in force; nothing takes effect until save(), which
 * probe() and checkPatches() both run first. The button methods go through press(), which
 * validates, then runs the chosen work with failure reporting. Coroutines keep a QPointer to this
 * object and test it before touching members after a wait.
 */
#include "pages/settings/network_settings_state.h"

#include <QTimer>
#include <coroutine>
#include <vector>

#include "base/failure.h"
#include "core/config/deployment.h"
#include "core/diagnostics/zone.h"
#include "core/net/http_client.h"
#include "core/net/platform.h"
#include "core/net/service_api.h"
#include "core/state/app_state.h"
#include "core/updates/patch_updates.h"

namespace {

// The order is shared with modeLabels(), because the view selects by index; index 2 is "manual",
// the value manual() compares with.
const QStringList modeValues{QStringLiteral("system"), QStringLiteral("direct"), QStringLiteral("manual")};
// Must stay in the same order as scopeLabels().
const QStringList scopeValues{QStringLiteral("all"), QStringLiteral("updates")};

const QString connectFailed = QStringLiteral("连接失败 · 请检查地址、端口与局域网权限");

}  // namespace

QVariantMap ProbeResult::toVariant() const {
  return {{QStringLiteral("name"), name}, {QStringLiteral("ok"), ok}, {QStringLiteral("result"), result}};
}

namespace network_probe {

QList<ProbeTarget> targets(const QString& serviceOrigin) {
  const Deployment& d = deployment::current();
  return {
      {QStringLiteral("墨舍网站"), QUrl(d.siteOrigin + QStringLiteral("/")), false},
      {QStringLiteral("岚帆服务"), QUrl(serviceOrigin + QStringLiteral("/health")), false},
      {QStringLiteral("补丁域名 HTTPS"),
       QUrl(QStringLiteral("https://") + d.patch.apiHost + QStringLiteral("/")), true},
  };
}

bool reachable(int status, bool patchHost) {
  // So 204 and 302 pass for any target, 404 passes only for the patch host, and 500 fails for all.
  return (status >= 200 && status <= 399) || (patchHost && status == 404);
}

QCoro::Task<ProbeResult> probe(ProbeTarget target, std::chrono::milliseconds timeout) {
  // Starts out as the connection failure, so an exception from the fetch can return it unchanged.
  ProbeResult outcome{target.name, false, connectFailed};
  // A client of its own, closed with this frame, with the same proxy choice and trusted roots as
  // every other; the test needs the answer's head only.
  http::HttpClient client(http::Timeouts{timeout, timeout, timeout, timeout});
  http::Request request;
  request.url = target.url;
  request.headOnly = true;
  http::Response response;
  try {
    response = co_await client.fetch(std::move(request), 0);
  } catch (...) {
    co_return outcome;
  }
  // Any HTTP answer gets this far, so a refused status such as 502 is shown with its number
  // instead of the connection message.
  outcome.ok = reachable(response.status, target.patchHost);
  outcome.result = outcome.ok ? QStringLiteral("HTTPS 已连通 · %1 ms").arg(response.headAfter.count())
                              : QStringLiteral("HTTP %1 · 请检查代理规则").arg(response.status);
  co_return outcome;
}

}  // namespace network_probe

NetworkSettingsState::NetworkSettingsState(QObject* parent) : QObject(parent) { fill(); }

NetworkSettingsState::~NetworkSettingsState() = default;

void NetworkSettingsState::setAppState(AppState* appState) {
  if (state == appState) return;
  state = appState;
  // A store given through setPatches() takes precedence and survives a change of AppState.
  if (!patchesGiven) usePatches(appState ? &appState->patches() : nullptr);
  notify();
}

AppState* NetworkSettingsState::appState() const { return state.data(); }

void NetworkSettingsState::setPatches(PatchUpdates* patches) {
  // Passing null gives up the override and falls back to the AppState's store, if there is one.
  patchesGiven = patches != nullptr;
  usePatches(patches ? patches : state ? &state->patches() : nullptr);
}

void NetworkSettingsState::usePatches(PatchUpdates* patches) {
  if (patchUpdates == patches) return;
  // Only the store in use may trigger redraws, so the former one is disconnected before the
  // pointer changes.
  if (patchUpdates) disconnect(patchUpdates, nullptr, this, nullptr);
  patchUpdates = patches;
  if (patchUpdates) connect(patchUpdates, &PatchUpdates::changed, this, &NetworkSettingsState::changed);
  notify();
}

PatchUpdates* NetworkSettingsState::patches() const { return patchUpdates.data(); }

void NetworkSettingsState::setContext(QQuickItem* item) {
  if (feedbackTo.context == item) return;
  feedbackTo.context = item;
  notify();
}

void NetworkSettingsState::setMode(const QString& mode) {
  if (editedMode == mode) return;
  editedMode = mode;
  notify();
}

// A mode outside the list gives -1, which means no selection.
int NetworkSettingsState::modeIndex() const { return int(modeValues.indexOf(editedMode)); }
void NetworkSettingsState::setModeIndex(int index) {
  // Indexes outside the list are ignored, so a -1 from an empty selection does not erase the mode.
  if (index >= 0 && index < modeValues.size()) setMode(modeValues.at(index));
}

void NetworkSettingsState::setScope(const QString& scope) {
  if (editedScope == scope) return;
  editedScope = scope;
  notify();
}

int NetworkSettingsState::scopeIndex() const { return int(scopeValues.indexOf(editedScope)); }
void NetworkSettingsState::setScopeIndex(int index) {
  if (index >= 0 && index < scopeValues.size()) setScope(scopeValues.at(index));
}

void NetworkSettingsState::setHost(const QString& host) {
  if (editedHost == host) return;
  editedHost = host;
  // The refusal belonged to the old text. Only this field's mark goes; one on the port stays until
  // the port is edited or validated again.
  hostFault.clear();
  notify();
}

void NetworkSettingsState::setPort(const QString& port) {
  if (editedPort == port) return;
  editedPort = port;
  portFault.clear();
  notify();
}

QString NetworkSettingsState::probeLabel() const {
  return testing ? QStringLiteral("正在检查") : QStringLiteral("保存并测试连接");
}

QVariantList NetworkSettingsState::resultList() const {
  QVariantList list;
  for (const ProbeResult& result : lastResults) list.append(result.toVariant());
  return list;
}

QString NetworkSettingsState::patchStatus() const {
  return patchUpdates ? patchUpdates->status() : QString();
}

QString NetworkSettingsState::proxyWarning() const {
  return NativeProxyEnvironment::ready() ? QString() : nativeProxyWarning;
}

QStringList NetworkSettingsState::modeLabels() const {
  return {QStringLiteral("跟随系统"), QStringLiteral("直接连接"), QStringLiteral("手动 HTTP 代理")};
}

QStringList NetworkSettingsState::scopeLabels() const {
  return {QStringLiteral("全部应用连接"), QStringLiteral("仅安装包更新与热补丁")};
}

void NetworkSettingsState::fill() {
  // Later calls return here, so they cannot overwrite what the user has typed.
  if (filled) return;
  const NetworkProxyConfig current = platform::networkProxyConfig();
  editedMode = current.mode;
  editedScope = current.scope;
  editedHost = current.host;
  editedPort = QString::number(current.port);
  filled = true;
  notify();
}

QCoro::Task<> NetworkSettingsState::store(Json networkProxy) {
  // A given `persist` replaces the AppState path entirely. With neither of them, the setting is
  // applied but not stored.
  if (persist) {
    co_await persist(std::move(networkProxy));
    co_return;
  }
  QPointer<AppState> app = state;
  if (!app) co_return;
  co_await app->setNetworkProxy(std::move(networkProxy));
}

Json NetworkSettingsState::edited(const QString& host, const QString& port) const {
  Json value = Json::object();
  value["mode"] = editedMode.toStdString();
  value["scope"] = editedScope.toStdString();
  value["host"] = host.toStdString();
  // The port goes in as typed text, leaving the number check to NetworkProxyConfig::parse.
  value["port"] = port.toStdString();
  return value;
}

QString NetworkSettingsState::validate() {
  // The earlier marks are kept for comparison, so that validating again with the same outcome
  // causes no redraw.
  const QString wasHost = hostFault;
  const QString wasPort = portFault;
  hostFault.clear();
  portFault.clear();
  QString refusal;
  try {
    NetworkProxyConfig::parse(edited(editedHost, editedPort));
  } catch (const FormatError& error) {
    refusal = error.message();
    // The same parse with a port known to be good tells whether the host is at fault.
    bool hostAtFault = false;
    // If host and port are both bad, this parse fails too and the host is marked; the port gets
    // its mark once the host is accepted.
    try {
      NetworkProxyConfig::parse(edited(editedHost, QStringLiteral("7890")));
    } catch (const FormatError&) {
      hostAtFault = true;
    }
    if (!manual()) {
      // A mode or scope outside the lists: nothing to mark on a field.
    } else if (hostAtFault) {
      hostFault = refusal;
    } else {
      portFault = refusal;
    }
  }
  if (hostFault != wasHost || portFault != wasPort) notify();
  // Returned even when no field was marked, so the caller still stops and has a message to show.
  return refusal;
}

QCoro::Task<> NetworkSettingsState::save() {
  QPointer<NetworkSettingsState> self(this);
  NetworkProxyConfig parsed;
  // Parsed again because save() can be called without validate(). A refusal throws before anything
  // is applied or stored.
  try {
    parsed = NetworkProxyConfig::parse(edited(editedHost, editedPort));
  } catch (const FormatError& error) {
    throw ApiFailure(400, error.message());
  }
  // The parsed form is what gets applied and stored, not the raw text of the fields.
  const Json value = parsed.toJson();
  // Applied first, then stored, then synced to the native side. An exception in one step skips the
  // later ones and reaches the caller.
  platform::configureNetworkProxy(value);
  co_await store(value);
  co_await platform::syncNativeNetworkProxy();
  if (!self) co_return;
  // The old results were measured through the previous setting and no longer describe this one.
  lastResults.clear();
  notify();
}

QCoro::Task<> NetworkSettingsState::probe() {
  QPointer<NetworkSettingsState> self(this);
  // Saving first makes the test use the edited proxy. If it throws, `testing` has not been set and
  // the controls stay enabled.
  co_await save();
  if (!self) co_return;
  testing = true;
  notify();
  QList<ProbeTarget> list =
      probeTargets
          ? probeTargets()
          : network_probe::targets(state ? state->service().origin() : deployment::current().serviceOrigin);
  const std::chrono::milliseconds limit = probeTimeout;
  // All three start at once (tasks are eager) and are read back in order.
  std::vector<QCoro::Task<ProbeResult>> running;
  for (const ProbeTarget& target : std::as_const(list))
    running.push_back(network_probe::probe(target, limit));
  QList<ProbeResult> done;
  // Results keep the order of the targets whichever ends first. Probes of 200, 900 and 400 ms take
  // about 900 ms together, not 1500. A failed fetch comes back as a result, so it does not end the
  // loop.
  for (auto& task : running) done.append(co_await std::move(task));
  if (!self) co_return;
  testing = false;
  lastResults = done;
  notify();
}

QCoro::Task<> NetworkSettingsState::checkPatches() {
  QPointer<NetworkSettingsState> self(this);
  // The patch check must go through the edited proxy, so it starts only after a successful save.
  co_await save();
  if (!self) co_return;
  QPointer<PatchUpdates> updates = patchUpdates;
  if (updates) co_await updates->check(true);
  if (self) notify();
}

QCoro::Task<> NetworkSettingsState::press(QCoro::Task<> (NetworkSettingsState::*work)(), QString success) {
  // Validation stays outside feedback.run(), so a refusal is shown as a message without the work
  // ever starting.
  if (const QString refusal = validate(); !refusal.isEmpty()) {
    feedbackTo.show(refusal);
    co_return;
  }
  QPointer<NetworkSettingsState> self(this);
  // A copy in this frame lasts until the work ends, even if the page is closed before that.
  const shared::Feedback feedback = feedbackTo;
  auto running = feedback.run(
      [self, work]() -> QCoro::Task<> {
        // If the object is already gone, the work is skipped and the run counts as finished
        // without error.
        if (self) co_await (self.data()->*work)();
      },
      success);
  co_await std::move(running);
}

void NetworkSettingsState::saveNow() { feedbackTo.launch(press(&NetworkSettingsState::save, savedMessage)); }

void NetworkSettingsState::probeNow() { feedbackTo.launch(press(&NetworkSettingsState::probe)); }

void NetworkSettingsState::checkPatchesNow() {
  // Without a patch store the press does nothing, and the setting is not saved either.
  if (patchUpdates) feedbackTo.launch(press(&NetworkSettingsState::checkPatches));
}
