/*
 * Turns JSON from the AI side into a checked draft and renders that draft as the HTML body of a
 * post. parse() accepts two shapes, a translated one with a "blocks" array and an organized one
 * with summary, metadata and sections, and rebuilds either from known keys. body() later reads the
 * rebuilt JSON, escaping the texts it places itself and leaving block lists to
 * services().orderedBody(). The with... methods return changed copies, so an existing draft keeps
 * its content.
 */
#include "core/ai/ai_draft.h"

#include <QStringList>

#include "base/failure.h"
#include "base/json.h"
#include "base/regex.h"
#include "core/ai/address_check.h"
#include "core/ai/ai_services.h"
#include "core/html/dom.h"

namespace ai {

void appendEscaped(QString& out, QStringView text) { html::appendFullEscape(out, text); }

QString aiEscape(const QString& text) {
  QString out;
  out.reserve(text.size());
  appendEscaped(out, text);
  return out;
}

// The keys are also the types parse() accepts for an organized draft, except "auto", which is a
// choice for the user and no result.
const QList<QPair<QString, QString>>& workKinds() {
  static const QList<QPair<QString, QString>> kinds = {
      {QStringLiteral("auto"), QStringLiteral("自动识别")},
      {QStringLiteral("game"), QStringLiteral("游戏")},
      {QStringLiteral("comic"), QStringLiteral("漫画 / 同人志")},
      {QStringLiteral("asmr"), QStringLiteral("ASMR / 音声")},
      {QStringLiteral("animation"), QStringLiteral("动画")},
      {QStringLiteral("other"), QStringLiteral("其他作品")},
  };
  return kinds;
}

}  // namespace ai

namespace {

ApiFailure fail(int code, const char* message) { return ApiFailure(code, QString::fromUtf8(message)); }

// `object` must really be a JSON object: value() throws a JSON type error on anything else, not an
// ApiFailure. Callers therefore check or skip non-objects first.
QString textOf(const Json& object, const char* key) { return api::text(object.value(key, Json())); }

// Called for its exceptions alone: aiSourceUrl() throws ApiFailure 400 on a refused address. An
// empty cover is allowed, an empty url is not.
void checkSources(const Json& sources) {
  for (const auto& source : sources) {
    if (!source.is_object()) continue;
    ai::aiSourceUrl(textOf(source, "url"));
    const QString cover = textOf(source, "cover");
    if (!cover.isEmpty()) ai::aiSourceUrl(cover);
  }
}

bool hasObject(const Json& list) {
  if (!list.is_array()) return false;
  for (const auto& item : list)
    if (item.is_object()) return true;
  return false;
}

// A text as paragraphs: split at runs of line breaks, blank pieces left out.
QString paragraphs(const QString& text) {
  // A whole run of breaks is one match, so "a\r\n\r\nb" makes two paragraphs, with no empty one
  // between them.
  static const Regex breaks(QStringLiteral("[\\r\\n]+"));
  QStringList out;
  qsizetype from = 0;
  auto take = [&](qsizetype end) {
    const QString piece = text.mid(from, end - from);
    if (!piece.trimmed().isEmpty())
      out.append(QStringLiteral("<p>") + ai::aiEscape(piece) + QStringLiteral("</p>"));
  };
  for (const auto& m : breaks.matchAll(text)) {
    take(m.start());
    from = m.end();
  }
  // The piece after the last break, or the whole text when there is no break.
  take(text.size());
  return out.join(QLatin1Char('\n'));
}

}  // namespace

namespace {

// The sources as the draft keeps them: "url" and "cover" of each object, nothing else.
Json cleanSources(const Json& sources) {
  Json cleaned = Json::array();
  for (const auto& source : sources) {
    if (!source.is_object()) continue;
    Json kept = Json::object();
    kept["url"] = textOf(source, "url").toStdString();
    kept["cover"] = textOf(source, "cover").toStdString();
    cleaned.push_back(std::move(kept));
  }
  return cleaned;
}

// One block of a translated draft with only the keys its kind is drawn with.
Json cleanBlock(const Json& block) {
  static const char* const textKeys[] = {"kind", "text"};
  static const char* const imageKeys[] = {"kind", "url", "alt"};
  static const char* const videoKeys[] = {"kind", "url", "title", "embed", "poster", "source_url"};
  const QString kind = textOf(block, "kind");
  Json kept = Json::object();
  // Generic because the key arrays differ in length. A key the block lacks stays absent instead of
  // becoming null.
  const auto take = [&](const auto& keys) {
    for (const char* key : keys)
      if (block.contains(key)) kept[key] = block.at(key);
  };
  if (kind == QLatin1String("image"))
    take(imageKeys);
  else if (kind == QLatin1String("video"))
    take(videoKeys);
  else
    take(textKeys);
  return kept;
}

}  // namespace

