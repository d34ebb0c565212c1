/*
 * Looks up and replaces one account's record within a settings section.
 */
#include "core/state/account_records.h"

#include <string>

namespace account_records {

Json read(const Json& settings, const char* section, qint64 uid) {
  const std::string key = std::to_string(uid);
  return api::object(api::member(api::member(settings, section), key.c_str()));
}

void write(Json& settings, const char* section, qint64 uid, Json record) {
  if (!settings.is_object()) settings = Json::object();
  Json& map = settings[section];
  // A section of any other type is replaced, losing what it held; other accounts' records stay.
  if (!map.is_object()) map = Json::object();
  map[std::to_string(uid)] = std::move(record);
}

}  // namespace account_records
