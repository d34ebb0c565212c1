/*
 * Picks playable stream addresses out of outside input, either a JSON play-address answer or the
 * HTML of a public page, and builds the headers for the requests. Both pickers first gather
 * candidate texts in order of preference and then filter them, so the order of gathering decides
 * which address wins. Both filters include the same test of the path's file extension. A search
 * that keeps nothing ends in ApiFailure 422.
 */
#include "core/reader/video_source.h"

#include <QSet>
#include <QUrl>
#include <set>
#include <vector>

#include "base/failure.h"
#include "base/json.h"
#include "base/outside_json.h"
#include "base/regex.h"
#include "core/config/deployment.h"
#include "core/html/dom.h"
#include "core/submission/source_document.h"

namespace video_source {

namespace {

const Regex& mediaPath() {
  static const Regex pattern(QStringLiteral("\\.(mp4|m4v|webm|m3u8|mpd|mov)$"), QStringLiteral("i"));
  return pattern;
}

// Only the path is tested: "/a.MP4?t=1" passes, while "/play?file=a.mp4" does not, because its
// extension stands in the query.
bool mediaAddress(const QUrl& url) { return url.isValid() && mediaPath().test(url.path()); }

// The keys of an embedded player's JSON whose text values name a stream.
bool streamKey(const std::string& key) {
  static const std::set<std::string> keys{"src",      "url", "contentUrl", "file", "video_url",
                                          "videoUrl", "mp4", "webm",       "hls"};
  return keys.count(key) > 0;
}

// The text values of stream keys in a JSON text, depth first in document order; nothing when the
// text is no JSON (or nests deeper than outside JSON may).
void jsonCandidates(const QString& text, QStringList& out) {
  const Json parsed = api::decode(text.toStdString());
  if (parsed.is_discarded()) return;
  // A structured value is walked; a text on the stack is a candidate found where it stands.
  std::vector<const Json*> stack;
  // The stack borrows pointers into `parsed`, which must stay unchanged during the walk. A bare
  // text at the top level has no key and yields nothing.
  if (parsed.is_structured()) stack.push_back(&parsed);
  while (!stack.empty()) {
    const Json* at = stack.back();
    stack.pop_back();
    if (at->is_string()) {
      out.append(QString::fromStdString(at->get<std::string>()));
      continue;
    }
    std::vector<const Json*> inner;
    if (at->is_object()) {
      for (auto it = at->begin(); it != at->end(); ++it)
        if (it->is_structured() || (it->is_string() && streamKey(it.key()))) inner.push_back(&*it);
    } else {
      // Texts directly in an array have no key of their own and are skipped: {"src":["a.mp4"]}
      // yields nothing, {"src":[{"src":"a.mp4"}]} yields a.mp4.
      for (const Json& item : *at)
        if (item.is_structured()) inner.push_back(&item);
    }
    // Pushed in reverse, so the first child is popped first: {"a":{"src":"x"},"url":"y"} yields x,
    // then y.
    for (auto it = inner.rbegin(); it != inner.rend(); ++it) stack.push_back(*it);
  }
}

}  // namespace

QMap<QString, QString> articleVideoHeaders(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  QString referer;
  if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() &&
      url.userInfo().isEmpty()) {
    // Scheme, host and any explicit port remain; the path "/a/b" and the query are not passed on
    // to the stream's host.
    referer = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                  .toString(QUrl::FullyEncoded);
  } else {
    referer = deployment::current().siteOrigin;
  }
  while (referer.endsWith(QLatin1Char('/'))) referer.chop(1);
  // Trailing slashes were cut above, so exactly one follows, however the origin was spelled.
  return {{QStringLiteral("Referer"), referer + QLatin1Char('/')},
          {QStringLiteral("User-Agent"), QStringLiteral("Mozilla/5.0 Lyrano-Article-Video/1")}};
}

// Strict parsing refuses a malformed address instead of repairing it as Qt's tolerant mode would.
bool directVideoUrl(const QString& address) { return mediaAddress(QUrl(address, QUrl::StrictMode)); }

