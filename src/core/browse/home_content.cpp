/*
 * Checks the banner's two records before they are used and supplies a fallback for each. A record
 * passes version() first and then, text by text, field(); both answer false for a wrong JSON type.
 * The first failed check ends the validation with no result, so one bad announcement discards the
 * whole set.
 */
#include "core/browse/home_content.h"

#include <QSet>

#include "base/code_points.h"
#include "base/iso_time.h"
#include "core/browse/site_records.h"
#include "core/net/api.h"

namespace home_content {

namespace {

// 1 to 64 ASCII letters, digits, underscores or hyphens. The explicit ranges keep out letters and
// digits of other scripts, which QChar::isLetterOrNumber would let in.
bool validId(const QString& id) {
  if (id.isEmpty() || id.size() > 64) return false;
  for (QChar c : id) {
    const char16_t u = c.unicode();
    const bool ok =
        (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
    if (!ok) return false;
  }
  return true;
}

bool controlCharacter(char16_t u) {
  if (u == '\t' || u == '\n' || u == '\r') return false;
  return u <= 0x1F || u == 0x7F;
}

}  // namespace

bool version(const Json& value) {
  if (!value.is_object()) return false;
  const Json& schema = site_records::member(value, "schema");
  // Compared as a double, so 1 and 1.0 both pass; the revision below has to be a JSON integer, and
  // 3.0 fails there.
  if (!schema.is_number() || schema.get<double>() != 1.0) return false;
  const Json& revision = site_records::member(value, "revision");
  if (!revision.is_number_integer()) return false;
  const qint64 number = api::number(revision);
  if (number < 0) return false;
  // Revision 0 needs no time, which is how the built-in records pass with their null updated_at.
  if (number == 0) return true;
  return iso_time::parse(api::text(site_records::member(value, "updated_at"))).has_value();
}

bool field(const Json& value, int limit) {
  if (!value.is_string()) return false;
  const QString text = QString::fromStdString(value.get<std::string>());
  if (text.trimmed().isEmpty()) return false;
  if (code_points::count(text) > limit) return false;
  for (QChar c : text) {
    if (controlCharacter(c.unicode())) return false;
  }
  return true;
}

std::optional<Json> validAnnouncements(const Json& value) {
  if (!version(value)) return std::nullopt;
  const Json& items = site_records::member(value, "items");
  if (!items.is_array() || items.size() > 10) return std::nullopt;
  QSet<QString> ids;
  for (const Json& item : items) {
    if (!item.is_object()) return std::nullopt;
    const QString id = api::text(site_records::member(item, "id"));
    // A repeated id rejects the set as a bad one does; an empty list passes.
    if (!validId(id) || ids.contains(id)) return std::nullopt;
    ids.insert(id);
    if (!field(site_records::member(item, "title"), 80)) return std::nullopt;
    if (!field(site_records::member(item, "content"), 5000)) return std::nullopt;
  }
  return value;
}

std::optional<Json> validDiscovery(const Json& value) {
  if (!version(value)) return std::nullopt;
  if (!field(site_records::member(value, "title"), 80)) return std::nullopt;
  if (!field(site_records::member(value, "content"), 1500)) return std::nullopt;
  return value;
}

Json builtInAnnouncements() {
  return Json{{"schema", 1}, {"revision", 0}, {"updated_at", nullptr}, {"items", Json::array()}};
}

Json builtInDiscovery() {
  return Json{{"schema", 1},
              {"revision", 0},
              {"updated_at", nullptr},
              {"title", "今天，也有新的心动。"},
              {"content", "探索灵感 / 珍藏热爱 / 自在阅读"}};
}

}  // namespace home_content
