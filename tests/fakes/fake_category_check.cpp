/*
 * Picks one candidate out of the catalog that a request carries as JSON text behind a fixed
 * heading. replyFor leaves with nullopt at the first check that fails, then tries its preferences
 * in turn until chosen points into the parsed candidates. The choice travels as dumped JSON inside
 * notes, while edits and metadata stay empty.
 */
#include "fake_category_check.h"

#include <QString>
#include <QStringList>

using Json = nlohmann::ordered_json;

namespace fake_category_check {

namespace {

QString textOf(const Json& object, const char* key) {
  // The key must be known to exist before object[key], because the const operator[] does not
  // insert a missing one.
  if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return {};
  return QString::fromStdString(object[key].get<std::string>());
}

const QString catalogHead = QStringLiteral("官网完整候选目录：");
const QString traitsHead = QStringLiteral("已知资源属性：");

}  // namespace

std::optional<Json> replyFor(const Json& request) {
  if (textOf(request, "task") != QStringLiteral("preflight")) return std::nullopt;
  const Json segments = request.value("segments", Json::array());
  if (!segments.is_array() || segments.size() < 2) return std::nullopt;
  const QString catalog = textOf(segments[1], "text");
  if (!catalog.startsWith(catalogHead)) return std::nullopt;
  // With exceptions off, malformed text gives a discarded value, which is no array and so also
  // ends in nullopt.
  const Json candidates = Json::parse(catalog.mid(catalogHead.size()).toStdString(), nullptr, false);
  if (!candidates.is_array() || candidates.empty()) return std::nullopt;

  QString traits;
  // If several lines carry the heading, the last one wins.
  for (const QString& line : textOf(segments[0], "text").split(QLatin1Char('\n')))
    if (line.startsWith(traitsHead)) traits = line.mid(traitsHead.size());
  static const QStringList versions{"汉化", "生肉", "安卓游戏", "游戏补丁", "游戏存档"};

  const Json* chosen = nullptr;
  for (const Json& candidate : candidates) {
    const QString last = textOf(candidate, "path").split(QStringLiteral(" / ")).last();
    if (!traits.isEmpty() && traits.contains(last)) {
      chosen = &candidate;
      break;
    }
  }
  QString reason = QStringLiteral("资源属性中写明了版本，选择对应子分类");
  if (!chosen) {
    for (const Json& candidate : candidates) {
      const QString path = textOf(candidate, "path");
      bool stated = false;
      for (const QString& word : versions) stated = stated || path.contains(word);
      if (!stated) {
        chosen = &candidate;
        break;
      }
    }
    reason = QStringLiteral("资源版本尚未确认，只选择大类");
  }
  // Every path held a version word; the earlier empty check guarantees an element 0.
  if (!chosen) chosen = &candidates[0];
  const Json note{{"category_ids", Json::array({chosen->value("id", Json())})},
                  {"reason", reason.toStdString()}};
  return Json{{"edits", Json::array()}, {"metadata", Json::array()}, {"notes", Json::array({note.dump()})}};
}

}  // namespace fake_category_check
