/*
 * Turns a task's JSON into a post title, an HTML body, an editor draft, texts for an AI service
 * and a short summary. The body is built from independent section builders that return empty text
 * when they have nothing to show, and the template decides which sections appear and in what
 * order. Functions that need the template construct it anew from the task, so an invalid one
 * raises its FormatError there. Redaction and restoring both rest on dynamicSecrets: they must see
 * the same task, or the marks can't be matched to their secrets.
 */
#include "core/templates/post_assembly.h"

#include <QDateTime>
#include <QUrl>
#include <algorithm>

#include "base/iso_time.h"
#include "base/regex.h"
#include "core/ai/ai_draft.h"
#include "core/ai/ai_services.h"
#include "core/config/deployment.h"
#include "core/editor/editor_templates.h"
#include "core/net/api.h"
#include "core/templates/dynamic_task.h"
#include "core/templates/dynamic_template.h"
#include "core/templates/template_neighbours.h"

namespace dynamic_templates {

namespace {

Json fieldsOf(const Json& task) { return api::object(api::member(task, "fields")); }
QString field(const Json& fields, const char* key) { return qtext(api::member(fields, key)); }
// Only a JSON boolean counts: the text "true" or the number 1 is treated as false.
bool exactlyTrue(const Json& value) { return value.is_boolean() && value.get<bool>(); }

QString esc(const QString& text) { return ai::aiEscape(text); }

QString metadataSection(const Json& task) {
  const Json facts = api::rows(neighbours().structuredSourceFields(api::rows(api::member(task, "sources"))));
  if (facts.empty()) return {};
  QString html = QStringLiteral("<h3>作品资料</h3><ul>");
  for (const auto& fact : facts)
    html += QStringLiteral("<li>") + esc(qtext(api::member(fact, "label"))) + QStringLiteral("：") +
            esc(qtext(api::member(fact, "value"))) + QStringLiteral("</li>");
  return html + QStringLiteral("</ul>");
}

// An openable picture the post can show: an https one, or one of the site's own uploads (whose
// address has the site's origin, whatever its scheme).
bool proofShown(const QString& proof) {
  if (!api::safeExternal(proof)) return false;
  const QUrl url(proof);
  if (url.scheme().toLower() == u"https") return true;
  const QUrl site(deployment::current().siteOrigin);
  // A missing port counts as 80 on both sides, so an address with an explicit :80 matches a site
  // origin without one. Any https address was accepted above, so this comparison only decides for
  // the other schemes.
  return url.scheme().compare(site.scheme(), Qt::CaseInsensitive) == 0 &&
         url.host().compare(site.host(), Qt::CaseInsensitive) == 0 && url.port(80) == site.port(80);
}

// Needs both the purchase flag and a picture that can be shown; otherwise the section is empty and
// dynamicBody leaves it out, heading included.
QString proofSection(const Json& fields) {
  const QString proof = field(fields, "proof");
  if (!exactlyTrue(api::member(fields, "purchased")) || !proofShown(proof)) return {};
  return QStringLiteral("<section data-lyrano-purchase-proof=\"true\"><h3>自购证明</h3><p><img src=\"") +
         esc(proof) + QStringLiteral("\" alt=\"自购证明\"></p></section>");
}

QString downloadSection(const Json& fields) {
  const Json rows = api::rows(api::member(fields, "downloads"));
  if (rows.empty()) return {};
  QString code = field(fields, "code");
  // The task's own code and password win; a blank one is taken from the first download row, as the
  // card holds a single pair for all its links.
  if (code.isEmpty()) code = qtext(api::member(rows.front(), "code"));
  QString password = field(fields, "password");
  if (password.isEmpty()) password = qtext(api::member(rows.front(), "password"));
  editor_templates::DownloadCard card;
  card.code = code;
  card.password = password;
  for (const auto& row : rows)
    card.links.append({qtext(api::member(row, "name")), qtext(api::member(row, "url"))});
  card.title = QStringLiteral("资源下载");
  card.source = exactlyTrue(api::member(fields, "purchased")) ? QStringLiteral("自购") : QString();
  return editor_templates::downloadTemplate(card);
}

QString sourceSection(const Json& task) {
  const QStringList urls = sourceUrls(task);
  if (urls.isEmpty()) return {};
  QString html = QStringLiteral("<h3>资料来源</h3><ul>");
  for (const auto& url : urls)
    if (api::safeExternal(url))
      html += QStringLiteral("<li><a href=\"") + esc(url) + QStringLiteral("\">") + esc(url) +
              QStringLiteral("</a></li>");
  return html + QStringLiteral("</ul>");
}

}  // namespace

// With full_body set the trimmed title is used as it is, without the pattern or any ids. Otherwise
// the pattern is filled: title "Foo" with the id RJ123456 and the pattern "{title}{rj}" gives "Foo
// [RJ123456]".
QString dynamicTitle(const Json& task) {
  const DynamicTemplate from(api::member(task, "template"));
  const Json fields = fieldsOf(task);
  const QString title = field(fields, "title").trimmed();
  if (exactlyTrue(api::member(fields, "full_body"))) return title;
  QString ids;
  const QString upper = title.toUpper();
  // Each id brings its own leading space, so a pattern needs none before {rj} and no gap remains
  // when there are no ids. An id already in the title, in either case, isn't repeated.
  for (const auto& id : neighbours().dlsiteIds(sourceUrls(task)))
    if (!upper.contains(id)) ids += QStringLiteral(" [") + id + u']';
  QString result = from.titleFormat();
  result.replace(QStringLiteral("{title}"), title);
  result.replace(QStringLiteral("{rj}"), ids);
  return result.trimmed();
}

// Takes the first source that has something: the stored HTML body, then the plain description,
// then the blocks or text of the task's sources. The stored HTML is returned unescaped, while the
// description is escaped and wrapped in paragraphs here.
QString dynamicDescription(const Json& task) {
  const Json fields = fieldsOf(task);
  const QString body = field(fields, "body_html");
  if (!body.isEmpty()) return body;
  const QString description = field(fields, "description");
  if (!description.isEmpty()) {
    // A run of line breaks counts as one separator, so "a\n\nb" gives two paragraphs with no empty
    // one between them.
    static const Regex breaks(QStringLiteral("[\\r\\n]+"), QStringLiteral("g"));
    QStringList paragraphs;
    qsizetype from = 0;
    const auto take = [&](const QString& piece) {
      if (!piece.trimmed().isEmpty())
        paragraphs.append(QStringLiteral("<p>") + esc(piece) + QStringLiteral("</p>"));
    };
    for (const auto& m : breaks.matchAll(description)) {
      take(description.mid(from, m.start() - from));
      from = m.end();
    }
    // The text behind the last break; without any break this is the whole description.
    take(description.mid(from));
    return paragraphs.join(u'\n');
  }
  static const QStringList blockKinds = {
      QStringLiteral("p"),     QStringLiteral("h2"),    QStringLiteral("h3"),   QStringLiteral("li"),
      QStringLiteral("quote"), QStringLiteral("image"), QStringLiteral("video")};
  QStringList parts;
  for (const auto& source : api::rows(api::member(task, "sources"))) {
    Json blocks = Json::array();
    for (const auto& block : api::rows(api::member(source, "blocks")))
      if (blockKinds.contains(qtext(api::member(block, "kind")))) blocks.push_back(block);
    // A source with no block of the listed kinds falls back to its plain text as a single
    // paragraph.
    if (!blocks.empty())
      parts.append(ai::services().orderedBody(blocks));
    else
      parts.append(QStringLiteral("<p>") + esc(qtext(api::member(source, "text"))) + QStringLiteral("</p>"));
  }
  return parts.join(u'\n');
}

QString dynamicBody(const Json& task) {
  const DynamicTemplate from(api::member(task, "template"));
  const Json fields = fieldsOf(task);
  const QString kept = field(fields, "body_html");
  // A full body replaces the whole layout. Without that flag the same body_html still reaches the
  // post, through dynamicDescription, as the content of the description section.
  if (exactlyTrue(api::member(fields, "full_body")) && !kept.isEmpty()) return kept;

  const QString introduction = dynamicDescription(task);
  QMap<QString, QString> section;
  section[QStringLiteral("metadata")] = metadataSection(task);
  section[QStringLiteral("description")] =
      introduction.isEmpty() ? QString() : QStringLiteral("<h3>作品介绍</h3>\n") + introduction;
  section[QStringLiteral("proof")] = proofSection(fields);
  section[QStringLiteral("download")] = downloadSection(fields);
  section[QStringLiteral("source")] = sourceSection(task);

  QStringList order = from.sections();
  const qsizetype proof = order.indexOf(QStringLiteral("proof"));
  const qsizetype download = order.indexOf(QStringLiteral("download"));
  if (proof >= 0 && download >= 0 && download < proof) {
    // The proof never follows the download card: the card moves to just behind the proof.
    order.removeAt(download);
    // The position is looked up again because removing the card shifted the proof one place
    // forward: download, source, proof becomes source, proof, and the card goes in at index 2.
    order.insert(order.indexOf(QStringLiteral("proof")) + 1, QStringLiteral("download"));
  }
  QStringList parts;
  // value() yields empty text for a key without a builder, so an unknown section is skipped just
  // like one with nothing to show.
  for (const auto& key : order)
    if (!section.value(key).isEmpty()) parts.append(section.value(key));
  return parts.join(u'\n');
}

// Builds the record the editor opens. The dynamic_* entries tie the draft to its task and to the
// template version it was laid out with; saved_at is the current time, so two snapshots of the
// same task can differ in it.
Json dynamicEditorSnapshot(const Json& task, qint64 owner) {
  const DynamicTemplate from(api::member(task, "template"));
  const Json fields = fieldsOf(task);
  const auto textOr = [&](const char* key, const char* fallback) {
    const Json& value = api::member(task, key);
    // Only null takes the fallback; any other value goes through qtext.
    return value.is_null() ? QString::fromUtf8(fallback) : qtext(value);
  };
  const Json& categories = api::member(task, "category_ids");
  const Json& sources = api::member(task, "sources");
  Json draft = Json::object();
  draft["id"] = api::number(api::member(task, "post_id"));
  draft["owner"] = owner;
  draft["title"] = utf8(dynamicTitle(task));
  draft["content"] = utf8(dynamicBody(task));
  draft["thumb"] = utf8(field(fields, "cover"));
  draft["tag_text"] = utf8(field(fields, "tags"));
  draft["category_ids"] = categories.is_null() ? Json::array() : categories;
  draft["status"] = utf8(textOr("desired_status", "draft"));
  draft["oldStatus"] = utf8(textOr("oldStatus", "draft"));
  draft["schedule"] = utf8(qtext(api::member(task, "schedule")));
  draft["html"] = false;
  draft["content_format"] = "html";
  draft["editor_mode"] = "visual";
  draft["guide_kind"] = utf8(from.kind());
  draft["source_materials"] = sources.is_null() ? Json::array() : sources;
  draft["version"] = utf8(qtext(api::member(task, "version")));
  draft["baseline"] = utf8(qtext(api::member(task, "baseline")));
  draft["dynamic_task_id"] = utf8(qtext(api::member(task, "id")));
  draft["dynamic_template_id"] = utf8(from.id());
  draft["dynamic_template_version"] = from.version();
  draft["saved_at"] = utf8(iso_time::utcText(QDateTime::currentDateTimeUtc()));
  return draft;
}

QStringList dynamicSecrets(const Json& task) {
  const Json fields = fieldsOf(task);
  QStringList secrets{field(fields, "code"), field(fields, "password"), field(fields, "proof")};
  for (const auto& row : api::rows(api::member(fields, "downloads")))
    secrets << qtext(api::member(row, "url")) << qtext(api::member(row, "code"))
            << qtext(api::member(row, "password"));
  // Empty texts must go: replacing an empty string would put a mark between all characters, and
  // the search loop in dynamicRestoreSecrets would never advance past one.
  secrets.removeAll(QString());
  secrets.removeDuplicates();
  // Longest first because one secret can contain another. If the code "ab12" were replaced before
  // a link ending in "ab12", the link would no longer match and the rest of it would stay
  // readable.
  std::stable_sort(secrets.begin(), secrets.end(),
                   [](const QString& a, const QString& b) { return a.size() > b.size(); });
  return secrets;
}

QString dynamicRedact(const Json& task, const QString& text) {
  QString redacted = text;
  const QString mark = QString::fromUtf16(secretMark);
  for (const auto& secret : dynamicSecrets(task)) redacted.replace(secret, mark);
  return redacted;
}

QString dynamicAiInstruction(const Json& task, const QString& instruction) {
  return dynamicRedact(task, instruction);
}

Json dynamicAiSegments(const Json& task, const Json& segments) {
  Json out = Json::array();
  for (const auto& segment : api::rows(segments)) {
    // The copy keeps the segment's other entries, such as the id, so an answer can be matched to
    // its segment; the caller's segments stay unchanged.
    Json copy = segment;
    copy["text"] = utf8(dynamicRedact(task, qtext(api::member(segment, "text"))));
    out.push_back(copy);
  }
  return out;
}

QString dynamicRestoreSecrets(const Json& task, const QString& original, const QString& edited) {
  // The secrets as they stand in the original, left to right, found the way the redaction
  // replaces them (longest first, a found range taken whole).
  QList<QPair<qsizetype, QString>> found;
  QString scan = original;
  for (const auto& secret : dynamicSecrets(task)) {
    qsizetype at = 0;
    while ((at = scan.indexOf(secret, at)) >= 0) {
      found.append({at, secret});
      // Filler of the same length keeps later positions valid for the original and hides shorter
      // secrets inside the range. With "link-ab12" and "ab12" in "link-ab12 / ab12", the link is
      // found at 0 and the code only at 12.
      scan.replace(at, secret.size(), QString(secret.size(), QChar(0xFFFF)));
      at += secret.size();
    }
  }
  const QString mark = QString::fromUtf16(secretMark);
  // With a mark lost or added there is no telling which secret belongs where, so the edit is
  // returned untouched.
  if (found.isEmpty() || edited.count(mark) != found.size()) return edited;
  // The finds are grouped by secret, longest first; sorting by position gives the order in which
  // the marks stand in the text.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QString restored;
  qsizetype from = 0;
  for (const auto& [at, secret] : found) {
    Q_UNUSED(at);
    // Always finds a mark, since the counts were equal and each pass moves beyond the one it used.
    const qsizetype next = edited.indexOf(mark, from);
    restored += edited.mid(from, next - from) + secret;
    from = next + mark.size();
  }
  return restored + edited.mid(from);
}

// The post id and status come from the caller, not the task, and the code, password, proof and
// download fields aren't read.
QString dynamicMemorySummary(const Json& task, qint64 postId, const QString& status) {
  const DynamicTemplate from(api::member(task, "template"));
  const Json fields = fieldsOf(task);
  return QStringList{
      QStringLiteral("作品：") + field(fields, "title"),
      QStringLiteral("类型：") + labelOf(dynamicKindLabels(), from.kind()),
      QStringLiteral("编号：") + neighbours().dlsiteIds(sourceUrls(task)).join(u' '),
      QStringLiteral("模板：") + from.name() + QStringLiteral(" v") + QString::number(from.version()),
      QStringLiteral("投稿ID：") + QString::number(postId),
      QStringLiteral("状态：") + dynamicStatusLabel(status),
  }
      .join(u'\n');
}

}  // namespace dynamic_templates
