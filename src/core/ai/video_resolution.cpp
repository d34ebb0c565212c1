// Article video resolution: direct media files, the video site's two-step interface, and public
// pages searched for a stream; every address met on the way passes the public-address checks.
#include "core/ai/video_resolution.h"

#include <QPointer>
#include <QStringDecoder>
#include <QUrlQuery>

#include "base/failure.h"
#include "base/json.h"
#include "base/outside_json.h"
#include "base/regex.h"
#include "core/ai/ai_transport.h"
#include "core/config/deployment.h"
#include "core/net/http_client.h"

namespace video_site {

namespace {
QString host(const char* key, const char* fallback) {
  // Lower-cased, because webHost lower-cases its candidate and then compares whole names.
  return deployment::current()
      .publicWeb.value(QString::fromLatin1(key), QString::fromLatin1(fallback))
      .toLower();
}
}  // namespace

QString wwwHost() { return host("bilibili_www_host", "www.bilibili.com"); }
QString apiHost() { return host("bilibili_api_host", "api.bilibili.com"); }

bool webHost(const QString& candidate) {
  // Exact names only: a subdomain that is not listed here does not count as the video site.
  const QString h = candidate.toLower();
  return h == wwwHost() || h == host("bilibili_host", "bilibili.com") ||
         h == host("bilibili_mobile_host", "m.bilibili.com") ||
         h == host("bilibili_player_host", "player.bilibili.com");
}

}  // namespace video_site

QMap<QString, QString> BilibiliVideoRef::identity() const {
  // The one query parameter that names the video to the interface: "aid" with the bare number, or
  // "bvid" with the full BV id.
  return {{isAv ? QStringLiteral("aid") : QStringLiteral("bvid"), id}};
}

