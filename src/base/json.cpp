#include "base/json.h"

#include <QChar>
#include <QString>
#include <QStringView>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace api {

namespace {

int digitValue(char16_t u, bool hex) {
  if (u >= '0' && u <= '9') return u - '0';
  if (hex && u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (hex && u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

bool isSpace(char16_t u) { return QChar::isSpace(u); }
char16_t unit(QChar c) { return c.unicode(); }
char16_t unit(char c) { return char16_t(static_cast<unsigned char>(c)); }

// An integer literal: white space around it, an optional sign, decimal digits or "0x" and hex
// digits. Leading zeros are decimal (no octal). Anything else, or a value outside 64 bits, is none.
// `Text` is a QStringView or, for the common pure-ASCII case, the JSON's own bytes.
template <typename Text>
std::optional<qint64> parseInteger(Text s) {
  qsizetype begin = 0;
  qsizetype end = qsizetype(s.size());
  const auto at = [&s](qsizetype i) { return unit(s[i]); };
  while (begin < end && isSpace(at(begin))) ++begin;
  while (end > begin && isSpace(at(end - 1))) --end;
  if (begin == end) return std::nullopt;
  bool negative = false;
  if (at(begin) == u'+' || at(begin) == u'-') {
    negative = at(begin) == u'-';
    ++begin;
  }
  bool hex = false;
  if (end - begin > 2 && at(begin) == u'0' && (at(begin + 1) == u'x' || at(begin + 1) == u'X')) {
    hex = true;
    begin += 2;
  }
  if (begin == end) return std::nullopt;
  const quint64 base = hex ? 16 : 10;
  // The magnitude may reach 2^63 for a negative value.
  const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
  quint64 magnitude = 0;
  for (qsizetype i = begin; i < end; ++i) {
    const int digit = digitValue(at(i), hex);
    if (digit < 0) return std::nullopt;
    if (magnitude > (limit - quint64(digit)) / base) return std::nullopt;
    magnitude = magnitude * base + quint64(digit);
  }
  if (negative) return magnitude == 0 ? 0 : qint64(0 - magnitude);
  return qint64(magnitude);
}

std::optional<qint64> parseText(const std::string& utf8) {
  for (unsigned char c : utf8) {
    // Other white space (U+00A0, U+3000, ...) needs decoding first.
    if (c >= 0x80) return parseInteger(QStringView(QString::fromStdString(utf8)));
  }
  return parseInteger(std::string_view(utf8));
}

}  // namespace

const Json& member(const Json& object, const char* key) {
  static const Json none;
  if (!object.is_object()) return none;
  const auto it = object.find(key);
  return it == object.end() ? none : *it;
}

qint64 number(const Json& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      const auto u = value.get<std::uint64_t>();
      return u > std::uint64_t(std::numeric_limits<qint64>::max()) ? 0 : qint64(u);
    }
    return value.get<std::int64_t>();
  }
  if (value.is_number_float()) {
    const double d = std::trunc(value.get<double>());
    // 2^63 is exactly representable; anything at or beyond it (or not finite) is out of range.
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return 0;
    return qint64(d);
  }
  if (value.is_string()) return parseText(value.get_ref<const std::string&>()).value_or(0);
  return 0;
}

QString text(const Json& value, const QString& fallback) {
  if (value.is_null()) return fallback;
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Json object(const Json& value) {
  if (value.is_object()) return value;
  return Json::object();
}

Json rows(const Json& value) {
  Json out = Json::array();
  if (!value.is_array()) return out;
  for (const auto& item : value) {
    if (item.is_object()) out.push_back(item);
  }
  return out;
}

}  // namespace api