QStringList bilibiliProgressiveUrls(const Json& answer) {
  const Json body = api::object(answer);
  if (api::number(body.value("code", Json())) != 0)
    throw ApiFailure(422, QStringLiteral("来源视频暂时无法公开播放，请稍后重试"));
  const Json data = api::object(body.value("data", Json()));
  const Json durl = data.value("durl", Json());
  // Exactly one part is accepted: with two or more, a single address would play only a piece of
  // the video.
  if (!durl.is_array() || durl.size() != 1 || !durl[0].is_object())
    throw ApiFailure(422, QStringLiteral("来源没有提供可用的完整视频流，请稍后重试"));
  QStringList candidates;
  const Json& stream = durl[0];
  // The main address goes before the backups, so it is also tried first.
  if (stream.contains("url") && stream["url"].is_string()) candidates.append(api::text(stream["url"]));
  if (stream.contains("backup_url") && stream["backup_url"].is_array())
    for (const auto& item : stream["backup_url"])
      if (item.is_string()) candidates.append(api::text(item));
  QStringList kept;
  for (QString candidate : candidates) {
    candidate = candidate.trimmed();
    // Without a scheme, the https check below would refuse a "//host/path" address.
    if (candidate.startsWith(QLatin1String("//"))) candidate.prepend(QLatin1String("https:"));
    const QUrl url(candidate, QUrl::StrictMode);
    // QUrl reports port -1 when the address names none. Plain http is refused, not upgraded.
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
  QStringList candidates;
  // These pointers borrow from `document`, which is destroyed at the end of the try block; the
  // list must not be read after it.
  std::vector<const html::Node*> elements;  // every element, in document order
  try {
    const html::Node::Owned document = html::parseDocument(html);
    std::vector<const html::Node*> stack{document.get()};
    while (!stack.empty()) {
      const html::Node* at = stack.back();
      stack.pop_back();
      if (at->isElement()) elements.push_back(at);
      for (auto child = at->children().rbegin(); child != at->children().rend(); ++child)
        stack.push_back(child->get());
    }
    // 1. Media elements, and the og:video meta properties.
    for (const html::Node* element : elements) {
      // A source element counts only inside a video, since picture and audio elements have them
      // too.
      const bool media = element->is(u"video") || (element->is(u"source") && element->closest(u"video"));
      const QString property = element->attribute(u"property");
      const bool meta = element->is(u"meta") &&
                        (property == QLatin1String("og:video") || property == QLatin1String("og:video:url") ||
                         property == QLatin1String("og:video:secure_url"));
      if (!media && !meta) continue;
      // The first non-empty attribute wins; `content` is where meta elements carry their value.
      QString value = element->attribute(u"src");
      if (value.isEmpty()) value = element->attribute(u"data-src");
      if (value.isEmpty()) value = element->attribute(u"content");
      candidates.append(value);
    }
    // 2. JSON in the player attributes and in JSON scripts: the values of the named keys.
    for (const html::Node* element : elements) {
      const QString type = element->attribute(u"type").trimmed().toLower();
      const bool script = element->is(u"script") && (type == QLatin1String("application/ld+json") ||
                                                     type == QLatin1String("application/json"));
      const bool player = element->hasAttribute(u"data-video") || element->hasAttribute(u"data-setup") ||
                          element->hasAttribute(u"data-sources");
      if (!script && !player) continue;
      for (const char16_t* name : {u"data-video", u"data-setup", u"data-sources"})
        if (element->hasAttribute(name)) jsonCandidates(element->attribute(name), candidates);
      // A player element's own text is tried as well; ordinary prose is no JSON and adds nothing.
      jsonCandidates(element->textContent(), candidates);
    }
  } catch (const FormatError&) {
    // A page the parser refuses still has its raw text.
  }
  // 3. Quoted key-value pairs anywhere in the raw text.
  static const Regex pairs(
      QStringLiteral("[\"'](?:src|file|contentUrl|video_url)[\"']\\s*:\\s*[\"']([^\"']+)[\"']"),
      QStringLiteral("g"));
  for (const auto& m : pairs.matchAll(html)) {
    QString value = m.captured(1);
    value.replace(QLatin1String("\\/"), QLatin1String("/"));
    value.replace(QLatin1String("\\u0026"), QLatin1String("&"));
    candidates.append(value);
  }
  // 4. The first that the source pages' address rule accepts and that names a media file.
  for (const QString& candidate : std::as_const(candidates)) {
    const QString address = source_document::sourceMediaUrl(candidate, pageAddress);
    // The extension is tested on the address the rule returned, not on the candidate. A failing
    // candidate is passed over, and the search goes on with the next.
    if (!address.isEmpty() && mediaAddress(QUrl(address))) return address;
  }
  throw ApiFailure(422, QStringLiteral("暂未读取到可播放的视频流，请重试；不会跳转外部浏览器"));
}

}  // namespace video_source
