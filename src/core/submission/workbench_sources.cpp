/*
 * Reads source materials and a translated body as plain text and compares or extracts from them by
 * regular expression. structuredSourceFields runs one pattern per label family over each source's
 * text and collects labelled facts as JSON items. translationChecks parses the body into a node
 * tree and reports numbers and picture addresses that occur in the sources but not there.
 * duplicateQueries turns addresses and a title into search terms. The calls share no state beyond
 * patterns compiled once on first use.
 */
#include "core/submission/workbench_sources.h"

#include <QSet>

#include "base/failure.h"
#include "base/regex.h"
#include "base/spaces.h"
#include "core/html/dom.h"
#include "core/submission/submission_extras.h"

namespace {

// alternatives is pasted into a regex group, so its bars separate the spellings; label is the one
// name stored for all of them.
struct LabelFamily {
  const char* alternatives;
  const char* label;
};

// Tried in this order; a fact found under an earlier family is not looked for again.
const LabelFamily families[] = {
    {"作者|著者|Author", "作者"},
    {"サークル名|社团|社團|Circle", "社团"},
    {"声優|声优|CV", "声优"},
    {"販売日|発売日|发售日期|发行日期|發售日期|發行日期|Release Date|Released", "发行日期"},
    {"開発元|开发商|开发者|開發人員|開發者|Developer", "开发商"},
    {"パブリッシャー|发行商|發行商|Publisher", "发行商"},
    {"対応OS|平台|Platform|OS", "平台"},
    {"バージョン|版本|Version", "版本"},
    {"再生時間|収録時間|时长|Duration", "时长"},
    {"ページ数|页数|Pages", "页数"},
    {"ファイル形式|文件格式|Format", "文件格式"},
};

// Compiled once, in the order of families, so one index serves both lists. A label counts at the
// start of the text or after a line break, followed by a colon or tab. From "Author: Foo" the
// captured value is "Foo", cut at 200 characters.
const QList<Regex>& familyPatterns() {
  static const QList<Regex> patterns = [] {
    QList<Regex> out;
    for (const LabelFamily& family : families)
      out.append(Regex(QStringLiteral("(?:^|\\n)\\s*(?:") + QString::fromUtf8(family.alternatives) +
                           QStringLiteral(")\\s*[:：\\t]\\s*([^\\n]{1,200})"),
                       QStringLiteral("gi")));
    return out;
  }();
  return patterns;
}

QString textOf(const Json& object, const char* key) { return api::text(api::member(object, key)); }

// An empty document stands in for a refused body, so the checks still run and report what is
// absent instead of throwing.
html::Node::Owned fragmentOf(const QString& body) {
  try {
    return html::parseFragment(body);
  } catch (const FormatError&) {
    return html::Node::makeDocument();  // a body the parser refuses has nothing to compare
  }
}

}  // namespace

namespace submission_workbench {

Json structuredSourceFields(const Json& sources) {
  Json items = Json::array();
  QSet<QString> seen;
  if (!sources.is_array()) return items;
  for (size_t index = 0; index < sources.size(); ++index) {
    const Json& source = sources[index];
    // The line break between the two parts lets a label that opens "text" match as a line start.
    const QString text = textOf(source, "facts") + QLatin1Char('\n') + textOf(source, "text");
    for (size_t f = 0; f < std::size(families); ++f) {
      const QString label = QString::fromUtf8(families[f].label);
      for (const RegexMatch& match : familyPatterns()[qsizetype(f)].matchAll(text)) {
        const QString value = match.captured(1);
        // The null character keeps label and value apart, so two different pairs cannot join into
        // the same key.
        const QString key = label + QChar(0) + value;
        if (seen.contains(key)) continue;
        seen.insert(key);
        Json item = Json::object();
        item["label"] = label.toStdString();
        item["value"] = value.toStdString();
        item["source_id"] = qint64(index);
        item["evidence"] = match.text().toStdString();
        items.push_back(std::move(item));
      }
    }
  }
  return items;
}

QStringList translationChecks(const Json& sources, const QString& bodyHtml) {
  QStringList texts;
  const Json rows = api::rows(sources);
  for (const Json& source : rows) texts.append(textOf(source, "text"));
  const QString original = texts.join(QLatin1Char('\n'));
  if (spaces::blank(original)) return {QStringLiteral("请提供原文资料后复核；仅凭译文无法判断是否漏译。")};

  const html::Node::Owned body = fragmentOf(bodyHtml);
  const QString translated = body->textContent();
  QStringList notes;

  // Dots and colons inside a number keep it whole: "12:30" is one token, while "1,200" gives "1"
  // and "200". Whole tokens are compared, so a source's 12 is not satisfied by 120 in the body.
  static const Regex number(QStringLiteral("\\d+(?:[.:]\\d+)*"), QStringLiteral("g"));
  QSet<QString> present;
  for (const RegexMatch& match : number.matchAll(translated)) present.insert(match.text());
  QStringList missing;
  for (const RegexMatch& match : number.matchAll(original))
    if (!present.contains(match.text()) && !missing.contains(match.text())) missing.append(match.text());
  if (!missing.isEmpty())
    notes.append(QStringLiteral("以下原文数字未在译文中找到，请逐项核对：") + missing.mid(0, 30).join(u"、") +
                 QStringLiteral("（中文数字表达可能误报）。"));

  QSet<QString> shown;
  // Addresses are compared as exact strings; the same picture under another address counts as
  // absent.
  for (const html::Node* image : body->querySelectorAll(u"img")) shown.insert(image->attribute(u"src"));
  QStringList pictures;
  for (const Json& source : rows)
    for (const Json& block : api::rows(api::member(source, "blocks"))) {
      if (textOf(block, "kind") != u"image") continue;
      const QString url = textOf(block, "url");
      if (!pictures.contains(url)) pictures.append(url);
    }
  const auto absent = std::count_if(pictures.begin(), pictures.end(),
                                    [&shown](const QString& url) { return !shown.contains(url); });
  if (absent > 0)
    notes.append(QStringLiteral("有 ") + QString::number(absent) +
                 QStringLiteral(" 张来源介绍图片尚未出现在正文中。"));

  if (spaces::blank(translated)) notes.append(QStringLiteral("译文正文为空。"));
  if (notes.isEmpty())
    notes.append(QStringLiteral("数字与介绍图片基础检查未发现缺失；语义准确性可继续交给 AI 复核。"));
  return notes;
}

// Ids come first and the cut is made from the end, so four ids leave no room for the title. A
// title "[Circle] Name" gives the query "Name"; one made only of bracketed parts gives none.
QStringList duplicateQueries(const QString& title, const QStringList& sourceUrls) {
  static const Regex bracketed(QStringLiteral("\\[[^\\]]*\\]"), QStringLiteral("g"));
  QStringList queries = dlsiteIds(QStringList(sourceUrls) << title);
  const QString name = spaces::trimmed(bracketed.replace(title, u""));
  if (!name.isEmpty() && !queries.contains(name)) queries.append(name);
  return queries.mid(0, 4);
}

}  // namespace submission_workbench
