#include "core/ai/ai_services.h"

#include "base/failure.h"
#include "base/json.h"

namespace ai {

namespace {

Services defaults() {
  Services s;
  s.desktopSourceUri = [](const QString& address) { return address; };
  s.parseSourceDocument = [](const QString&, const QString&) -> Json {
    throw ApiFailure(422, QStringLiteral("网页没有可读取的介绍"));
  };
  s.parseSteamSource = [](const Json&, const QString&) -> Json {
    throw ApiFailure(422, QStringLiteral("网页没有可读取的介绍"));
  };
  s.orderedBody = [](const Json& blocks) {
    QString html;
    for (const auto& block : api::rows(blocks))
      html += QStringLiteral("<p>") + api::text(block.value("text", Json())).toHtmlEscaped() +
              QStringLiteral("</p>\n");
    return html;
  };
  s.plan = [](const Json&) { return TranslationJob{}; };
  s.assemble = [](const TranslationJob&, const Json&, const QString&, const QMap<QString, QString>&) -> Json {
    throw ApiFailure(502, QStringLiteral("翻译未完成，原文已保留"));
  };
  s.parseTranslations = [](const Json&, const Json&) -> QMap<QString, QString> {
    throw ApiFailure(502, QStringLiteral("模型没有返回有效翻译JSON，原文已保留"));
  };
  return s;
}

Services& current() {
  static Services installed = defaults();
  return installed;
}

}  // namespace

const Services& services() { return current(); }

void setServices(Services replacement) {
  const Services fallback = defaults();
  if (!replacement.desktopSourceUri) replacement.desktopSourceUri = fallback.desktopSourceUri;
  if (!replacement.parseSourceDocument) replacement.parseSourceDocument = fallback.parseSourceDocument;
  if (!replacement.parseSteamSource) replacement.parseSteamSource = fallback.parseSteamSource;
  if (!replacement.orderedBody) replacement.orderedBody = fallback.orderedBody;
  if (!replacement.plan) replacement.plan = fallback.plan;
  if (!replacement.assemble) replacement.assemble = fallback.assemble;
  if (!replacement.parseTranslations) replacement.parseTranslations = fallback.parseTranslations;
  current() = std::move(replacement);
}

}  // namespace ai
