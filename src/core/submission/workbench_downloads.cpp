/*
 * Cuts share text into stretches, one per link, and reads the code and password from the text
 * between that link and the next. The card builder runs the splitter first and refuses an empty
 * result, then makes one card and one note per material and puts the cards after the cleaned body.
 * One password pattern serves both the scan of the whole text and the lookup behind each link, so
 * the two agree on what a password is.
 */
#include "core/submission/workbench_downloads.h"

#include <QUrl>
#include <QUrlQuery>

#include "base/failure.h"
#include "base/regex.h"
#include "base/spaces.h"
#include "core/editor/editor_templates.h"
#include "core/net/api.h"
#include "core/reader/html_cleanup.h"

namespace {

// The password runs to the next whitespace or Chinese comma, full stop or semicolon; an ASCII
// comma stays part of it, so "解压密码：ab,1 " captures "ab,1".
const Regex& passwordPattern() {
  static const Regex pattern(
      QStringLiteral("(?:解压密码|解壓密碼|解压码|解壓碼|password)\\s*[:：=]?\\s*([^\\s，。；]+)"),
      QStringLiteral("gi"));
  return pattern;
}

QString driveName(const QString& url) {
  const QString host = QUrl(url).host().toLower();
  if (host.contains(u"baidu")) return QStringLiteral("百度网盘");
  if (host.contains(u"quark")) return QStringLiteral("夸克网盘");
  if (host.contains(u"aliyun") || host.contains(u"alipan")) return QStringLiteral("阿里云盘");
  if (host.contains(u"drive.google")) return QStringLiteral("谷歌云盘");
  if (host.contains(u"mega.")) return QStringLiteral("MEGA");
  // A magnet address has no host part, which is how it is told from a web link here.
  if (host.isEmpty()) return QStringLiteral("磁力链接");
  return host;
}

}  // namespace

Json DownloadMaterial::toJson() const {
  Json out = Json::object();
  out["url"] = url.toStdString();
  out["name"] = name.toStdString();
  out["code"] = code.toStdString();
  out["password"] = password.toStdString();
  return out;
}

namespace submission_workbench {

QList<DownloadMaterial> splitDownloadMaterial(const QString& text) {
  static const Regex link(QStringLiteral("(?:https?://|magnet:\\?)[^\\s<>\"'，。；）】]+"),
                          QStringLiteral("gi"));
  static const Regex trailing(QStringLiteral("[)\\],;.!?]+$"));
  // The keyword must open the text or follow a separator. This keeps the "密码" inside "解压密码：abcd"
  // from being read as an extraction code.
  static const Regex code(
      QStringLiteral("(?:^|[\\s,，;；])(?:提取码|提取碼|访问码|訪問碼|提取|密码|密碼|code)"
                     "\\s*[:：=]?\\s*([a-zA-Z0-9]{4,12})"),
      QStringLiteral("i"));

  QStringList passwords;
  for (const RegexMatch& match : passwordPattern().matchAll(text))
    if (!passwords.contains(match.captured(1))) passwords.append(match.captured(1));
  // Two different passwords leave this empty, so a link without one of its own gets none rather
  // than a wrong one.
  const QString shared = passwords.size() == 1 ? passwords.first() : QString();

  const QList<RegexMatch> links = link.matchAll(text);
  QList<DownloadMaterial> out;
  for (qsizetype i = 0; i < links.size(); ++i) {
    const QString url = trailing.replace(links[i].text(), u"", false);
    if (!api::safeExternal(url)) continue;
    // Compared after trimming, so the first mention wins along with the code written behind it.
    if (std::any_of(out.begin(), out.end(), [&url](const DownloadMaterial& m) { return m.url == url; }))
      continue;
    // The next match ends the stretch even if that link is itself skipped as unusable or repeated;
    // otherwise its code would be credited to this one.
    const qsizetype end = i + 1 < links.size() ? links[i + 1].start() : text.size();
    const QString tail = text.mid(links[i].end(), end - links[i].end());
    DownloadMaterial material;
    material.url = url;
    material.name = driveName(url);
    // A code written in the text wins over the "pwd" parameter of the address, which is the
    // fallback: "?pwd=ab12" gives "ab12".
    if (const auto m = code.match(tail))
      material.code = m->captured(1);
    else
      material.code = QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("pwd"), QUrl::FullyDecoded);
    if (const auto m = passwordPattern().match(tail))
      material.password = m->captured(1);
    else
      material.password = shared;
    out.append(material);
  }
  return out;
}

DownloadCards downloadCards(const QString& body, const QString& title, const QString& shareText) {
  const QList<DownloadMaterial> materials = splitDownloadMaterial(shareText);
  if (materials.isEmpty()) throw ApiFailure(400, QStringLiteral("没有识别到有效下载地址"));
  QStringList cards;
  DownloadCards out;
  for (const DownloadMaterial& material : materials) {
    editor_templates::DownloadCard card;
    card.title = spaces::blank(title) ? QStringLiteral("资源下载") : title;
    card.links = {{material.name, material.url}};
    card.code = material.code;
    card.password = material.password;
    cards.append(editor_templates::downloadTemplate(card));
    // Only the note shows "未识别"; the card gets the empty value itself.
    const auto known = [](const QString& value) {
      return value.isEmpty() ? QStringLiteral("未识别") : value;
    };
    out.notes.append(material.name + u'\n' + material.url + u'\n' + QStringLiteral("提取码：") +
                     known(material.code) + u'\n' + QStringLiteral("解压密码：") + known(material.password));
  }
  out.notes.append(QStringLiteral("以上信息只在本机拆分，不会调用 AI。请核对每个链接对应的密码。"));
  out.html = html_cleanup::removeEmptyEditingMarkup(body) + u'\n' + cards.join(u'\n');
  return out;
}

}  // namespace submission_workbench
