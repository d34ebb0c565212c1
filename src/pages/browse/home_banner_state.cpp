/*
 * Shows the last accepted announcements and discovery card and keeps them fresh over a web socket.
 * Pushed frames and the HTTP fallback both end in `accept`, which checks, compares revisions,
 * publishes and saves. Callbacks and coroutines carry the `connection` number they began with, and
 * a mismatch makes them do nothing. `stop` raises that number, so every reconnect goes through it
 * first. The rotation has its own timer, which keeps running across reconnects.
 */
#include "pages/browse/home_banner_state.h"

#include <QGuiApplication>
#include <QHash>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>

#include "base/outside_json.h"
#include "core/browse/home_content.h"
#include "core/browse/site_records.h"
#include "core/config/client_config_store.h"
#include "core/diagnostics/zone.h"
#include "core/net/api.h"
#include "core/net/service_api.h"
#include "core/state/app_state.h"
#include "core/state/preferences.h"

namespace home_banner {

// At scale 1.5 the growth is 14 * 1.5 - 14 = 7, so 140 becomes 147; at scale 5 it would be 56 and
// is cut to 50.
double height(double configured, double textScale) {
  return configured + std::clamp(14 * textScale - 14, 0.0, 50.0);
}

QString liveAddress(const QString& serviceOrigin) {
  QString address = serviceOrigin;
  if (const auto at = address.indexOf(QLatin1String("https:")); at >= 0) {
    address.replace(at, 6, QStringLiteral("wss:"));
  } else if (const auto plain = address.indexOf(QLatin1String("http:")); plain >= 0) {
    address.replace(plain, 5, QStringLiteral("ws:"));
  }
  return address + QStringLiteral("/announcements/live");
}

}  // namespace home_banner

HomeBannerState::HomeBannerState(QObject* parent)
    : QObject(parent),
      timers(home_banner::qtTimers()),
      shownSet(home_content::builtInAnnouncements()),
      shownDiscovery(home_content::builtInDiscovery()) {
  if (qGuiApp) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState value) {
      // Ignored until the banner has started, since returning to the foreground would otherwise
      // connect before the kept sets are loaded.
      if (followsApplication && started) setForeground(value == Qt::ApplicationActive);
    });
  }
}

HomeBannerState::~HomeBannerState() {
  // Set before stopping, so a callback arriving during the teardown returns early. The rotation
  // timer needs its own stop because `stop()` leaves it running.
  gone = true;
  foreground = false;
  stop();
  stopTimer(rotationTimer);
}

void HomeBannerState::setTimers(std::unique_ptr<home_banner::Timers> value) { timers = std::move(value); }

void HomeBannerState::setScope(DeskScope* scope) {
  if (deskScope == scope) return;
  deskScope = scope;
  Q_EMIT changed();
}

void HomeBannerState::componentComplete() {
  // After the first frame, once the list below it is built.
  QTimer::singleShot(0, this, &HomeBannerState::start);
}

void HomeBannerState::start() {
  // Runs once; a second call would start another rotation timer and lose the first one's handle.
  if (started || gone) return;
  started = true;
  rotationTimer = timers->start(rotationEvery, true, [this] { rotation(); });
  if (AppState* app = state()) {
    // Kept sets replace the built-in ones only if they pass validation. They are read before
    // connecting because `accept` compares new revisions with them.
    if (auto kept =
            home_content::validAnnouncements(SettingsSection(app->preferences(), "announcements").read()))
      shownSet = *kept;
    if (auto kept = home_content::validDiscovery(SettingsSection(app->preferences(), "discovery").read()))
      shownDiscovery = *kept;
    Q_EMIT changed();
  }
  connectLive();
}

// A handle of 0 means no timer. It is cleared through the reference, so stopping twice does no
// harm.
void HomeBannerState::stopTimer(int& handle) {
  if (handle > 0 && timers) timers->stop(handle);
  handle = 0;
}

void HomeBannerState::stop() {
  if (connector) connector->cancel();
  // Makes everything begun under the old number stale: after 4 becomes 5, a late answer carrying 4
  // is dropped.
  ++connection;
  stopTimer(pingTimer);
  stopTimer(retryTimer);
  if (socket) {
    // The signals are cut before closing, so a deliberate close is not taken for a loss that
    // schedules a retry.
    QObject::disconnect(socket.get(), nullptr, this, nullptr);
    socket->close();
    socket.reset();
  }
}

