/*
 * Holds the three functions the templates borrow from the workbench, with simple substitutes for
 * those not supplied. neighbours() and setNeighbours() share one static set, which starts with the
 * substitutes and is replaced as a whole. The link splitter and the id reader work on plain text
 * with patterns alone.
 */
#include "core/templates/template_neighbours.h"

#include <QUrl>
#include <QUrlQuery>

#include "base/failure.h"
#include "base/regex.h"
#include "core/net/api.h"
#include "core/templates/dynamic_task.h"

namespace dynamic_templates {

namespace {

// Disks are recognised by a part of the host name, so their subdomains match too. A link without a
// host is taken for a magnet link, and an unknown host is shown as it is.
QString diskName(const QString& link) {
  const QString host = QUrl(link).host().toLower();
  if (host.isEmpty()) return QStringLiteral("磁力链接");
  if (host.contains(QStringLiteral("baidu"))) return QStringLiteral("百度网盘");
  if (host.contains(QStringLiteral("quark"))) return QStringLiteral("夸克网盘");
  if (host.contains(QStringLiteral("aliyun")) || host.contains(QStringLiteral("alipan")))
    return QStringLiteral("阿里云盘");
  if (host.contains(QStringLiteral("google"))) return QStringLiteral("谷歌云盘");
  if (host.contains(QStringLiteral("mega"))) return QStringLiteral("MEGA");
  return host;
}

Json standInSplit(const QString& text) {
  static const Regex codeLabel(
      QStringLiteral("(?:提取码|提取碼|访问码|訪問碼|code)\\s*[:：]?\\s*([A-Za-z0-9]{4,12})"),
      QStringLiteral("i"));
  static const Regex passwordLabel(QStringLiteral("(?:解压密码|解壓密碼|解压码)\\s*[:：]?\\s*(\\S+)"));
  const QList<MessageLink> links = messageLinks(text);
  Json rows = Json::array();
  QStringList seen;
  for (qsizetype i = 0; i < links.size(); ++i) {
    const MessageLink& link = links[i];
    if (seen.contains(link.url)) continue;
    seen.append(link.url);
    // The text from the end of this link to the start of the next belongs to this link. In "link1
    // 提取码: ab12 link2" the code goes to link1 and link2 gets none from the text.
    const qsizetype end = i + 1 < links.size() ? links[i + 1].start : text.size();
    const QString after = text.mid(link.start + link.url.size(), end - link.start - link.url.size());
    QString code;
    if (const auto m = codeLabel.match(after)) code = m->captured(1);
    // A code written after the link wins; otherwise the link's own query is read, as in
    // "?pwd=ab12".
    if (code.isEmpty()) code = QUrlQuery(QUrl(link.url)).queryItemValue(QStringLiteral("pwd"));
    QString password;
    if (const auto m = passwordLabel.match(after)) password = m->captured(1);
    Json row = Json::object();
    row["url"] = link.url.toStdString();
    row["name"] = diskName(link.url).toStdString();
    row["code"] = code.toStdString();
    row["password"] = password.toStdString();
    rows.push_back(row);
  }
  return rows;
}

QStringList standInDlsiteIds(const QStringList& texts) {
  static const Regex id(QStringLiteral("RJ\\d{6,12}"), QStringLiteral("gi"));
  QStringList ids;
  for (const auto& text : texts)
    for (const auto& m : id.matchAll(text)) {
      const QString upper = m.text().toUpper();
      if (!ids.contains(upper)) ids.append(upper);
    }
  return ids;
}

Neighbours defaults() {
  Neighbours n;
  n.splitDownloadMaterial = standInSplit;
  n.structuredSourceFields = [](const Json&) { return Json::array(); };
  n.dlsiteIds = standInDlsiteIds;
  return n;
}

Neighbours& installed() {
  static Neighbours current = defaults();
  return current;
}

}  // namespace

const Neighbours& neighbours() { return installed(); }

void setNeighbours(Neighbours replacement) {
  const Neighbours fallback = defaults();
  if (!replacement.splitDownloadMaterial) replacement.splitDownloadMaterial = fallback.splitDownloadMaterial;
  if (!replacement.structuredSourceFields)
    replacement.structuredSourceFields = fallback.structuredSourceFields;
  if (!replacement.dlsiteIds) replacement.dlsiteIds = fallback.dlsiteIds;
  installed() = std::move(replacement);
}

}  // namespace dynamic_templates
