#pragma once
// The rules of an article's lottery card: its times (site times are UTC+8 unless they carry a
// zone), whether one can still take part, and the winners grouped by prize.
#include <QDateTime>
#include <QString>
#include <optional>

#include "base/json.h"

namespace article_lottery {

// "start_at" and "end_at": a site time, or any zoned ISO-8601 time; nothing when empty or unreadable.
std::optional<QDateTime> lotteryTime(const Json& value);
// Not empty, not taken part, neither finished nor published, started (or no readable start) and
// not ended (or no readable end).
bool lotteryCanEnter(const Json& info, const QDateTime& now);

// Only the JSON value true counts as set.
bool flag(const Json& info, const char* key);
bool notStarted(const Json& info, const QDateTime& now);
bool ended(const Json& info, const QDateTime& now);

// The text of the winners dialog: one paragraph per prize in the order the rows name them, the
// prize's name (else "奖品"), "：" and the nicknames joined by "，"; "暂未公布中奖用户" when none.
QString winnersText(const Json& info, const Json& winnerRows);

// The confirmation's text: the name, a line break, the cost in points.
QString confirmationText(const Json& info);

}  // namespace article_lottery
