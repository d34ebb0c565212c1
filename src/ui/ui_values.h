#pragma once
// QML values back to JSON at the view boundary: maps as objects, lists as arrays, whole numbers as
// integers.
#include <QVariant>

#include "base/json.h"

namespace ui_values {
Json fromVariant(const QVariant& value);
}
