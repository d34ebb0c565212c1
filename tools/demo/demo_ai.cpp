/*
 * Puts a fake translator and one fixed store page on the demo service. The translator works line
 * by line from a table whose keys are the sentences of that store page, so the two texts must be
 * changed together. The service's own origin is then entered in the deployment as the store host,
 * next to the handler that answers for it.
 */
#include "demo_ai.h"

#include <QHash>
#include <QStringList>

#include "fake_deployment.h"
#include "fake_server.h"
#include "fake_service_ai.h"

using Json = nlohmann::ordered_json;

namespace {

// The demo work's store introduction, paragraph by paragraph, and its translation.
const QHash<QString, QString>& phrases() {
  // Keys must match a trimmed line exactly, with case and full stop; a sentence that differs in
  // one character falls through to the marked form.
  static const QHash<QString, QString> table = {
      {QStringLiteral(
           "Lantern Harbor is a cozy exploration game about a lighthouse keeper and the town below."),
       QStringLiteral("《灯港》是一款温馨的探索游戏，讲述灯塔看守人与山下小镇的故事。")},
      {QStringLiteral("Repair the old lighthouse, trade with fishing boats and light the way home for the "
                      "travellers lost at sea."),
       QStringLiteral("修复旧灯塔，与渔船交易，为迷失海上的旅人点亮回家的路。")},
      {QStringLiteral("Features"), QStringLiteral("游戏特色")},
      {QStringLiteral("Hand-painted seasons that change the harbor every week."),
       QStringLiteral("手绘的四季，每周都会改变港口的样貌。")},
      {QStringLiteral("Over 40 townsfolk with their own stories and schedules."),
       QStringLiteral("40 余位镇民，各有自己的故事与作息。")},
      {QStringLiteral("A calm soundtrack recorded with real sea sounds."),
       QStringLiteral("以真实海浪声录制的舒缓原声。")},
  };
  return table;
}

// Tests for ASCII letters alone: "40" or "—" counts as having none, and so does an accented letter
// by itself.
bool hasLatin(const QString& text) {
  for (const QChar c : text)
    if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
      return true;
  return false;
}

// Line by line: known sentences from the table, Chinese as it is, anything else marked.
QString translate(const QString& text) {
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines) {
    const QString key = line.trimmed();
    // Blank and letterless lines keep their spaces, while a translated line loses its indentation
    // because the trimmed key or table value replaces it.
    if (key.isEmpty() || !hasLatin(key)) continue;
    line = phrases().value(key, QStringLiteral("（译文）") + key);
  }
  return lines.join(QLatin1Char('\n'));
}

// The answer is an object keyed by the work's id as text, holding a success flag beside the data.
Json storeDetails() {
  return Json{
      {"2048",
       {{"success", true},
        {"data",
         {{"name", "Lantern Harbor"},
          {"type", "game"},
          {"short_description",
           "Lantern Harbor is a cozy exploration game about a lighthouse keeper and the town below."},
          {"detailed_description",
           "<p>Lantern Harbor is a cozy exploration game about a lighthouse keeper and the town below.</p>"
           "<p>Repair the old lighthouse, trade with fishing boats and light the way home for the "
           "travellers lost at sea.</p><h2>Features</h2><ul><li>Hand-painted seasons that change the "
           "harbor every week.</li><li>Over 40 townsfolk with their own stories and schedules.</li>"
           "<li>A calm soundtrack recorded with real sea sounds.</li></ul>"},
          {"header_image",
           "https://shared.akamai.steamstatic.com/store_item_assets/steam/apps/2048/header.jpg"},
          {"developers", Json::array({"Tidewater Studio"})},
          {"release_date", {{"date", "2026 年 3 月 14 日"}}}}}}}};
}

}  // namespace

void serveDemoAi(FakeServer& service, FakeDeployment& deployment) {
  static FakeAiService ai(service, translate);  // lives as long as the demo server
  ai.remaining = 99;
  ai.sharedRemaining = 9999;
  service.on("GET", "/api/appdetails", FakeReply::json(storeDetails()));
  deployment.publicWeb.insert(QStringLiteral("steam_api_origin"), service.origin());
}
