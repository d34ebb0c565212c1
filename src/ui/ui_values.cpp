/*
 * Converts a QML value to JSON by its meta type, recursing through maps and lists. A value that
 * matches no case is tried as a map, then as a string, and otherwise becomes null.
 */
#include "ui/ui_values.h"

#include <QJSValue>
#include <QVariantList>
#include <QVariantMap>
#include <cmath>

namespace ui_values {

Json fromVariant(const QVariant& input) {
  QVariant value = input;
  // A script value is unwrapped first, because the switch below knows plain Qt types.
  if (value.metaType() == QMetaType::fromType<QJSValue>()) value = value.value<QJSValue>().toVariant();
  switch (value.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
      return Json();
    case QMetaType::Bool:
      return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
      const double number = value.toDouble();
      // Script numbers may arrive as doubles: 3.0 becomes the integer 3, while 2.5 stays a double.
      // The bound lies below 2^53, so the cast is exact.
      if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9.0e15)
        return static_cast<qint64>(number);
      return number;
    }
    case QMetaType::QString:
      return value.toString().toStdString();
    case QMetaType::QVariantMap: {
      Json out = Json::object();
      const QVariantMap map = value.toMap();
      for (auto it = map.begin(); it != map.end(); ++it)
        out[it.key().toStdString()] = fromVariant(it.value());
      return out;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
      Json out = Json::array();
      for (const QVariant& item : value.toList()) out.push_back(fromVariant(item));
      return out;
    }
    default:
      // Map comes before string, so a type convertible to both keeps its fields.
      if (value.canConvert<QVariantMap>()) return fromVariant(QVariant(value.toMap()));
      if (value.canConvert<QString>()) return value.toString().toStdString();
      return Json();
  }
}

}  // namespace ui_values
