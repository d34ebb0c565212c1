/*
 * Works out the state of a lottery card from its raw JSON and builds the texts of its two dialogs.
 * lotteryTime brings the site's times into a form that can be parsed, notStarted and ended compare
 * them with the `now` the caller passes, and lotteryCanEnter combines both with the flags. Nothing
 * is stored between calls, so the result depends only on the arguments.
 */
#include "core/reader/article_lottery.h"

#include <QStringList>

#include "base/iso_time.h"
#include "base/regex.h"
#include "core/net/api.h"

namespace article_lottery {

namespace {
// Returns a copy, and null for a missing key or a value that is no object, so callers can chain
// lookups without checking first.
Json field(const Json& info, const char* key) {
  return info.is_object() && info.contains(key) ? info[key] : Json();
}

// A number, or a text holding an integer; else 0.
qint64 count(const Json& value) {
  if (value.is_string()) {
    bool ok = false;
    const qint64 n = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
    return ok ? n : 0;
  }
  return api::number(value);
}
}  // namespace

std::optional<QDateTime> lotteryTime(const Json& value) {
  QString text = api::text(value).trimmed();
  if (text.isEmpty()) return std::nullopt;
  // A text ending in "Z" or an offset such as "+0800" or "+08:00" is parsed as it is. Otherwise
  // the first space becomes "T" and the site's offset is added: a time part " 20:00:00" becomes
  // "T20:00:00+08:00", which is 12:00 UTC.
  static const Regex zoned(QStringLiteral(R"re((Z|[+-]\d\d:?\d\d)$)re"));
  if (!zoned.test(text)) {
    const qsizetype space = text.indexOf(u' ');
    if (space >= 0) text[space] = u'T';
    text += QStringLiteral("+08:00");
  }
  return iso_time::parse(text);
}

bool flag(const Json& info, const char* key) {
  const Json value = field(info, key);
  return value.is_boolean() && value.get<bool>();
}

bool notStarted(const Json& info, const QDateTime& now) {
  const auto start = lotteryTime(field(info, "start_at"));
  // The comparison is strict, so at the exact start time the lottery has started. A start that
  // can't be read never holds it back.
  return start && *start > now;
}

bool ended(const Json& info, const QDateTime& now) {
  if (flag(info, "is_finished")) return true;
  const auto end = lotteryTime(field(info, "end_at"));
  // Strict as well: at the exact end time it is still open, and without a readable end only the
  // flag closes it.
  return end && *end < now;
}

bool lotteryCanEnter(const Json& info, const QDateTime& now) {
  if (!info.is_object() || info.empty()) return false;
  if (flag(info, "participated") || flag(info, "is_finished") || flag(info, "is_published")) return false;
  return !notStarted(info, now) && !ended(info, now);
}

QString winnersText(const Json& info, const Json& winnerRows) {
  // The hash has no order of its own, so this list keeps the prizes in the order they first
  // appear.
  QList<qint64> order;
  QHash<qint64, QStringList> names;
  for (const Json& row : api::rows(winnerRows)) {
    const QString nickname = api::text(api::object(field(row, "user"))["nickname"]);
    // Skipped before the prize is registered, so a prize whose rows all lack a nickname gets no
    // paragraph.
    if (nickname.isEmpty()) continue;
    // The prize is an index into the lottery's "prizes", counted from 0. Number 1 and text "1"
    // fall into the same group.
    const qint64 prize = count(field(row, "prize"));
    if (!names.contains(prize)) order.append(prize);
    names[prize].append(nickname);
  }
  if (order.isEmpty()) return QStringLiteral("暂未公布中奖用户");
  const Json prizes = api::rows(field(info, "prizes"));
  QStringList paragraphs;
  for (const qint64 prize : order) {
    // An index outside the list, negative or too large, gets the general word in place of a name;
    // its winners are still listed.
    const QString name = prize >= 0 && prize < qint64(prizes.size())
                             ? api::text(field(prizes[size_t(prize)], "name"))
                             : QStringLiteral("奖品");
    paragraphs << name + QStringLiteral("：") + names[prize].join(QStringLiteral("，"));
  }
  return paragraphs.join(QStringLiteral("\n\n"));
}

QString confirmationText(const Json& info) {
  const QString name = api::text(field(info, "name"), QStringLiteral("抽奖活动"));
  const qint64 points = api::number(field(info, "point"));
  return name + u'\n' +
         (points < 1 ? QStringLiteral("本次参与无需积分。")
                     : QStringLiteral("将扣除 ") + QString::number(points) + QStringLiteral(" 点积分。"));
}

}  // namespace article_lottery
