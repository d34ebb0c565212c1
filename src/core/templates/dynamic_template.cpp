/*
 * Defines the labels of the template vocabulary, the built-in starter templates and the
 * DynamicTemplate value itself. The label tables serve both display and validation: the
 * constructor takes its allowed keys from them through keysOf. It copies the given JSON, rejects
 * what breaks the rules and writes the rest back in normal form, so the accessors read that copy
 * directly. Starters pass through the same constructor as other templates.
 */
#include "core/templates/dynamic_template.h"

#include <QSet>
#include <algorithm>

#include "base/failure.h"
#include "core/config/deployment.h"
#include "core/net/api.h"

namespace dynamic_templates {

// The tables below are made once and never destroyed: the template store opens on a worker, which
// may still be reading them while the process's exit handlers run.

const Labels& dynamicKindLabels() {
  // "auto" has a label for display, but the constructor refuses it as a template's kind.
  static const Labels& labels = *new Labels{
      {QStringLiteral("auto"), QStringLiteral("自动识别")},
      {QStringLiteral("game"), QStringLiteral("游戏")},
      {QStringLiteral("comic"), QStringLiteral("漫画 / 同人志")},
      {QStringLiteral("asmr"), QStringLiteral("ASMR / 音声")},
      {QStringLiteral("animation"), QStringLiteral("动画")},
      {QStringLiteral("other"), QStringLiteral("其他作品")},
  };
  return labels;
}

// The order matters: it becomes the section order of a template that lists no sections.
const Labels& dynamicSectionLabels() {
  static const Labels& labels = *new Labels{
      {QStringLiteral("metadata"), QStringLiteral("作品资料")},
      {QStringLiteral("description"), QStringLiteral("作品介绍与截图")},
      {QStringLiteral("proof"), QStringLiteral("自购证明")},
      {QStringLiteral("download"), QStringLiteral("下载模块")},
      {QStringLiteral("source"), QStringLiteral("资料来源")},
  };
  return labels;
}

const Labels& dynamicFieldLabels() {
  static const Labels& labels = *new Labels{
      {QStringLiteral("title"), QStringLiteral("作品原标题")},
      {QStringLiteral("source"), QStringLiteral("作品来源链接")},
      {QStringLiteral("cover"), QStringLiteral("封面图片")},
      {QStringLiteral("description"), QStringLiteral("作品介绍")},
      {QStringLiteral("download"), QStringLiteral("下载链接")},
      {QStringLiteral("code"), QStringLiteral("提取码")},
      {QStringLiteral("password"), QStringLiteral("解压密码")},
      {QStringLiteral("proof"), QStringLiteral("自购证明")},
      {QStringLiteral("category"), QStringLiteral("投稿分类")},
  };
  return labels;
}

// An unknown key gives an empty text, which dynamicStatusLabel uses to detect a missing label.
// Lists are short, so a linear search keeps their order without an index.
QString labelOf(const Labels& labels, const QString& key) {
  for (const auto& [k, label] : labels)
    if (k == key) return label;
  return {};
}

QStringList keysOf(const Labels& labels) {
  QStringList keys;
  for (const auto& entry : labels) keys.append(entry.first);
  return keys;
}

// A status without a label is shown as it stands instead of disappearing.
QString dynamicStatusLabel(const QString& status) {
  static const QList<QPair<QString, QString>>& labels = *new QList<QPair<QString, QString>>{
      {QStringLiteral("collecting"), QStringLiteral("待补资料")},
      {QStringLiteral("ready"), QStringLiteral("待确认")},
      {QStringLiteral("pending"), QStringLiteral("待审核")},
      {QStringLiteral("publish"), QStringLiteral("已发布")},
      {QStringLiteral("future"), QStringLiteral("已排期")},
      {QStringLiteral("draft"), QStringLiteral("官网草稿")},
      {QStringLiteral("website_draft"), QStringLiteral("官网草稿")},
      {QStringLiteral("rejected"), QStringLiteral("已退回")},
  };
  const QString label = labelOf(labels, status);
  return label.isEmpty() ? status : label;
}

// Writing and reparsing replaces invalid UTF-8, so a later dump of the copy cannot fail on it. A
// value that is no object becomes an empty one, which the constructor then rejects for its missing
// name.
Json copyDynamicJson(const Json& value) {
  Json copy = Json::parse(value.dump(-1, ' ', false, Json::error_handler_t::replace));
  return copy.is_object() ? copy : Json::object();
}

QList<DynamicTemplate> starterDynamicTemplates() {
  static const QList<QPair<QString, QString>>& starters = *new QList<QPair<QString, QString>>{
      {QStringLiteral("game"), QStringLiteral("游戏分享")},
      {QStringLiteral("asmr"), QStringLiteral("音声分享")},
      {QStringLiteral("comic"), QStringLiteral("漫画分享")},
      {QStringLiteral("animation"), QStringLiteral("动画分享")},
      {QStringLiteral("other"), QStringLiteral("通用分享")},
  };
  QList<DynamicTemplate> list;
  for (const auto& [kind, name] : starters) {
    Json map = Json::object();
    // A fixed id built from the kind, such as "starter.game", stays the same on each call; without
    // one the constructor would draw a new random id every time.
    map["id"] = utf8(QStringLiteral("starter.") + kind);
    map["name"] = utf8(name);
    map["kind"] = utf8(kind);
    map["version"] = 1;
    map["required"] = Json::array({"title", "source", "cover", "description", "download", "category"});
    map["proof_when_purchased"] = true;
    map["title_format"] = "{title}{rj}";
    map["sections"] = Json::array({"metadata", "description", "proof", "download", "source"});
    // Name and kind label are joined by a space because matchDynamicTemplates splits aliases at
    // blanks.
    map["aliases"] = utf8(name + u' ' + labelOf(dynamicKindLabels(), kind));
    map["notes"] = "原标题保留；来源链接满足一种即可。自购时提供证明。请结合官网须知确认。";
    map["source_url"] = utf8(deployment::current().siteOrigin + QStringLiteral("/guidance?type=0"));
    map["origin"] = "starter";
    list.append(DynamicTemplate(map));
  }
  return list;
}

}  // namespace dynamic_templates

