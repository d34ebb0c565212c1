/*
 * Drafts a template from a web page's text by keyword matching, and lets an AI improve one under
 * strict checks. The draft path reads the page's title, text, work type and blocks and builds the
 * template's JSON directly. The AI path turns the template's rules into a request, then decodes
 * the reply and merges it over the old template. Both ends of that path go through
 * applyDynamicTemplateProposal, so a template is sent under the same limits its answer has to
 * meet.
 */
#include "core/templates/template_learning.h"

#include <QSet>

#include "base/code_points.h"
#include "base/failure.h"
#include "base/outside_json.h"
#include "base/regex.h"
#include "core/net/api.h"

namespace dynamic_templates {

namespace {

const QString invalidProposal = QStringLiteral("AI 模板结构无效，原模板已保留");
const QString unreadableReply = QStringLiteral("AI 没有返回有效的模板对象，原模板已保留");

Json textArray(const QStringList& texts) {
  Json list = Json::array();
  for (const auto& text : texts) list.push_back(utf8(text));
  return list;
}

// The rules of a template in the shape a proposal has.
Json rulesOf(const DynamicTemplate& from) {
  Json rules = Json::object();
  rules["name"] = utf8(from.name());
  rules["kind"] = utf8(from.kind());
  rules["required"] = textArray(from.required());
  rules["sections"] = textArray(from.sections());
  rules["proof_when_purchased"] = from.proofWhenPurchased();
  rules["title_format"] = utf8(from.titleFormat());
  rules["notes"] = utf8(qtext(api::member(from.json(), "notes")));
  return rules;
}

QString proposalText(const Json& value) {
  if (!value.is_string()) throw FormatError(invalidProposal);
  return QString::fromStdString(value.get<std::string>());
}

// Entries of a proposal list: texts among `keys`, distinct, at most `most`.
void checkKeyList(const Json& list, const QStringList& keys, std::size_t least, std::size_t most) {
  if (!list.is_array() || list.size() < least || list.size() > most) throw FormatError(invalidProposal);
  QSet<QString> seen;
  for (const auto& entry : list) {
    if (!entry.is_string()) throw FormatError(invalidProposal);
    const QString key = QString::fromStdString(entry.get<std::string>());
    if (!keys.contains(key) || seen.contains(key)) throw FormatError(invalidProposal);
    seen.insert(key);
  }
}

}  // namespace

DynamicTemplate learnDynamicTemplate(const Json& page) {
  const QString title = qtext(api::member(page, "title"));
  // The newline keeps title and body apart for the demand patterns below, whose gap cannot cross a
  // line end.
  const QString text = title + u'\n' + qtext(api::member(page, "text"));

  QString kind = qtext(api::member(page, "work_type"));
  if (kind == u"auto" || !keysOf(dynamicKindLabels()).contains(kind)) {
    static const QList<QPair<Regex, QString>> rules = {
        {Regex(QStringLiteral("音声|ASMR|ボイス"), QStringLiteral("i")), QStringLiteral("asmr")},
        {Regex(QStringLiteral("漫画|マンガ|同人誌")), QStringLiteral("comic")},
        {Regex(QStringLiteral("动画|アニメ")), QStringLiteral("animation")},
        {Regex(QStringLiteral("游戏|Steam|ゲーム"), QStringLiteral("i")), QStringLiteral("game")},
    };
    kind = QStringLiteral("other");
    // The first matching rule wins, so the order of the list is a priority: a page that mentions
    // both ASMR and Steam becomes "asmr". A page that matches none stays "other".
    for (const auto& [rule, k] : rules)
      if (rule.test(text)) {
        kind = k;
        break;
      }
  }

  static const QList<QPair<QString, Regex>> sectionWords = {
      {QStringLiteral("metadata"), Regex(QStringLiteral("作品资料|作品信息|基本信息"))},
      {QStringLiteral("description"), Regex(QStringLiteral("作品介绍|作品内容|故事|简介|介绍"))},
      {QStringLiteral("proof"), Regex(QStringLiteral("自购证明|購入履歴|购买证明"))},
      {QStringLiteral("download"), Regex(QStringLiteral("下载|下載|网盘"))},
      {QStringLiteral("source"), Regex(QStringLiteral("来源|原作链接|官方链接"))},
  };
  QStringList sections;
  // Sections take the order in which the page's blocks first mention them; within one block the
  // order of sectionWords decides. A page with a 下载 block followed by a 简介 block starts with
  // download, then description. The sections not found are appended afterwards, so the draft
  // covers the full set.
  for (const auto& block : api::rows(api::member(page, "blocks"))) {
    const QString blockText = qtext(api::member(block, "text"));
    for (const auto& [key, words] : sectionWords)
      if (!sections.contains(key) && words.test(blockText)) sections.append(key);
  }
  for (const auto& key : keysOf(dynamicSectionLabels()))
    if (!sections.contains(key)) sections.append(key);

  QStringList required = {QStringLiteral("title"), QStringLiteral("source"), QStringLiteral("cover"),
                          QStringLiteral("description"), QStringLiteral("category")};
  static const Regex downloadWords(QStringLiteral("下载|下載|网盘|dlbox"));
  if (downloadWords.test(text)) required.append(QStringLiteral("download"));
  // The labels are plain words: no character in them means anything to a pattern.
  static const QList<QPair<QString, Regex>> demanded = [] {
    // A field counts as demanded when 必填, 必须 or 不可缺少 follows its label with at most 20 characters
    // between them and no 。 or line break, so a demand in the next sentence is not credited to
    // this label.
    QList<QPair<QString, Regex>> list;
    for (const auto& [key, label] : dynamicFieldLabels())
      list.append({key, Regex(label + QStringLiteral("[^。\\n]{0,20}?(?:必填|必须|不可缺少)"))});
    return list;
  }();
  for (const auto& [key, rule] : demanded)
    if (!required.contains(key) && rule.test(text)) required.append(key);

  Json map = Json::object();
  map["id"] = utf8(api::nonce());
  // The title is cut before the suffix is added, so a long title cannot push the suffix off.
  map["name"] = utf8(code_points::truncate(title.isEmpty() ? QStringLiteral("网页") : title, 30) +
                     QStringLiteral(" · 模板"));
  map["kind"] = utf8(kind);
  map["version"] = 1;
  map["required"] = textArray(required);
  map["proof_when_purchased"] = true;
  map["title_format"] = "{title}{rj}";
  map["sections"] = textArray(sections);
  map["notes"] = "从网页提取的模板草案，请核对必填项。范例习惯与官网强制要求可能不同。";
  map["source_url"] = utf8(qtext(api::member(page, "url")));
  map["source_excerpt"] = utf8(code_points::truncate(text, 5000));
  map["aliases"] = utf8(title);
  map["origin"] = "learned";
  return DynamicTemplate(map);
}

DynamicTemplate applyDynamicTemplateProposal(const DynamicTemplate& from, const Json& proposal) {
  static const QStringList keys = {QStringLiteral("name"),
                                   QStringLiteral("kind"),
                                   QStringLiteral("required"),
                                   QStringLiteral("sections"),
                                   QStringLiteral("proof_when_purchased"),
                                   QStringLiteral("title_format"),
                                   QStringLiteral("notes")};
  // Object keys are unique, so seven entries that are all among the seven known keys means that
  // none is missing. The lookups by key below rely on this, because reading an absent key of a
  // const object is undefined.
  if (!proposal.is_object() || proposal.size() != 7) throw FormatError(invalidProposal);
  for (auto it = proposal.begin(); it != proposal.end(); ++it)
    if (!keys.contains(QString::fromStdString(it.key()))) throw FormatError(invalidProposal);
  const QString name = proposalText(proposal["name"]);
  const QString kind = proposalText(proposal["kind"]);
  const QString format = proposalText(proposal["title_format"]);
  const QString notes = proposalText(proposal["notes"]);
  if (name.trimmed().isEmpty()) throw FormatError(invalidProposal);
  if (kind == u"auto" || !keysOf(dynamicKindLabels()).contains(kind)) throw FormatError(invalidProposal);
  checkKeyList(proposal["required"], keysOf(dynamicFieldLabels()), 0, 9);
  checkKeyList(proposal["sections"], keysOf(dynamicSectionLabels()), 1, 5);
  // Sizes are counted in UTF-16 units, so a character outside the basic plane, such as an emoji,
  // counts as two.
  if (name.size() > 60 || notes.size() > 1000 || format.size() > 300) throw FormatError(invalidProposal);
  if (!format.contains(QStringLiteral("{title}"))) throw FormatError(invalidProposal);
  // Name and title format have to stay on one line; notes may span several.
  const auto hasBreak = [](const QString& t) { return t.contains(u'\r') || t.contains(u'\n'); };
  if (hasBreak(name) || hasBreak(format)) throw FormatError(invalidProposal);
  // Refuses HTML tags, javascript: addresses, iframe and dlbox shortcodes and control characters
  // other than tab, line feed and carriage return. A tag needs a letter right after "<" or "</",
  // so "a < b" passes while "<b>" does not.
  static const Regex unsafe(
      QStringLiteral(
          "<\\/?[a-z][^>]*>|javascript\\s*:|\\[(?:iframe|dlbox)\\b|[\\x00-\\x08\\x0b\\x0c\\x0e-\\x1f]"),
      QStringLiteral("i"));
  if (unsafe.test(name) || unsafe.test(format) || unsafe.test(notes)) throw FormatError(invalidProposal);
  if (!proposal["proof_when_purchased"].is_boolean()) throw FormatError(invalidProposal);

  // Starts from a copy of the old JSON so that what a proposal cannot carry, such as id,
  // source_url and aliases, survives. The version is copied too; saveTemplate gives the next
  // number when the result is stored.
  Json merged = copyDynamicJson(from.json());
  for (auto it = proposal.begin(); it != proposal.end(); ++it) merged[it.key()] = it.value();
  return DynamicTemplate(merged);
}

Json dynamicTemplateRefineRequest(const DynamicTemplate& from) {
  // Checked ahead of the general rules, which have the same limit for notes but would report it
  // with a message that does not say what to shorten.
  if (qtext(api::member(from.json(), "notes")).size() > 1000)
    throw FormatError(QStringLiteral("模板说明超过1000字，请精简后再使用 AI 完善"));
  const Json rules = rulesOf(from);
  // Called for its exceptions alone: a template whose own rules would be refused as a proposal is
  // not sent.
  applyDynamicTemplateProposal(from, rules);
  const std::string rulesText = rules.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (QString::fromStdString(rulesText).size() > 4500)
    throw FormatError(QStringLiteral("模板规则过长，请精简后再使用 AI 完善"));
  const QString excerpt = qtext(api::member(from.json(), "source_excerpt"));
  Json request = Json::object();
  request["request_id"] = utf8(api::nonce());
  request["task"] = "template_refine";
  request["title"] = utf8(from.name());
  request["instruction"] =
      "结合已有模板和公开范例，生成可供用户核对的新模板建议。保留原标题，来源满足一种即可，不推断自购或汉化"
      "。";
  request["segments"] = Json::array({
      Json::object({{"id", "0"}, {"text", rulesText}}),
      Json::object(
          {{"id", "1"},
           {"text", utf8(excerpt.isEmpty() ? QStringLiteral("没有提供外部网页范例，请参考已有模板说明。")
                                           : code_points::truncate(excerpt, 1800))}}),
  });
  request["sources"] = Json::array();
  return request;
}

DynamicTemplate parseDynamicTemplateProposal(const Json& reply, const DynamicTemplate& from) {
  try {
    Json value = reply;
    if (reply.is_string()) {
      const std::string& raw = reply.get_ref<const std::string&>();
      // The limit is in UTF-8 bytes and applies before decoding; at three bytes per Chinese
      // character it is reached after about 5,300 of them.
      if (raw.size() > 16000) throw FormatError(unreadableReply);
      QString text = QString::fromStdString(raw).trimmed();
      static const Regex openingFence(QStringLiteral("^```(?:json)?\\s*"));
      static const Regex closingFence(QStringLiteral("\\s*```$"));
      // A reply wrapped in a Markdown code block loses its opening fence, with or without the word
      // json, and its closing fence. Text without fences passes through unchanged.
      text = openingFence.replace(text, QString(), false);
      text = closingFence.replace(text, QString(), false);
      value = api::decode(text.toStdString());
      if (value.is_discarded()) throw FormatError(unreadableReply);
    }
    if (!value.is_object()) throw FormatError(unreadableReply);
    return applyDynamicTemplateProposal(from, value);
  } catch (const FormatError&) {
    // Gives the caller one message for an unreadable reply and for a readable one that breaks a
    // rule. Exceptions of other types pass through unchanged.
    throw FormatError(unreadableReply);
  }
}

}  // namespace dynamic_templates
