#pragma once
// References to site polls and lotteries from a post body: the list reads behind the reference
// dialog (the site's lotteries, or the author's own polls), the rows as the dialog shows them,
// and the poll form that creates or edits a poll on the site.
#include <QList>
#include <QString>
#include <optional>

#include "base/json.h"

namespace editor_references {

inline constexpr int perPage = 15;
inline constexpr int maxPages = 100000;
inline const QString accountSwitched = QStringLiteral("账号已切换，请关闭后重试");

// "lottery/list" or "poll/list".
QString listPath(bool lottery);
// page, per_page, user_id (polls only), search (only when not blank, trimmed), include "user".
Json listParameters(bool lottery, qint64 userId, int page, const QString& search);

struct ListPage {
  Json rows = Json::array();
  int pages = 1;
};
// The rows under "data" and "meta" → "pagination" → "total_pages" clamped to 1..100000.
ListPage readList(const Json& answer);

// "#" + id, two blanks, the lottery's "name" or the poll's "title".
QString rowTitle(const Json& row, bool lottery);
// "已开奖" / "未开奖", or "图片模式" / "文本模式" + " · " + "多选" / "单选".
QString rowSubtitle(const Json& row, bool lottery);

struct PollOption {
  Json data = Json::object();  // the site's own map of the option; empty for a new one
  QString text;
  QString image;
};

struct PollForm {
  std::optional<Json> id;  // the poll's id as the site gave it; none for a new poll
  QString title;
  bool images = false;
  bool multi = false;
  QString max = QStringLiteral("0");
  QString start;
  QString end;
  QList<PollOption> options;
};

// The form for a poll of "poll/info" ("data"), or for a new poll: switches on only for a site
// value of exactly true, the maximum as text ("0" when absent), the times as the site wrote
// them, one option per map of "options", then empty options until there are two.
PollForm pollForm(const std::optional<Json>& poll);
// The raw poll map that the poll payload rule validates: "id" (edits only), "title", "options"
// (each a copy of its site map with "text" and "image" set), "image_mode", "multi_select",
// "max_select", "start_at", "end_at".
Json rawPoll(const PollForm& form);

}  // namespace editor_references
