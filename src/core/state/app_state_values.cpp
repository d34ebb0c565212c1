/*
 * Converts JSON to Qt variants by recursion, and classifies a failure by rethrowing it to see
 * which handler takes it, an answer that also decides the user's text.
 */
#include "core/state/app_state_values.h"

#include <QVariantList>
#include <QVariantMap>

#include "base/failure.h"
#include "core/net/api.h"
#include "engine/method_channel.h"

namespace state_values {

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
    // Unsigned numbers keep their own type, so a value above the qint64 maximum is not turned
    // negative.
    case Json::value_t::number_unsigned:
      return quint64(value.get<std::uint64_t>());
    case Json::value_t::number_float:
      return value.get<double>();
    // Null ends here and becomes an invalid QVariant; in a map its key is still present.
    default:
      return {};
  }
}

QString userText(const std::exception_ptr& failure) {
  return ioFailure(failure) ? offlineText : api::failureText(failure);
}

bool ioFailure(const std::exception_ptr& failure) {
  try {
    // The pointer must hold an exception: rethrowing a null one is undefined behaviour.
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

}  // namespace state_values
