#pragma once
// The one JSON type of the client (keeps key order and tells integers from reals) and the lenient
// readers every subsystem reads site and service JSON with.
#include <QString>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace api {

// The member `key` of an object; null when it is missing or `object` is not an object.
const Json& member(const Json& object, const char* key);
const Json& member(Json&& object, const char* key) = delete;  // the answer would outlive its object
qint64 number(const Json& value);
QString text(const Json& value, const QString& fallback = QString());
Json object(const Json& value);  // always a JSON object (a shallow copy)
Json rows(const Json& value);    // always a JSON array of objects

}  // namespace api
