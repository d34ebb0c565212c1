#include "core/reader/video_source.h"

#include <QSet>
#include <QUrl>

#include "base/failure.h"
#include "base/json.h"
#include "base/outside_json.h"
#include "base/regex.h"
#include "core/config/deployment.h"

namespace video_source {

namespace {

const Regex& mediaPath() {
  static const Regex pattern(QStringLiteral("\\.(mp4|m4v|webm|m3u8|mpd|mov)$"), QStringLiteral("i"));
  return pattern;
}

bool mediaAddress(const QUrl& url) { return url.isValid() && mediaPath().test(url.path()); }

// HTML attribute and JSON string escapes that commonly wrap addresses inside pages.
QString unescape(QString value) {
  value.replace(QLatin1String("\\/"), QLatin1String("/"));
  value.replace(QLatin1String("\\u002F"), QLatin1String("/"), Qt::CaseInsensitive);
  value.replace(QLatin1String("\\u0026"), QLatin1String("&"), Qt::CaseInsensitive);
  value.replace(QLatin1String("&amp;"), QLatin1String("&"));
  value.replace(QLatin1String("&quot;"), QLatin1String("\""));
  value.replace(QLatin1String("&#39;"), QLatin1String("'"));
  value.replace(QLatin1String("&#x2F;"), QLatin1String("/"), Qt::CaseInsensitive);
  value.replace(QLatin1String("&#47;"), QLatin1String("/"));
  return value.trimmed();
}

// Every text value of a JSON document, depth first.
void jsonTexts(const Json& value, QStringList& out) {
  if (value.is_string()) {
    out.append(QString::fromStdString(value.get<std::string>()));
  } else if (value.is_structured()) {
    for (const auto& item : value) jsonTexts(item, out);
  }
}

}  // namespace

QMap<QString, QString> articleVideoHeaders(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  QString referer;
  if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() &&
      url.userInfo().isEmpty()) {
    referer = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                  .toString(QUrl::FullyEncoded);
  } else {
    referer = deployment::current().siteOrigin;
  }
  while (referer.endsWith(QLatin1Char('/'))) referer.chop(1);
  return {{QStringLiteral("Referer"), referer + QLatin1Char('/')},
          {QStringLiteral("User-Agent"), QStringLiteral("Mozilla/5.0 Lyrano-Article-Video/1")}};
}

bool directVideoUrl(const QString& address) { return mediaAddress(QUrl(address, QUrl::StrictMode)); }

QStringList bilibiliProgressiveUrls(const Json& answer) {
  const Json body = api::object(answer);
  if (api::number(body.value("code", Json())) != 0)
    throw ApiFailure(422, QStringLiteral("来源视频暂时无法公开播放，请稍后重试"));
  const Json data = api::object(body.value("data", Json()));
  const Json durl = data.value("durl", Json());
  if (!durl.is_array() || durl.size() != 1 || !durl[0].is_object())
    throw ApiFailure(422, QStringLiteral("来源没有提供可用的完整视频流，请稍后重试"));
  QStringList candidates;
  const Json& stream = durl[0];
  if (stream.contains("url") && stream["url"].is_string()) candidates.append(api::text(stream["url"]));
  if (stream.contains("backup_url") && stream["backup_url"].is_array())
    for (const auto& item : stream["backup_url"])
      if (item.is_string()) candidates.append(api::text(item));
  QStringList kept;
  for (QString candidate : candidates) {
    candidate = candidate.trimmed();
    if (candidate.startsWith(QLatin1String("//"))) candidate.prepend(QLatin1String("https:"));
    const QUrl url(candidate, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() ||
        !url.userInfo().isEmpty() || (url.port() != -1 && url.port() != 443) || !mediaAddress(url))
      continue;
    if (!kept.contains(candidate)) kept.append(candidate);
    if (kept.size() == 3) break;
  }
  if (kept.isEmpty()) throw ApiFailure(422, QStringLiteral("来源没有提供安全的视频播放地址"));
  return kept;
}

QString playableVideoFromHtml(const QString& html, const QString& pageAddress) {
  const QUrl page(pageAddress);
  QStringList candidates;
  // <video src>, <source src>
  static const Regex mediaTags(
      QStringLiteral("<(?:video|source)\\b[^>]*?\\ssrc\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
      QStringLiteral("gi"));
  for (const auto& m : mediaTags.matchAll(html))
    candidates.append(m.captured(1) + m.captured(2) + m.captured(3));
  // <meta property="og:video..." content>
  static const Regex metaTag(QStringLiteral("<meta\\b[^>]*>"), QStringLiteral("gi"));
  static const Regex ogVideo(
      QStringLiteral("(?:property|name)\\s*=\\s*[\"']?og:video(?::url|:secure_url)?[\"'\\s>]"),
      QStringLiteral("i"));
  static const Regex content(QStringLiteral("\\scontent\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"),
                             QStringLiteral("i"));
  for (const auto& m : metaTag.matchAll(html)) {
    if (!ogVideo.test(m.text())) continue;
    if (auto c = content.match(m.text())) candidates.append(c->captured(1) + c->captured(2));
  }
  // JSON held in data attributes and in JSON scripts.
  QStringList jsonTextsFound;
  static const Regex dataAttribute(QStringLiteral("\\sdata-[\\w-]+\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"),
                                   QStringLiteral("gi"));
  for (const auto& m : dataAttribute.matchAll(html)) {
    const QString raw = unescape(m.captured(1) + m.captured(2));
    if (raw.startsWith(QLatin1Char('{')) || raw.startsWith(QLatin1Char('['))) jsonTextsFound.append(raw);
  }
  static const Regex jsonScript(
      QStringLiteral(
          "<script\\b[^>]*type\\s*=\\s*[\"']?application/(?:ld\\+)?json[\"']?[^>]*>([\\s\\S]*?)</script>"),
      QStringLiteral("gi"));
  for (const auto& m : jsonScript.matchAll(html)) jsonTextsFound.append(m.captured(1));
  for (const QString& text : std::as_const(jsonTextsFound)) {
    const Json parsed = api::decode(text.toStdString());
    if (!parsed.is_discarded()) jsonTexts(parsed, candidates);
  }
  // "src", "file", "contentUrl" or "video_url" pairs anywhere in the raw text.
  static const Regex pairs(
      QStringLiteral("[\"']?(?:src|file|contentUrl|video_url)[\"']?\\s*[:=]\\s*[\"']([^\"']+)[\"']"),
      QStringLiteral("g"));
  for (const auto& m : pairs.matchAll(html)) candidates.append(m.captured(1));

  for (const QString& raw : std::as_const(candidates)) {
    const QString value = unescape(raw);
    if (value.isEmpty()) continue;
    const QUrl absolute = page.resolved(QUrl(value));
    if (!absolute.isValid() || absolute.isRelative()) continue;
    if (mediaAddress(absolute)) return absolute.toString(QUrl::FullyEncoded);
  }
  throw ApiFailure(422, QStringLiteral("暂未读取到可播放的视频流，请重试；不会跳转外部浏览器"));
}

}  // namespace video_source
