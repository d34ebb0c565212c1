#pragma once
// The one decoder of JSON from outside: site, service and AI answers, chat and announcement
// frames, and the stored copies of them.
#include <QByteArray>
#include <string_view>

#include "base/json.h"

namespace api {

// Outside JSON nests at most this deep. Deeper text is refused whole at decoding, before anything
// that walks a value recursively (copies, dumps, the conversion for QML) can meet it.
inline constexpr int kMaxJsonNesting = 512;

// UTF-8 JSON text as a value, or a discarded value when it is not JSON or nests deeper than
// kMaxJsonNesting.
Json decode(std::string_view utf8);
Json decode(const QByteArray& utf8);

}  // namespace api