void HomeBannerState::connectLive() {
  stop();
  // Read after `stop()`, which has just raised it.
  const int g = connection;
  if (!foreground || gone || !state()) return;
  if (!connector) connector = std::make_unique<SocketConnector>();
  zone::detach(open(g));
}

QCoro::Task<> HomeBannerState::open(int g) {
  QPointer<HomeBannerState> self(this);
  WebSocketPtr opened;
  try {
    auto opening = connector->connect(home_banner::liveAddress(state()->service().origin()));
    opened = co_await std::move(opening);
  } catch (...) {
    // A failed attempt is handled like a lost connection, so it also leads to the fallback and a
    // retry.
    if (self) self->disconnected(g);
    co_return;
  }
  // While the attempt was waiting, the banner may have been destroyed, sent to the background or
  // reconnected. `self` is tested first because the other checks read members.
  if (!self || self->gone || !self->foreground || self->connection != g) co_return;  // `opened` closes
  socket = std::move(opened);
  QWebSocket* live = socket.get();
  connect(live, &QWebSocket::textMessageReceived, this, [this, g](const QString& text) { frame(g, text); });
  // One loss can raise both signals; the second finds the retry timer set and changes nothing.
  connect(live, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
          [this, g] { disconnected(g); });
  connect(live, &QWebSocket::disconnected, this, [this, g] { disconnected(g); });
  // The ping also serves as a check: a socket that is no longer connected, or a failed send,
  // starts the retry.
  pingTimer = timers->start(pingEvery, true, [this, g] {
    if (connection != g || !socket) return;
    if (socket->state() != QAbstractSocket::ConnectedState ||
        socket->sendTextMessage(QStringLiteral("ping")) < 0)
      disconnected(g);
  });
}

void HomeBannerState::frame(int g, const QString& text) {
  // "pong" answers the ping above and carries no content.
  if (gone || g != connection || text == QLatin1String("pong")) return;
  const Json message = api::decode(text.toUtf8());
  if (message.is_discarded()) return;  // not JSON: ignored
  if (site_records::member(message, "type") != Json("announcements")) return;
  accept(site_records::member(message, "data"), g, true);
}

void HomeBannerState::disconnected(int g) {
  if (gone || !foreground || g != connection) return;
  if (isLive) {
    isLive = false;
    Q_EMIT changed();
  }
  stopTimer(pingTimer);
  // A retry is already waiting, so neither a second request nor a second timer is started.
  if (retryTimer > 0) return;
  // The request runs under the current number, so its answer counts only until the retry raises
  // it, about 10 s later.
  zone::detach(fallback(g));
  retryTimer = timers->start(retryAfter, false, [this] {
    // This one-shot timer has fired, so its handle is cleared before `connectLive()` stops the
    // timers that are left.
    retryTimer = 0;
    connectLive();
  });
}

QCoro::Task<> HomeBannerState::fallback(int g) {
  QPointer<HomeBannerState> self(this);
  AppState* app = state();
  if (!app) co_return;
  Json answer;
  try {
    auto asking = app->service().request(QStringLiteral("/announcements"));
    answer = co_await std::move(asking);
  } catch (...) {
    co_return;  // the banner keeps what it shows
  }
  // Passed as not live: the content is fresh, but no socket is delivering it.
  if (self) self->accept(answer, g, false);
}

// Takes a set from the socket or the fallback; an invalid one changes nothing, not even the live
// state.
void HomeBannerState::accept(const Json& value, int g, bool liveSet) {
  if (gone || !foreground || g != connection) return;
  const auto set = home_content::validAnnouncements(value);
  if (!set) return;
  const auto found = home_content::validDiscovery(site_records::member(*set, "discovery"));
  auto revision = [](const Json& record) { return api::number(site_records::member(record, "revision")); };
  // An equal revision replaces what is shown, a lower one does not: with 7 shown, 6 is passed over
  // and another 7 is taken. The discovery card has its own revision and is judged separately.
  if (revision(*set) >= revision(shownSet)) shownSet = *set;
  if (found && revision(*found) >= revision(shownDiscovery)) shownDiscovery = *found;
  isLive = liveSet;
  Q_EMIT changed();
  AppState* app = state();
  if (!app) return;
  // Writes the set being shown, not the one received, so an older set does not overwrite a newer
  // one in the settings.
  SettingsSection(app->preferences(), "announcements").write(shownSet);
  const Json& envelope = site_records::member(*set, "client_config");
  if (!envelope.is_null())
    zone::detach([](QPointer<AppState> owner, Json copy) -> QCoro::Task<> {
      if (owner) co_await owner->clientConfig().accept(std::move(copy));
    }(app, envelope));
  SettingsSection(app->preferences(), "discovery").write(shownDiscovery);
  zone::detach([](QPointer<AppState> owner) -> QCoro::Task<> {
    try {
      if (owner) co_await owner->persist();
    } catch (...) {
      // A failed write keeps the banner as it is; the next set writes again.
    }
  }(app));
}

