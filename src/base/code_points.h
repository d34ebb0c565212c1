#pragma once
// Text limits count Unicode code points, not UTF-16 units: a surrogate pair is one, and so is a
// lone surrogate.
#include <QString>
#include <QStringView>

namespace code_points {

qsizetype count(QStringView text);
// The first `limit` code points of `text` (all of it when it is not longer); never splits a pair.
QString truncate(const QString& text, qsizetype limit);

}  // namespace code_points
