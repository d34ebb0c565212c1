#pragma once
// What the AI transport and the AI drafts use of the workbench's source-page parser and of the
// translation plan. The translation functions default to the translation core; the page parsers
// are installed by the workbench with ai::setServices (until then no page is readable). A function
// left empty in a replacement keeps the default.
#include <QList>
#include <QMap>
#include <QString>
#include <functional>

#include "base/json.h"

namespace ai {

struct TranslationJob {
  QList<Json> batches;  // each a JSON list of pieces {"id", "text"}
  Json state;           // whatever the plan keeps to reassemble the text blocks
};

struct Services {
  // A store's touch-page address to its desktop page; anything else unchanged.
  std::function<QString(const QString& address)> desktopSourceUri;
  // The SourceMaterial of a page (text, page address); ApiFailure 422/413 when unreadable.
  std::function<Json(const QString& text, const QString& address)> parseSourceDocument;
  // The SourceMaterial of a game store application's "data" object.
  std::function<Json(const Json& data, const QString& address)> parseSteamSource;
  // The HTML of a block list in order.
  std::function<QString(const Json& blocks)> orderedBody;
  // The translation pieces of the sources' text blocks, in batches.
  std::function<TranslationJob(const Json& sources)> plan;
  // The translated draft; ApiFailure 502 when a piece has no translation.
  std::function<Json(const TranslationJob& job, const Json& sources, const QString& type,
                     const QMap<QString, QString>& translations)>
      assemble;
  // One batch's translations by piece id from a model's answer content.
  std::function<QMap<QString, QString>(const Json& content, const Json& batch)> parseTranslations;
};

const Services& services();
void setServices(Services replacement);

}  // namespace ai
