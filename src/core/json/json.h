#pragma once
// The one JSON type of the client: keeps key order and tells integers from reals.
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;
