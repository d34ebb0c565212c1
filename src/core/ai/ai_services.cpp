/*
 * Holds one process-wide set of replaceable functions for page parsing and translation. Callers
 * fetch it through services(); setServices() swaps the whole set after filling its gaps with the
 * defaults, so no function in it is ever empty.
 */
#include "core/ai/ai_services.h"

#include "base/failure.h"
#include "base/json.h"
#include "core/translation/translation.h"

namespace ai {

namespace {

Services defaults() {
  Services s;
  s.desktopSourceUri = [](const QString& address) { return address; };
  // Both page parsers throw until real ones are installed, so a caller gets an ordinary ApiFailure
  // and not an empty std::function call.
  s.parseSourceDocument = [](const QString&, const QString&) -> Json {
    throw ApiFailure(422, QStringLiteral("网页没有可读取的介绍"));
  };
  s.parseSteamSource = [](const Json&, const QString&) -> Json {
    throw ApiFailure(422, QStringLiteral("网页没有可读取的介绍"));
  };
  s.orderedBody = [](const Json& blocks) { return translation::orderedBody(blocks); };
  s.plan = [](const Json& sources) {
    const translation::TranslationPlan plan(sources);
    TranslationJob job;
    for (const auto& batch : plan.batches())
      job.batches.append(translation::TranslationPlan::batchJson(batch));
    // assemble gets this state back and reads it with the translation plan's own code. Replace
    // plan and assemble together unless the state keeps the same form.
    job.state = plan.rangesJson();
    return job;
  };
  s.assemble = [](const TranslationJob& job, const Json& sources, const QString& type,
                  const QMap<QString, QString>& translations) {
    return translation::TranslationPlan::assembleFrom(job.state, sources, type, translations);
  };
  s.parseTranslations = [](const Json& content, const Json& batch) {
    return translation::parseTranslations(content, batch);
  };
  return s;
}

// Built on first use, so it is ready even when called during the start-up of other static objects.
Services& current() {
  static Services installed = defaults();
  return installed;
}

}  // namespace

const Services& services() { return current(); }

// Gaps are filled from fresh defaults, not from what is installed now: a second call that sets
// only `plan` puts the throwing page parsers back.
void setServices(Services replacement) {
  const Services fallback = defaults();
  if (!replacement.desktopSourceUri) replacement.desktopSourceUri = fallback.desktopSourceUri;
  if (!replacement.parseSourceDocument) replacement.parseSourceDocument = fallback.parseSourceDocument;
  if (!replacement.parseSteamSource) replacement.parseSteamSource = fallback.parseSteamSource;
  if (!replacement.orderedBody) replacement.orderedBody = fallback.orderedBody;
  if (!replacement.plan) replacement.plan = fallback.plan;
  if (!replacement.assemble) replacement.assemble = fallback.assemble;
  if (!replacement.parseTranslations) replacement.parseTranslations = fallback.parseTranslations;
  // Assigned in place, so a reference obtained earlier from services() sees the new functions.
  // Nothing here locks, so the swap must not overlap with calls on another thread.
  current() = std::move(replacement);
}

}  // namespace ai
