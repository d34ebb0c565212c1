/*
 * Turns the assistant's inputs and its finished draft into the values shown, checked or handed on.
 * Before a job, splitLinks cuts the links field into addresses, sourceCacheKey names their cache
 * entries and checkBuiltinBudget refuses a request that is too large. Once a draft exists,
 * importRecord joins it with the confirmed facts, the sources and the user's choices, calling
 * organizedBody for the new body. The functions share no state and can be called in any order.
 */
#include "core/ai/assistant_values.h"

#include <algorithm>

#include "base/failure.h"
#include "base/regex.h"
#include "core/authoring/draft_record.h"
#include "core/submission/submission_extras.h"
#include "core/translation/translation.h"

namespace assistant {

namespace {

QString textOf(const Json& object, const char* key) { return api::text(api::member(object, key)); }

}  // namespace

QStringList splitLinks(const QString& field) {
  static const Regex space(QStringLiteral("\\s+"));
  QStringList links;
  qsizetype from = 0;
  const auto take = [&](qsizetype end) {
    // Leading, trailing or doubled white space gives an empty piece, which is skipped. For " a  b"
    // the first match takes nothing, the second takes "a", and the call after the loop takes "b".
    if (end > from) links.append(field.mid(from, end - from));
  };
  for (const RegexMatch& m : space.matchAll(field)) {
    take(m.start());
    from = m.end();
  }
  take(field.size());
  if (links.isEmpty() || links.size() > maxSources)
    throw ApiFailure(400, QStringLiteral("请输入1至3个HTTPS作品链接，每行一个"));
  return links;
}

QString sourceCacheKey(qint64 owner, const QString& link) {
  // The owner is part of the key, so the same link fetched for two accounts has two entries.
  return QStringLiteral("source:v2:") + QString::number(owner) + QLatin1Char(':') + link;
}

int blockCount(const Json& source, const char* kind) {
  int count = 0;
  for (const Json& block : api::rows(api::member(source, "blocks")))
    if (textOf(block, "kind") == QLatin1String(kind)) ++count;
  return count;
}

QString extractionStatus(const Json& sources, bool manual) {
  // Manual material is reported without counting, whatever the sources hold.
  if (manual) return QStringLiteral("已采用链接及手动素材，粘贴作品介绍后生成");
  qsizetype text = 0;
  int images = 0;
  int videos = 0;
  for (const Json& source : api::rows(sources)) {
    // The length is in UTF-16 units, summed over all sources.
    text += textOf(source, "text").size();
    images += blockCount(source, "image");
    videos += blockCount(source, "video");
  }
  return QStringLiteral("已提取完整介绍：") + QString::number(text) + QStringLiteral("字 / ") +
         QString::number(images) + QStringLiteral("张图片 / ") + QString::number(videos) +
         QStringLiteral("个视频，原文不会精简");
}

void checkBuiltinBudget(const Json& request) {
  const translation::TranslationPlan plan(translation::workingSources(request));
  // Measures the whole request as UTF-8, where a Chinese character takes three bytes. Eight
  // batches and 200000 bytes still pass; going over either limit fails.
  const auto bytes = request.dump(-1, ' ', false, Json::error_handler_t::replace).size();
  if (qsizetype(plan.batches().size()) > builtinBatches || qsizetype(bytes) > builtinRequestBytes)
    throw ApiFailure(
        413, QStringLiteral("详细介绍较长，内置免费预算无法完整翻译。请选择自定义AI，原文不会被截断"));
}

QString defaultTitle(const std::optional<AiDraft>& draft) {
  if (!draft) return {};
  QStringList urls;
  for (const Json& source : api::rows(api::member(draft->draft(), "sources")))
    urls.append(textOf(source, "url"));
  return submission_extras::withDlsiteIds(draft->title(), urls);
}

QString organizedBody(const AiDraft& draft, const Json& facts) {
  const Json list = api::rows(facts);
  // Without facts the body is returned untouched, with no empty list in front.
  if (list.empty()) return draft.body();
  QString html = QStringLiteral("<h3>作品资料</h3><ul>");
  for (const Json& fact : list) {
    html += QStringLiteral("<li>");
    // Label and value go through appendEscaped because they are put into HTML; the draft's body is
    // HTML already and is added as it is.
    ai::appendEscaped(html, textOf(fact, "label"));
    html += QStringLiteral("：");
    ai::appendEscaped(html, textOf(fact, "value"));
    html += QStringLiteral("</li>");
  }
  html += QStringLiteral("</ul>\n");
  html += draft.body();
  return html;
}

AiImport importRecord(const AiDraft& draft, const Json& facts, const Json& sourceMaterials,
                      const ImportChoices& choices) {
  AiDraft kept = api::rows(facts).empty() ? draft : draft.withOrganizedBody(organizedBody(draft, facts));
  // These start values are matched to AiImport's members by position, so a change to the order
  // there must be repeated here. All but the draft are then set by name.
  AiImport record{kept.withSourceMaterials(sourceMaterials),
                  false,
                  false,
                  false,
                  false,
                  std::nullopt,
                  {},
                  false,
                  false,
                  std::nullopt,
                  std::nullopt};
  record.replaceTitle = choices.replaceTitle;
  record.importBody = choices.importBody;
  record.replaceCover = choices.replaceCover;
  record.appendBody = choices.appendBody;
  record.categories = choices.categories;
  record.guideKind = choices.kind;
  record.guideAiImages = choices.aiImages;
  record.wholeBody = false;
  record.title = choices.title.trimmed();
  record.proofUrl = choices.proofUrl;
  return record;
}

bool appendOnly(const ImportChoices& choices) {
  // An empty category set still counts as a choice, since the test is whether the optional holds a
  // value. importBody is not consulted.
  return choices.appendBody && !choices.replaceTitle && !choices.replaceCover && !choices.categories;
}

}  // namespace assistant
