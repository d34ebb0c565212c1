/*
 * Translates between the site's JSON and what the reference dialog shows. One path builds the list
 * request, reads a page of the answer and words its rows; the other turns a poll into an editable
 * form and back into a raw map. The functions share no state, and whatever the form does not edit
 * in an option travels along in that option's `data`.
 */
#include "core/editor/editor_references.h"

#include <algorithm>

#include "base/spaces.h"

namespace editor_references {

namespace {

// A string is taken without the quotes that dump() would add; the number 12 becomes "12" and null
// an empty text.
QString textOf(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_null()) return {};
  return QString::fromStdString(value.dump());
}

}  // namespace

QString listPath(bool lottery) {
  return lottery ? QStringLiteral("lottery/list") : QStringLiteral("poll/list");
}

Json listParameters(bool lottery, qint64 userId, int page, const QString& search) {
  Json params = Json::object();
  params["page"] = page;
  params["per_page"] = perPage;
  if (!lottery) params["user_id"] = userId;
  const QString term = spaces::trimmed(search);
  if (!term.isEmpty()) params["search"] = term.toStdString();
  params["include"] = "user";
  return params;
}

ListPage readList(const Json& answer) {
  ListPage page;
  page.rows = api::rows(api::member(answer, "data"));
  const qint64 total =
      api::number(api::member(api::member(api::member(answer, "meta"), "pagination"), "total_pages"));
  // Clamped while still 64 bits wide, so the narrowing to int cannot overflow: 0 gives 1 page,
  // 250000 gives 100000.
  page.pages = int(std::clamp<qint64>(total, 1, maxPages));
  return page;
}

QString rowTitle(const Json& row, bool lottery) {
  return QStringLiteral("#") + textOf(api::member(row, "id")) + QStringLiteral("  ") +
         api::text(api::member(row, lottery ? "name" : "title"));
}

QString rowSubtitle(const Json& row, bool lottery) {
  // Only a JSON true counts as on; a 1 or the text "true" reads as off.
  const auto on = [&](const char* key) { return api::member(row, key) == Json(true); };
  if (lottery) return on("is_finished") ? QStringLiteral("已开奖") : QStringLiteral("未开奖");
  return (on("image_mode") ? QStringLiteral("图片模式") : QStringLiteral("文本模式")) +
         QStringLiteral(" · ") + (on("multi_select") ? QStringLiteral("多选") : QStringLiteral("单选"));
}

PollForm pollForm(const std::optional<Json>& poll) {
  PollForm form;
  if (poll && poll->is_object()) {
    const Json& p = *poll;
    // The id is kept as JSON, number or string alike, so that rawPoll() hands back the same type.
    // Without one the form stays that of a new poll.
    if (p.contains("id")) form.id = p["id"];
    form.title = api::text(api::member(p, "title"));
    form.images = api::member(p, "image_mode") == Json(true);
    form.multi = api::member(p, "multi_select") == Json(true);
    const Json& max = api::member(p, "max_select");
    form.max = max.is_null() ? QStringLiteral("0") : textOf(max);
    form.start = api::text(api::member(p, "start_at"));
    form.end = api::text(api::member(p, "end_at"));
    const Json& options = api::member(p, "options");
    // Entries that are not maps are skipped, and the form is then filled up to two options, which
    // also serves a new poll.
    if (options.is_array())
      for (const Json& option : options)
        if (option.is_object())
          form.options.append(PollOption{option, api::text(api::member(option, "text")),
                                         api::text(api::member(option, "image"))});
  }
  while (form.options.size() < 2) form.options.append(PollOption{});
  return form;
}

Json rawPoll(const PollForm& form) {
  Json raw = Json::object();
  if (form.id) raw["id"] = *form.id;
  raw["title"] = form.title.toStdString();
  Json options = Json::array();
  for (const PollOption& option : form.options) {
    // Starting from the site's own map keeps keys the form does not know, such as an option's id;
    // only "text" and "image" are overwritten.
    Json map = option.data.is_object() ? option.data : Json::object();
    map["text"] = option.text.toStdString();
    map["image"] = option.image.toStdString();
    options.push_back(std::move(map));
  }
  raw["options"] = std::move(options);
  raw["image_mode"] = form.images;
  raw["multi_select"] = form.multi;
  raw["max_select"] = form.max.toStdString();
  raw["start_at"] = form.start.toStdString();
  raw["end_at"] = form.end.toStdString();
  return raw;
}

}  // namespace editor_references
