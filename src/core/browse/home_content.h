#pragma once
// Validators of the home banner's records as the service sends them (and as the settings keep
// them): the announcement set and the discovery card. Each returns a copy of a valid value, or
// nothing; an invalid record is dropped whole.
#include <QString>
#include <optional>

#include "base/json.h"

namespace home_content {

// schema 1, a JSON integer revision of 0 or more, and a parsable updated_at unless revision is 0.
bool version(const Json& value);
// A text whose trimmed form is not empty, at most `limit` code points, without control characters
// other than tab, line feed and carriage return.
bool field(const Json& value, int limit);

std::optional<Json> validAnnouncements(const Json& value);
std::optional<Json> validDiscovery(const Json& value);

// The records shown before anything valid arrived.
Json builtInAnnouncements();
Json builtInDiscovery();

}  // namespace home_content
