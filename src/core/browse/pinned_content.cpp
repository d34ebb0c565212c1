/*
 * Orders one page of records by pinned state and drops repeats in a single pass, collecting two
 * lists that are joined at the end.
 */
#include "core/browse/pinned_content.h"

#include <QSet>

#include "core/browse/site_records.h"
#include "core/net/api.h"

namespace pinned_content {

bool isPinned(const Json& record) {
  const Json& flag = site_records::member(record, "is_sticky");
  if (flag.is_boolean()) return flag.get<bool>();
  if (flag.is_number_integer()) return flag.get<qint64>() == 1;
  if (flag.is_number_float()) return flag.get<double>() == 1.0;
  if (flag.is_string()) return flag.get_ref<const std::string&>() == "1";
  return false;
}

Json pinnedFirst(const Json& records) {
  Json pinned = Json::array();
  Json others = Json::array();
  // Input that is no array gives an empty array.
  if (!records.is_array()) return pinned;
  QSet<qint64> seen;
  for (const Json& record : records) {
    const qint64 id = api::number(site_records::member(record, "id"));
    if (id >= 1) {
      // The first occurrence decides: id 5 seen unpinned and later pinned stays once, among the
      // others.
      if (seen.contains(id)) continue;
      seen.insert(id);
    }
    (isPinned(record) ? pinned : others).push_back(record);
  }
  for (Json& record : others) pinned.push_back(std::move(record));
  return pinned;
}

}  // namespace pinned_content