using namespace dynamic_templates;

namespace {

const QString nameOrKind = QStringLiteral("请填写模板名称并选择作品类型");

// The text entries of a list value; a present value that is no list is a type error.
QStringList textEntries(const Json& map, const char* key) {
  const Json& value = api::member(map, key);
  if (value.is_null()) return {};
  if (!value.is_array()) throw std::invalid_argument(std::string(key) + " must be a list");
  QStringList entries;
  for (const auto& entry : value)
    if (entry.is_string()) entries.append(QString::fromStdString(entry.get<std::string>()));
  return entries;
}

}  // namespace

// Throws FormatError when a rule is broken and std::invalid_argument when "required" or "sections"
// is not a list. All checks on the content come before the first write to the copy.
DynamicTemplate::DynamicTemplate(const Json& map) : value(copyDynamicJson(map)) {
  const QString trimmedName = qtext(api::member(value, "name")).trimmed();
  if (trimmedName.isEmpty()) throw FormatError(nameOrKind);
  const QString kindText = qtext(api::member(value, "kind"));
  if (kindText == u"auto" || !keysOf(dynamicKindLabels()).contains(kindText)) throw FormatError(nameOrKind);

  const QStringList fieldKeys = keysOf(dynamicFieldLabels());
  const QStringList requiredEntries = textEntries(value, "required");
  for (const auto& entry : requiredEntries)
    if (!fieldKeys.contains(entry)) throw FormatError(QStringLiteral("模板包含未知字段"));

  const QStringList sectionKeys = keysOf(dynamicSectionLabels());
  const QStringList sectionEntries = textEntries(value, "sections");
  // A repeated section is an error because it would make the order ambiguous, while a repeated
  // required field is merely dropped further down.
  QSet<QString> seen;
  for (const auto& entry : sectionEntries) {
    if (!sectionKeys.contains(entry) || seen.contains(entry))
      throw FormatError(QStringLiteral("模板段落顺序无效"));
    seen.insert(entry);
  }

  // An absent format passes as the default but is not stored; titleFormat supplies the same
  // default when read, so the two must stay equal.
  const Json& format = api::member(value, "title_format");
  const QString formatText = format.is_null() ? QStringLiteral("{title}{rj}") : qtext(format);
  if (formatText.size() > 300 || !formatText.contains(QStringLiteral("{title}")))
    throw FormatError(QStringLiteral("标题格式需包含 {title}，最多300字"));

  QStringList required;
  // Keeps the first occurrence: title, cover, title becomes title, cover. dynamicMissing reports
  // fields in this order.
  for (const auto& entry : requiredEntries)
    if (!required.contains(entry)) required.append(entry);
  Json requiredJson = Json::array();
  for (const auto& entry : required) requiredJson.push_back(utf8(entry));
  value["required"] = requiredJson;

  Json sectionsJson = Json::array();
  // An absent or empty list means all sections in table order, so a template cannot be stored with
  // none.
  for (const auto& entry : sectionEntries.isEmpty() ? sectionKeys : sectionEntries)
    sectionsJson.push_back(utf8(entry));
  value["sections"] = sectionsJson;

  // Out-of-range versions are moved to the nearest limit, not refused: 0 becomes 1 and 2000000
  // becomes 1000000. The upper limit also lets version() narrow to int without loss.
  value["version"] = std::clamp<qint64>(api::number(api::member(value, "version")), 1, 1000000);
  // An existing id is kept, so rebuilding a template from its own JSON preserves its identity.
  if (qtext(api::member(value, "id")).isEmpty()) value["id"] = utf8(api::nonce());
  value["name"] = utf8(trimmedName);
}

QString DynamicTemplate::id() const { return qtext(api::member(value, "id")); }
QString DynamicTemplate::kind() const { return qtext(api::member(value, "kind")); }
QString DynamicTemplate::name() const { return qtext(api::member(value, "name")); }
int DynamicTemplate::version() const { return int(api::number(api::member(value, "version"))); }
QStringList DynamicTemplate::sections() const { return textEntries(value, "sections"); }
QStringList DynamicTemplate::required() const { return textEntries(value, "required"); }
// Only an explicit false turns the demand off; an absent flag or one of another type counts as
// true.
bool DynamicTemplate::proofWhenPurchased() const {
  const Json& flag = api::member(value, "proof_when_purchased");
  return !(flag.is_boolean() && !flag.get<bool>());
}
QString DynamicTemplate::titleFormat() const {
  const Json& format = api::member(value, "title_format");
  return format.is_null() ? QStringLiteral("{title}{rj}") : qtext(format);
}