// Untrusted drafts keep only the keys checked here: anything else the model or the service adds
// (an "organized_html" among them, which would replace the escaped body) is dropped.
AiDraft AiDraft::parse(const Json& input) {
  const Json draft = api::object(input);
  const Json blocks = draft.value("blocks", Json());
  // An array here selects the translated shape; a "blocks" of any other type is ignored and the
  // draft must pass as an organized one.
  if (blocks.is_array()) {
    if (!draft.value("title", Json()).is_string()) throw fail(502, "译文结构错误");
    // A separate pass, so that every block is known to be an object before textOf() reads from it.
    for (const auto& block : blocks)
      if (!block.is_object()) throw fail(502, "译文结构错误");
    for (const auto& block : blocks) {
      const QString kind = textOf(block, "kind");
      if (kind == QLatin1String("image") || kind == QLatin1String("video")) {
        ai::aiSourceUrl(textOf(block, "url"));
        continue;
      }
      static const QStringList textKinds = {QStringLiteral("p"), QStringLiteral("h2"), QStringLiteral("h3"),
                                            QStringLiteral("li"), QStringLiteral("quote")};
      // The raw values are tested for being strings, so a number or null is refused whatever its
      // text form would be.
      if (!block.value("kind", Json()).is_string() || !textKinds.contains(kind) ||
          !block.value("text", Json()).is_string())
        throw fail(502, "译文段落错误");
    }
    const Json sources = draft.value("sources", Json());
    // Makes sure there is an array with at least one object. The two helpers that follow skip
    // other entries silently, so without this a draft could end up with no source.
    if (!hasObject(sources)) throw fail(502, "译文缺少来源");
    checkSources(sources);
    Json kept = Json::array();
    for (const auto& block : blocks) kept.push_back(cleanBlock(block));
    // Measured on the cleaned blocks, the same ones body() will render. The limit is in UTF-16
    // units, and exactly 1000000 still passes.
    if (ai::services().orderedBody(kept).size() > 1000000)
      throw fail(413, "译文超出编辑器容量，原文已保留，不会截断");
    // The members a translation has no use for are filled in empty, so both shapes offer the same
    // keys. body() takes "blocks" instead of the summary and adds nothing for the empty lists.
    Json clean = Json::object();
    clean["type"] = textOf(draft, "type").toStdString();
    clean["title"] = draft.at("title");
    clean["summary"] = "";
    clean["metadata"] = Json::array();
    clean["sections"] = Json::array();
    clean["tags"] = Json::array();
    clean["sources"] = cleanSources(sources);
    clean["blocks"] = std::move(kept);
    clean["translated"] = true;
    return AiDraft(std::move(clean));
  }

  // An "error" of null counts as no error.
  if (draft.contains("error") && !draft.at("error").is_null()) throw fail(502, "未获得有效的作品草稿");
  const QString type = textOf(draft, "type");
  bool kindKnown = false;
  for (const auto& kind : ai::workKinds()) kindKnown = kindKnown || kind.first == type;
  const Json title = draft.value("title", Json());
  // The three lists are known to be arrays after this, which the at() calls and loops below rely
  // on.
  if (!draft.value("type", Json()).is_string() || !kindKnown || type == QLatin1String("auto") ||
      !title.is_string() || api::text(title).trimmed().isEmpty() ||
      !draft.value("summary", Json()).is_string() || !draft.value("metadata", Json()).is_array() ||
      !draft.value("sections", Json()).is_array() || !draft.value("tags", Json()).is_array())
    throw fail(502, "未获得有效的作品草稿");
  const Json sources = draft.value("sources", Json());
  if (!hasObject(sources)) throw fail(502, "草稿没有来源");
  checkSources(sources);
  // Objects with wrong members are looked for first, in both lists, and entries that are no
  // objects only afterwards. Metadata of ["x", {"label": 1}] therefore reports the format error,
  // not the incomplete field.
  for (const auto& entry : draft.at("metadata"))
    if (entry.is_object() &&
        (!entry.value("label", Json()).is_string() || !entry.value("value", Json()).is_string()))
      throw fail(502, "作品信息格式错误");
  for (const auto& entry : draft.at("sections"))
    if (entry.is_object() &&
        (!entry.value("heading", Json()).is_string() || !entry.value("text", Json()).is_string()))
      throw fail(502, "作品正文格式错误");
  for (const auto& entry : draft.at("metadata"))
    if (!entry.is_object()) throw fail(502, "草稿字段不完整");
  for (const auto& entry : draft.at("sections"))
    if (!entry.is_object()) throw fail(502, "草稿字段不完整");
  for (const auto& tag : draft.at("tags"))
    if (!tag.is_string()) throw fail(502, "草稿字段不完整");
  // Entries are rebuilt member by member, so extra keys inside metadata and sections are dropped
  // too, not just those at the top level.
  Json clean = Json::object();
  clean["type"] = type.toStdString();
  clean["title"] = title;
  clean["summary"] = draft.at("summary");
  clean["metadata"] = Json::array();
  for (const auto& entry : draft.at("metadata"))
    clean["metadata"].push_back(Json{{"label", entry.at("label")}, {"value", entry.at("value")}});
  clean["sections"] = Json::array();
  for (const auto& entry : draft.at("sections"))
    clean["sections"].push_back(Json{{"heading", entry.at("heading")}, {"text", entry.at("text")}});
  clean["tags"] = draft.at("tags");
  clean["sources"] = cleanSources(sources);
  return AiDraft(std::move(clean));
}