// Takes the id from the path, else from "bvid", else from "aid", and gives nothing when the host
// or the id does not fit. "/video/av123?p=3" yields isAv, id "123" and page 3.
std::optional<BilibiliVideoRef> BilibiliVideoRef::parse(const QString& address) {
  const QUrl url(address);
  if (!url.isValid() || !video_site::webHost(url.host())) return std::nullopt;
  const QUrlQuery query(url);
  static const Regex pathId(QStringLiteral("^/video/(BV[a-zA-Z0-9]{10}|av[0-9]+)(?:/|$)"));
  static const Regex validId(QStringLiteral("^(?:BV[a-zA-Z0-9]{10}|av[0-9]+)$"));
  QString id;
  if (const auto m = pathId.match(url.path())) {
    id = m->captured(1);
  } else if (query.hasQueryItem(QStringLiteral("bvid"))) {
    id = query.queryItemValue(QStringLiteral("bvid"), QUrl::FullyDecoded);
  } else if (query.hasQueryItem(QStringLiteral("aid"))) {
    id = QStringLiteral("av") + query.queryItemValue(QStringLiteral("aid"), QUrl::FullyDecoded);
  }
  // Needed for the ids taken from the query, which can hold any text; an address without an id
  // fails here too, as the empty string does not match.
  if (!validId.test(id)) return std::nullopt;
  BilibiliVideoRef ref;
  QString page;
  if (query.hasQueryItem(QStringLiteral("p")))
    page = query.queryItemValue(QStringLiteral("p"), QUrl::FullyDecoded);
  else if (query.hasQueryItem(QStringLiteral("page")))
    page = query.queryItemValue(QStringLiteral("page"), QUrl::FullyDecoded);
  static const Regex integer(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
  qint64 number = 1;
  // A missing page or one that is not a whole number leaves the value at 1.
  if (integer.test(page)) {
    bool ok = false;
    number = page.trimmed().toLongLong(&ok, 10);
    // A number too long to read is still a number: far beyond the last part.
    if (!ok) number = page.trimmed().startsWith(QLatin1Char('-')) ? 1 : 2000;
  }
  // Brings 0 and negative numbers to 1 and large ones to 2000. bilibiliVideo then compares the
  // page with the real number of parts.
  ref.page = int(std::clamp<qint64>(number, 1, 2000));
  if (id.startsWith(QLatin1String("av"))) {
    ref.isAv = true;
    // The "av" prefix is dropped, including the one added above to an "aid" value, because
    // identity sends the bare number.
    ref.id = id.mid(2);
  } else {
    ref.id = id;
  }
  return ref;
}

namespace {

bool redirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString withoutFragment(const QString& address) {
  return QUrl(address).adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

QString wwwOrigin() { return QStringLiteral("https://") + video_site::wwwHost() + QLatin1Char('/'); }

}  // namespace

QCoro::Task<QString> AiTransport::publicStream(QString address) {
  QPointer<AiTransport> self(this);
  const QString checked = withoutFragment(ai::aiSourceUrl(address));
  // Awaited for its failure alone: the caller gets the address as text, not the resolved host
  // address.
  co_await checkSourceHost(QUrl(checked).host());
  if (!self) cancelled();
  co_return checked;
}

// Settles an address in stages: the deployment's own media, then a direct media file, then up to
// four page reads, each of which may turn out to be a video site link, a redirect or a page with a
// stream in it.
QCoro::Task<ArticleVideoSource> AiTransport::resolveVideo(QString url, QString referer) {
  QPointer<AiTransport> self(this);
  // A media file on an origin the deployment names as its own plays as named (the player checks
  // its certificate with the deployment's roots); every other address takes the checks below.
  if (const QString named = withoutFragment(url.trimmed());
      video_source::directVideoUrl(named) && deployment::current().trustsMedia(named)) {
    ArticleVideoSource source;
    source.urls = QStringList{named};
    source.headers = video_source::articleVideoHeaders(referer);
    co_return source;
  }
  QString current = withoutFragment(ai::aiSourceUrl(url));
  // The player connects by itself: every address it gets has passed the host check first.
  const auto result = [this, self, &referer](QString address) -> QCoro::Task<ArticleVideoSource> {
    // This lambda is a coroutine and its captures live in the closure, referer even by reference.
    // It must be awaited inside resolveVideo, as below, and not outlive that frame.
    const QString checked = co_await publicStream(address);
    if (!self) cancelled();
    ArticleVideoSource source;
    source.urls = QStringList{checked};
    source.headers = video_source::articleVideoHeaders(referer);
    co_return source;
  };
  // A direct media address is handed on without being downloaded here.
  if (video_source::directVideoUrl(current)) co_return co_await result(current);

  const QList<QPair<QByteArray, QByteArray>> headers = {{"User-Agent", "Mozilla/5.0 Lyrano-Public-Video/1"}};
  for (int attempt = 0; attempt < 4; ++attempt) {
    // Tested in each round, so a short link that redirects to the video site is recognised after
    // the redirect.
    if (const auto reference = BilibiliVideoRef::parse(current)) co_return co_await bilibiliVideo(*reference);
    const http::Response response = co_await fetchPublic(QUrl(current), headers, 2097152);
    if (!self) cancelled();
    if (redirectStatus(response.status)) {
      const QByteArray location = response.header("location");
      if (location.isEmpty()) throw ApiFailure(502, QStringLiteral("视频跳转无效"));
      const QUrl target = QUrl(current).resolved(QUrl(QString::fromUtf8(location)));
      current = withoutFragment(ai::aiSourceUrl(target.toString(QUrl::FullyEncoded)));
      // Checked before the next round so that a redirect to a media file does not fetch the file
      // as a page.
      if (video_source::directVideoUrl(current)) co_return co_await result(current);
      continue;
    }
    const QString mime =
        QString::fromLatin1(response.header("content-type").split(';').value(0)).trimmed().toLower();
    if (response.status == 200 && mime == QLatin1String("text/html")) {
      // The page's final address is passed along with its text, not the one the caller gave.
      const QString found = video_source::playableVideoFromHtml(QString::fromUtf8(response.body), current);
      // A page names its stream itself: it must be a public HTTPS address like any redirect target.
      co_return co_await result(found);
    }
    throw ApiFailure(502, QStringLiteral("视频暂时无法读取，请重试"));
  }
  throw ApiFailure(502, QStringLiteral("视频跳转过多"));
}

// Works in two steps: the view interface gives the list of parts and from it the cid of the wanted
// one, then the playurl interface gives stream addresses for that cid. Each candidate goes through
// publicStream, and those that pass keep their order.
QCoro::Task<ArticleVideoSource> AiTransport::bilibiliVideo(BilibiliVideoRef reference) {
  QPointer<AiTransport> self(this);
  const QMap<QString, QString> identity = reference.identity();
  QUrl view(QStringLiteral("https://") + video_site::apiHost() + QStringLiteral("/x/web-interface/view"));
  QUrlQuery viewQuery;
  for (auto it = identity.begin(); it != identity.end(); ++it) viewQuery.addQueryItem(it.key(), it.value());
  view.setQuery(viewQuery);
  const Json details = co_await videoJson(view);
  if (!self) cancelled();
  // The code may come as a number or as a string; either way a value other than 0 means refusal,
  // and an answer without a code goes on.
  if (details.contains("code") && details["code"].is_number() && api::number(details["code"]) != 0)
    throw ApiFailure(422, QStringLiteral("来源视频不存在或暂时无法公开读取"));
  if (details.contains("code") && details["code"].is_string() && api::number(details["code"]) != 0)
    throw ApiFailure(422, QStringLiteral("来源视频不存在或暂时无法公开读取"));
  const Json data = api::object(details.value("data", Json()));
  const Json pages = api::rows(data.value("pages", Json()));
  // An answer without a parts list counts as a single part, whose cid stands directly in data.
  const qsizetype parts = pages.empty() ? 1 : qsizetype(pages.size());
  // Page 3 of a video with two parts stops here, which also keeps the index page - 1 below inside
  // the list.
  if (reference.page > parts) throw ApiFailure(422, QStringLiteral("来源视频分集不存在"));
  const qint64 cid =
      api::number(pages.empty() ? data.value("cid", Json()) : pages[reference.page - 1].value("cid", Json()));
  if (cid <= 0) throw ApiFailure(422, QStringLiteral("未读取到来源视频的分集编号"));

  QUrl play(QStringLiteral("https://") + video_site::apiHost() + QStringLiteral("/x/player/playurl"));
  // Starts from the first query so that both requests name the video by the same aid or bvid.
  QUrlQuery playQuery = viewQuery;
  playQuery.addQueryItem(QStringLiteral("cid"), QString::number(cid));
  playQuery.addQueryItem(QStringLiteral("qn"), QStringLiteral("32"));
  playQuery.addQueryItem(QStringLiteral("fnval"), QStringLiteral("0"));
  playQuery.addQueryItem(QStringLiteral("fourk"), QStringLiteral("0"));
  playQuery.addQueryItem(QStringLiteral("platform"), QStringLiteral("html5"));
  play.setQuery(playQuery);
  const Json answer = co_await videoJson(play);
  if (!self) cancelled();
  ArticleVideoSource source;
  // A candidate whose host fails the check is left out; with none left, the first refusal counts.
  std::exception_ptr refused;
  for (const QString& address : video_source::bilibiliProgressiveUrls(answer)) {
    try {
      const QString checked = co_await publicStream(address);
      source.urls.append(checked);
    } catch (const ApiFailure&) {
      // The failure may come from the transport's own destruction; then the whole task is
      // cancelled and the candidate is not merely skipped.
      if (!self) cancelled();
      if (!refused) refused = std::current_exception();
    }
    if (!self) cancelled();
  }
  if (source.urls.isEmpty() && refused) std::rethrow_exception(refused);
  // The streams get headers made for the video site's own origin, not for the article that embeds
  // the video.
  source.headers = video_source::articleVideoHeaders(wwwOrigin());
  co_return source;
}

// Reads one of the video site's interfaces through fetchPublic, so its host is checked and pinned
// like a page's. Redirects are not followed: a status other than 200 fails with that status.
QCoro::Task<Json> AiTransport::videoJson(QUrl address) {
  QPointer<AiTransport> self(this);
  QList<QPair<QByteArray, QByteArray>> headers;
  const QMap<QString, QString> site = video_source::articleVideoHeaders(wwwOrigin());
  for (auto it = site.begin(); it != site.end(); ++it)
    headers.append(qMakePair(it.key().toUtf8(), it.value().toUtf8()));
  headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/json")));
  const http::Response response = co_await fetchPublic(address, headers, 2097152);
  if (!self) cancelled();
  if (response.status != 200)
    throw ApiFailure(response.status, QStringLiteral("来源视频接口暂时不可用，请稍后重试"));
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(response.body);
  // Unlike the page reads, which put up with malformed UTF-8, an interface answer with a decoding
  // error is refused as a bad format.
  const Json decoded = decoder.hasError() ? Json(Json::value_t::discarded) : api::decode(text.toStdString());
  if (decoded.is_discarded()) throw ApiFailure(502, QStringLiteral("来源视频接口返回格式异常"));
  co_return api::object(decoded);
}
