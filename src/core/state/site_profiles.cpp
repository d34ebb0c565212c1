/*
 * Pairs a hash for lookup with a list for age; each id stands once in both, so evicting the list's
 * front removes exactly one profile.
 */
#include "core/state/site_profiles.h"

void SiteProfiles::insert(qint64 id, Json profile) {
  if (entries.contains(id)) order.removeOne(id);
  entries.insert(id, std::move(profile));
  order.append(id);
  while (order.size() > cap) entries.remove(order.takeFirst());
}

std::optional<Json> SiteProfiles::value(qint64 id) const {
  const auto found = entries.constFind(id);
  if (found == entries.cend()) return std::nullopt;
  return *found;
}

void SiteProfiles::clear() {
  entries.clear();
  order.clear();
}