// body() returns this HTML as it stands, before looking at anything else, so the caller must have
// escaped it already.
AiDraft AiDraft::withOrganizedBody(const QString& html) const {
  Json copy = value;
  copy["organized_html"] = html.toStdString();
  return AiDraft(std::move(copy));
}

// body() does not read these; they travel with the draft for whoever takes it over.
AiDraft AiDraft::withSourceMaterials(const Json& materials) const {
  Json copy = value;
  copy["source_materials"] = api::rows(materials);
  return AiDraft(std::move(copy));
}

QString AiDraft::title() const {
  const Json t = value.value("title", Json());
  // A draft made by local() has not been checked, so the title may be missing or of another type.
  return t.is_string() ? api::text(t) : QString();
}

QString AiDraft::cover() const {
  for (const auto& source : api::rows(value.value("sources", Json()))) {
    const QString cover = textOf(source, "cover");
    if (cover.startsWith(QLatin1String("https://"))) return cover;
  }
  return {};
}

// An organized body wins outright. Otherwise the order is blocks or summary, metadata, sections,
// sources, joined by line breaks.
QString AiDraft::body() const {
  const Json organized = value.value("organized_html", Json());
  if (organized.is_string()) return api::text(organized);
  QStringList parts;
  const Json blocks = value.value("blocks", Json());
  parts.append(blocks.is_array() ? ai::services().orderedBody(blocks) : paragraphs(textOf(value, "summary")));
  const Json metadata = value.value("metadata", Json());
  // Without this test an empty list would still get its heading.
  if (hasObject(metadata)) {
    QString list = QStringLiteral("<h3>作品信息</h3>\n<ul>");
    for (const auto& entry : api::rows(metadata))
      list += QStringLiteral("<li>") + ai::aiEscape(textOf(entry, "label")) + QStringLiteral("：") +
              ai::aiEscape(textOf(entry, "value")) + QStringLiteral("</li>");
    parts.append(list + QStringLiteral("</ul>"));
  }
  for (const auto& section : api::rows(value.value("sections", Json()))) {
    QString part =
        QStringLiteral("<h3>") + ai::aiEscape(textOf(section, "heading")) + QStringLiteral("</h3>\n");
    part += paragraphs(textOf(section, "text"));
    parts.append(part);
  }
  QString sourcesPart = QStringLiteral("<h3>资料来源</h3>\n<ul>");
  for (const auto& source : api::rows(value.value("sources", Json()))) {
    // Escaped once for both uses, as link target and as visible text; the escape covers quotes, so
    // the value can't end the attribute.
    const QString url = ai::aiEscape(textOf(source, "url"));
    sourcesPart +=
        QStringLiteral("<li><a href=\"") + url + QStringLiteral("\">") + url + QStringLiteral("</a></li>");
  }
  parts.append(sourcesPart + QStringLiteral("</ul>"));
  // Only the first part can be empty, as the others carry a heading. Left in, it would put a stray
  // line break at the start.
  parts.removeIf([](const QString& part) { return part.isEmpty(); });
  return parts.join(QLatin1Char('\n'));
}
