/*
 * Holds the configuration in force and its revision, starting from the default at revision 0.
 * Saved and fetched envelopes both pass through accept(), which verifies them and lets only a
 * higher revision in. The getters read from the current configuration and fall back when a member
 * is unusable.
 */
#include "core/config/client_config_store.h"

#include <QPointer>

#include "base/json.h"
#include "core/config/client_config.h"
#include "core/diagnostics/zone.h"
#include "core/net/service_api.h"

namespace {
const char* const storedKey = "signedClientConfig";

}  // namespace

ClientConfigStore::ClientConfigStore(Preferences& preferences, ServiceApi& api, QObject* parent)
    : QObject(parent),
      stored(preferences, storedKey),
      service(api),
      current(client_config::defaultConfig()) {}

QCoro::Task<> ClientConfigStore::initialize() {
  // The saved envelope is verified again, so one that has expired since leaves the default in
  // force.
  co_await accept(stored.read(), false);
  zone::detach(refresh());
}

void ClientConfigStore::refreshNow() { zone::detach(refresh(true)); }

QCoro::Task<bool> ClientConfigStore::accept(Json envelope, bool persist) {
  const std::optional<Json> payload = client_config::verifyClientConfig(envelope);
  if (!payload) co_return false;
  const int revision = int(api::number(api::member(*payload, "revision")));
  // An equal or older configuration never replaces the one in force.
  if (revision <= currentRevision) co_return false;
  currentRevision = revision;
  current = api::member(*payload, "config");
  // The whole envelope is kept, not just the payload, because the next start needs its signature.
  stored.write(envelope);
  Q_EMIT changed();
  if (persist) co_await stored.save();
  co_return true;
}

QCoro::Task<> ClientConfigStore::refresh(bool force) {
  // Even a forced refresh gives way to one already running.
  if (fetching) co_return;
  // At 599 seconds since the last start this returns; at 600 it goes on.
  if (!force && lastRefresh.secsTo(now()) < 600) co_return;
  // The store may be destroyed during the await, so members are touched afterwards only through a
  // check of `self`.
  QPointer<ClientConfigStore> self(this);
  fetching = true;
  // Set before the request, so a failed fetch also holds back unforced ones.
  lastRefresh = now();
  Q_EMIT changed();
  try {
    const Json answer = co_await service.request(QStringLiteral("/client-config"));
    if (self) co_await self->accept(answer, true);
  } catch (...) {
    // A failed fetch leaves the configuration in force; nothing is reported.
  }
  if (!self) co_return;
  fetching = false;
  Q_EMIT changed();
}

bool ClientConfigStore::enabled(const QString& name) const {
  const Json& flag = api::member(api::member(current, "features"), name.toStdString().c_str());
  // Only an explicit false disables; a missing or non-boolean flag counts as enabled.
  return !(flag.is_boolean() && !flag.get<bool>());
}

QString ClientConfigStore::label(const QString& key, const QString& fallback) const {
  const Json& value = api::member(api::member(current, "labels"), key.toStdString().c_str());
  return value.is_string() ? QString::fromStdString(value.get<std::string>()) : fallback;
}

QStringList ClientConfigStore::bannerOrder() const {
  QStringList order;
  const Json& list = api::member(api::member(current, "home"), "banner_order");
  if (list.is_array())
    for (const Json& item : list)
      if (item.is_string()) order << QString::fromStdString(item.get<std::string>());
  return order;
}

double ClientConfigStore::bannerHeight(bool mobile) const {
  const Json& value = api::member(api::member(current, "home"), mobile ? "mobile_height" : "desktop_height");
  // 0.0 means that no numeric height was found.
  return value.is_number() ? value.get<double>() : 0.0;
}

bool ClientConfigStore::compactCards() const {
  return api::member(api::member(current, "home"), "card_density") == Json("compact");
}
