/*
 * Writes the download card and external-content shortcodes, and reads a card's attributes back for
 * editing. Builders trim and check their input first and throw before any text is returned. A card
 * is gathered as an ordered list of name and value pairs, and each value is escaped by
 * shortcodeAttribute() only when the list is written out. cardAttributes() yields the same kind of
 * list, which a card can carry as its extra attributes.
 */
#include "core/editor/editor_templates.h"

#include <QUrl>
#include <algorithm>

#include "base/failure.h"
#include "base/regex.h"
#include "base/spaces.h"
#include "core/editor/editor_text.h"
#include "core/html/dom.h"
#include "core/net/api.h"

namespace editor_templates {

namespace {

bool validLink(const QString& url) {
  return api::safeExternal(url) || url.startsWith(QLatin1String("aliyunpan://"));
}

bool linkAttribute(const QString& name) {
  static const Regex pattern(QStringLiteral(R"(^link\d+$)"));
  return pattern.test(name);
}

}  // namespace

QString shortcodeAttribute(const QString& value) {
  if (value.contains(u'\r') || value.contains(u'\n')) throw FormatError(QStringLiteral("字段不能包含换行"));
  QString out = value;
  // A "]" inside a value would end the opening tag early, since cardAttributes() reads up to the
  // first one. "&" is escaped before the quote so that the "&" of "&quot;" is not escaped again.
  out.replace(u'[', QStringLiteral("【")).replace(u']', QStringLiteral("】"));
  out.replace(u'&', QLatin1String("&amp;")).replace(u'"', QLatin1String("&quot;"));
  return out;
}

QString downloadTemplate(const DownloadCard& card) {
  const QString title = spaces::trimmed(card.title);
  if (title.isEmpty()) throw FormatError(QStringLiteral("请填写下载链接标题"));
  if (card.links.isEmpty()) throw FormatError(QStringLiteral("请填写下载链接"));
  // All links are checked for blanks before any address is validated, so a missing address is
  // reported ahead of a malformed one.
  for (const DownloadLink& link : card.links)
    if (spaces::blank(link.url)) throw FormatError(QStringLiteral("请填写下载链接"));

  // Information from an edited card wins over the code and password. Otherwise code "ab12" and
  // password "xyz" give "提取：ab12 / 密码：xyz", and an empty part drops out with its separator.
  QString info = card.existingInfo;
  if (spaces::blank(info)) {
    QStringList parts;
    if (const QString code = spaces::trimmed(card.code); !code.isEmpty())
      parts << QStringLiteral("提取：") + code;
    if (const QString password = spaces::trimmed(card.password); !password.isEmpty())
      parts << QStringLiteral("密码：") + password;
    info = parts.join(QStringLiteral(" / "));
  }
  Attributes attributes{{QStringLiteral("title"), title},
                        {QStringLiteral("time"), spaces::trimmed(card.time)},
                        {QStringLiteral("info"), info},
                        {QStringLiteral("from"), spaces::trimmed(card.source)}};
  // Links are numbered from 1 in list order, so removing one leaves no gap in the names.
  for (qsizetype i = 0; i < card.links.size(); ++i) {
    const QString name = spaces::trimmed(card.links[i].name), url = spaces::trimmed(card.links[i].url);
    if (!validLink(url)) throw FormatError(QStringLiteral("请输入有效下载地址"));
    // The bar separates name from address within the value, so neither may contain one.
    if (name.contains(u'|') || url.contains(u'|'))
      throw FormatError(QStringLiteral("链接名称与地址不能包含竖线"));
    attributes.emplace_back(QStringLiteral("link") + QString::number(i + 1), name + u'|' + url);
  }
  // Old link attributes are dropped because the loop above has renumbered the links; keeping them
  // could bring back a removed one. For other names the first entry wins, so the card's own fields
  // override carried ones.
  for (const auto& [name, value] : card.extraAttributes) {
    if (linkAttribute(name)) continue;
    const bool present = std::any_of(attributes.begin(), attributes.end(),
                                     [&name](const auto& entry) { return entry.first == name; });
    if (!present) attributes.emplace_back(name, value);
  }
  QStringList written;
  for (const auto& [name, value] : attributes)
    written << name + QStringLiteral("=\"") + shortcodeAttribute(value) + u'"';
  return QStringLiteral("[dlbox ") + written.join(u' ') + QStringLiteral("][/dlbox]");
}

QString externalTemplate(const QString& url) {
  const QString trimmed = spaces::trimmed(url);
  const QString scheme = QUrl(trimmed).scheme().toLower();
  // The address stands unescaped between the tags, so square brackets are refused: they could be
  // read as shortcode markup.
  const bool valid = api::safeExternal(trimmed) && (scheme == u"http" || scheme == u"https") &&
                     !trimmed.contains(u'[') && !trimmed.contains(u']') && !trimmed.contains(u'\r') &&
                     !trimmed.contains(u'\n');
  if (!valid) throw FormatError(QStringLiteral("请输入有效的 HTTP/HTTPS 外部链接"));
  return QStringLiteral("[iframe]") + trimmed + QStringLiteral("[/iframe]");
}

QString rapidDownloadLink(const QString& text, bool aliyun) {
  const QString trimmed = spaces::trimmed(text);
  if (trimmed.isEmpty()) throw FormatError(QStringLiteral("请输入秒传链接"));
  // An ordinary web address anywhere in the text, in any letter case, is refused rather than
  // encoded.
  if (trimmed.contains(QLatin1String("http://"), Qt::CaseInsensitive) ||
      trimmed.contains(QLatin1String("https://"), Qt::CaseInsensitive))
    throw FormatError(QStringLiteral("普通分享链接请直接填写到下载地址，不需要秒传转换"));
  // Base64 keeps the text to plain ASCII whatever its script; "abc" becomes YWJj.
  const QString code = QString::fromLatin1(trimmed.toUtf8().toBase64());
  return aliyun ? QLatin1String(kAliyunDriveOrigin) + QStringLiteral("/drive/#alink=") + code
                : QLatin1String(kBaiduNetdiskOrigin) + QStringLiteral("/#bdlink=") + code;
}

Attributes cardAttributes(const QString& markup) {
  if (!markup.startsWith(QLatin1String("[dlbox"))) return {};
  const qsizetype close = markup.indexOf(u']', 1);
  if (close < 0) return {};
  Attributes attributes;
  try {
    // The part after "[dlbox" (6 characters) becomes the attributes of a throwaway div, so the
    // HTML parser handles quoting and entities. From [dlbox title="A"] comes one pair, title and
    // A. If parsing throws, the list comes back empty.
    const auto fragment =
        html::parseFragment(QStringLiteral("<div ") + markup.mid(6, close - 6) + QStringLiteral("></div>"));
    if (const html::Node* element = fragment->firstElementChild())
      for (const html::Attribute& attribute : element->attributes())
        attributes.emplace_back(attribute.name, attribute.value);
  } catch (const std::exception&) {
  }
  return attributes;
}

}  // namespace editor_templates
