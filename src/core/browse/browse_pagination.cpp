/*
 * Reads the page count out of a list answer and checks typed page numbers against such a count.
 */
#include "core/browse/browse_pagination.h"

#include "core/browse/site_records.h"
#include "core/net/api.h"

namespace browse_pagination {

int browsePageCount(const Json& answer) {
  const Json meta = api::object(site_records::member(answer, "meta"));
  const Json pagination = api::object(site_records::member(meta, "pagination"));
  const qint64 count = api::number(site_records::member(pagination, "total_pages"));
  // Capping happens in 64 bits before the cast, as a larger count might not fit an int.
  return count < 1 ? 1 : int(std::min<qint64>(count, 1'000'000'000));
}

std::optional<int> jumpTarget(const QString& text, int count) {
  const QString digits = text.trimmed();
  // At most nine digits keeps toInt from overflowing. The digit test below refuses signs and
  // non-ASCII digits, so "+5" gives nothing while "007" is page 7.
  if (digits.isEmpty() || digits.size() > 9) return std::nullopt;
  for (QChar c : digits) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  }
  const int target = digits.toInt();
  if (target < 1 || target > count) return std::nullopt;
  return target;
}

QString jumpError(int count) { return QStringLiteral("请输入 1\u2013%1 页").arg(count); }

}  // namespace browse_pagination
