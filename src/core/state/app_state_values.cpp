#include "core/state/app_state_values.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>

#include "core/net/api.h"
#include "engine/method_channel.h"

namespace state_values {

Json member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? Json() : *it;
}

QVariant toVariant(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      QVariantMap map;
      for (auto it = value.begin(); it != value.end(); ++it) {
        map.insert(QString::fromStdString(it.key()), toVariant(it.value()));
      }
      return map;
    }
    case Json::value_t::array: {
      QVariantList list;
      list.reserve(qsizetype(value.size()));
      for (const Json& item : value) list.append(toVariant(item));
      return list;
    }
    case Json::value_t::string:
      return QString::fromStdString(value.get<std::string>());
    case Json::value_t::boolean:
      return value.get<bool>();
    case Json::value_t::number_integer:
      return qint64(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return quint64(value.get<std::uint64_t>());
    case Json::value_t::number_float:
      return value.get<double>();
    default:
      return {};
  }
}

QString userText(const std::exception_ptr& failure) {
  return ioFailure(failure) ? offlineText : api::failureText(failure);
}

bool ioFailure(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const NetworkError&) {
    return true;
  } catch (const TimeoutError&) {
    return true;
  } catch (const FileFailure&) {
    return true;
  } catch (...) {
    return false;
  }
}

std::optional<QDateTime> parseDateTime(const QString& input) {
  static const QRegularExpression pattern(QStringLiteral(
      "^(\\d{4})-(\\d{2})-(\\d{2})[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?(Z|[+-]\\d{2}:?\\d{2})?$"));
  const auto match = pattern.match(input.trimmed());
  if (!match.hasMatch()) return std::nullopt;
  const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
  const int ms = match.captured(7).isEmpty() ? 0 : match.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt();
  const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), ms);
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  const QString zone = match.captured(8);
  if (zone.isEmpty()) return QDateTime(date, time);
  if (zone == QLatin1String("Z")) return QDateTime(date, time, QTimeZone::utc());
  QString digits = zone.mid(1);
  digits.remove(QLatin1Char(':'));
  const int offset = (digits.left(2).toInt() * 60 + digits.mid(2).toInt()) * 60 * (zone[0] == QLatin1Char('-') ? -1 : 1);
  return QDateTime(date, time, QTimeZone(offset));
}

QString localStamp(const QDateTime& at) {
  return at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

}  // namespace state_values