void HomeBannerState::setForeground(bool on) {
  // Set before the branch because `connectLive()` opens nothing while it is false.
  foreground = on;
  if (on) {
    connectLive();
  } else {
    stop();
  }
}

void HomeBannerState::rotation() {
  // A touch 5 s after the start holds back the ticks at 6 s and 12 s, and the one at 18 s rotates.
  // The initial value of `touched` lies far in the past, so an untouched banner rotates at the
  // first tick.
  if (!foreground || touched.msecsTo(clock()) <= 10000) return;
  // Switches between pages 0 and 1. `page` itself changes only when `setIndex` is called.
  Q_EMIT rotate(1 - page);
}

void HomeBannerState::touch() { touched = clock(); }

void HomeBannerState::setIndex(int value) {
  // Setting the same page again emits nothing, so a view that writes its index back does not cause
  // another round of updates.
  if (value == page) return;
  page = value;
  Q_EMIT changed();
}

double HomeBannerState::height(bool narrow) const {
  AppState* app = state();
  const double configured = app ? app->clientConfig().bannerHeight(narrow) : (narrow ? 124 : 140);
  // A text scale of 1.0 adds no growth, so the result is the configured height, or 124 or 140
  // without an account state.
  return home_banner::height(configured, 1.0);
}

QStringList HomeBannerState::cards() const {
  AppState* app = state();
  QStringList order = app ? app->clientConfig().bannerOrder() : QStringList();
  // An empty configured order falls back to both cards, announcements first.
  if (order.isEmpty()) order = {QStringLiteral("announcement"), QStringLiteral("discovery")};
  return order;
}

QString HomeBannerState::firstItem(const char* name) const {
  const Json items = api::rows(site_records::member(shownSet, "items"));
  if (items.empty()) return {};
  return api::text(site_records::member(items.front(), name));
}

QString HomeBannerState::announcementLabel() const {
  AppState* app = state();
  return app ? app->clientConfig().label(QStringLiteral("announcement"), QStringLiteral("公告"))
             : QStringLiteral("公告");
}

QString HomeBannerState::announcementTitle() const {
  const QString title = firstItem("title");
  // Tests the list, not the title, so an item with an empty title stays empty instead of showing
  // the placeholder.
  return api::rows(site_records::member(shownSet, "items")).empty() ? QStringLiteral("暂时没有新公告")
                                                                    : title;
}

QString HomeBannerState::announcementContent() const {
  const QString content = firstItem("content");
  return api::rows(site_records::member(shownSet, "items")).empty()
             ? QStringLiteral("愿你今天也收获一份好心情。")
             : content;
}

QString HomeBannerState::statusWord() const {
  // Follows the source of the last accepted set: the second wording also appears after a
  // successful fallback request.
  return isLive ? QStringLiteral("已同步") : QStringLiteral("上次内容");
}

QString HomeBannerState::discoveryLabel() const {
  AppState* app = state();
  return app ? app->clientConfig().label(QStringLiteral("discovery"), QStringLiteral("发现"))
             : QStringLiteral("发现");
}

QString HomeBannerState::discoveryTitle() const {
  return api::text(site_records::member(shownDiscovery, "title"));
}

QString HomeBannerState::discoveryContent() const {
  return api::text(site_records::member(shownDiscovery, "content"));
}

QString HomeBannerState::announcementDetails() const {
  QStringList parts;
  // Covers all items, while the card's title and content come from the first one only.
  for (const Json& item : api::rows(site_records::member(shownSet, "items")))
    parts << api::text(site_records::member(item, "title")) + QLatin1Char('\n') +
                 api::text(site_records::member(item, "content"));
  return parts.isEmpty() ? QStringLiteral("暂时没有新公告。") : parts.join(QStringLiteral("\n\n"));
}
