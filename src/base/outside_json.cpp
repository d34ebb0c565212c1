#include "base/outside_json.h"

namespace api {

namespace {

// Whether the arrays and objects of `text` nest at most `limit` deep; a linear scan that leaves
// the strings alone. Malformed text may pass: the parser refuses it.
bool nestsWithin(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace

Json decode(std::string_view utf8) {
  if (!nestsWithin(utf8, kMaxJsonNesting)) return Json(Json::value_t::discarded);
  return Json::parse(utf8.begin(), utf8.end(), nullptr, false);
}

Json decode(const QByteArray& utf8) {
  return decode(std::string_view(utf8.constData(), size_t(utf8.size())));
}

}  // namespace api
