#include "core/net/api.h"

#include "engine/method_channel.h"
#include "engine/reply_progress.h"

#include <sodium.h>

#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <coroutine>
#include <limits>
#include <memory>
#include <optional>

#include "core/config/deployment.h"

ApiFailure::ApiFailure(int code, QString message)
    : failureCode(code), failureMessage(std::move(message)), utf8(failureMessage.toUtf8()) {}

FormatError::FormatError(QString message) : text(std::move(message)), utf8(text.toUtf8()) {}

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

QString failureText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiFailure& failure) {
    return failure.message();
  } catch (const FormatError& failure) {
    return failure.message();
  } catch (const engine::ChannelError& failure) {
    return failure.message;
  } catch (const std::exception& failure) {
    return QString::fromUtf8(failure.what());
  } catch (...) {
    return QStringLiteral("未知错误");
  }
}

QString nonce() {
  unsigned char bytes[12];
  randombytes_buf(bytes, sizeof bytes);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
}

QCoro::Task<QByteArray> bounded(QNetworkReply* reply, qint64 max, std::chrono::milliseconds idle) {
  QPointer<QNetworkReply> live(reply);
  QByteArray body;
  for (;;) {
    if (!live) throw NetworkError("reply deleted");
    const qint64 available = live->bytesAvailable();
    if (available > 0) {
      // Never take more than one byte past the limit into memory.
      const QByteArray chunk = live->read(std::min(available, max - body.size() + 1));
      if (body.size() + chunk.size() > max) {
        live->abort();
        throw ApiFailure(413, QStringLiteral("返回内容过大"));
      }
      body += chunk;
      continue;
    }
    if (live->isFinished()) co_return body;
    const bool progressed = co_await engine::ReplyProgress(live.data(), idle);
    if (!progressed) {
      if (live) live->abort();
      throw TimeoutError();
    }
  }
}

bool safeExternal(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == u"magnet") return true;
  if (scheme != u"http" && scheme != u"https") return false;
  // Any "@" in the authority is user information, even an empty one.
  return !url.host().isEmpty() && !url.authority(QUrl::FullyEncoded).contains(u'@');
}

qint64 articleId(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().toLower() != u"https") return 0;
  if (url.authority(QUrl::FullyEncoded).contains(u'@')) return 0;
  // The site's own port: 443 in production, another one for a private deployment.
  const QUrl site(deployment::current().siteOrigin);
  if (url.host().toLower() != site.host().toLower()) return 0;
  if (url.port(443) != site.port(443)) return 0;
  const QString path = url.path(QUrl::FullyEncoded);
  static const QString prefix = QStringLiteral("/archives/");
  if (!path.startsWith(prefix)) return 0;
  QStringView digits = QStringView(path).mid(prefix.size());
  if (digits.endsWith(u'/')) digits.chop(1);
  if (digits.isEmpty()) return 0;
  for (QChar c : digits) {
    if (c < u'0' || c > u'9') return 0;
  }
  return parseInteger(digits).value_or(0);
}

ImageType uploadImageType(const QByteArray& bytes) {
  auto has = [&bytes](QByteArrayView signature, qsizetype offset) {
    return bytes.size() >= offset + signature.size() &&
           QByteArrayView(bytes).sliced(offset, signature.size()) == signature;
  };
  if (has(QByteArrayView("\x89PNG\r\n\x1a\n", 8), 0))
    return {QStringLiteral("png"), QStringLiteral("image/png")};
  if (has("GIF8", 0)) return {QStringLiteral("gif"), QStringLiteral("image/gif")};
  if (has("RIFF", 0) && has("WEBP", 8)) return {QStringLiteral("webp"), QStringLiteral("image/webp")};
  return {QStringLiteral("jpg"), QStringLiteral("image/jpeg")};
}

}  // namespace api
