/*
 * Acts as a browser session with one website: a cookie jar in memory goes out with each request,
 * and request() merges the cookies of the answers back into it. login() empties the jar, collects
 * first cookies, posts the credentials and then persists; restore() refills the jar from the
 * vault. Two counters keep overlapping coroutines apart. clear() raises generation, so requests
 * begun earlier end with 409 instead of touching the new session, and vaultChanges numbers the
 * vault operations so that only the newest one decides what the vault is known to hold.
 */
#include "core/net/site_api.h"

#include "base/network_failure.h"

#include <QLocale>
#include <QNetworkCookie>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include "base/outside_json.h"
#include "core/config/deployment.h"
#include "core/diagnostics/zone.h"
#include "core/net/api.h"
#include "core/state/secure_vault.h"

namespace {

const QString invalidAddress = QStringLiteral("站点地址无效");
const QString switchedRetry = QStringLiteral("账号已切换，请重试");
// Ends an upload whose answer came after the session changed. Unlike switchedRetry, the text does
// not ask for another try.
const QString switched = QStringLiteral("账号已切换");
const QString sessionExpired = QStringLiteral("登录已过期，请重新登录");
const QString badAnswer = QStringLiteral("网站返回格式异常，请稍后重试");

// An answer as a map (a non-object answer is an empty map), or none when it is not JSON or nests
// deeper than outside JSON may.
std::optional<Json> decodeObject(const QByteArray& bytes) {
  Json value = api::decode(bytes);
  if (value.is_discarded()) return std::nullopt;
  return api::object(value);
}

QByteArray encode(const Json& value) {
  return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// RFC 6265 token characters.
bool validName(const QString& name) {
  if (name.isEmpty()) return false;
  for (const QChar c : name) {
    const ushort u = c.unicode();
    if (u <= 0x20 || u >= 0x7f || QStringLiteral("()<>@,;:\\\"/[]?={}").contains(c)) return false;
  }
  return true;
}

// Quotes may stand only as a pair around the whole value: "abc" is checked as abc, while a"b
// fails. An empty value passes. The stripping affects this copy alone, so the caller keeps the
// quotes.
bool validValue(QString value) {
  if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
    value = value.mid(1, value.size() - 2);
  for (const QChar c : value) {
    const ushort u = c.unicode();
    if (u <= 0x20 || u == 0x7f || u == '"' || u == ',' || u == ';' || u == '\\') return false;
  }
  return true;
}

// Every form of HTTP date that browsers accept, through Qt's own cookie date reader.
std::optional<QDateTime> httpDate(const QString& text) {
  // The date is wrapped in a dummy cookie because Qt exposes its date reader only through cookie
  // parsing. Text that yields no cookie, several cookies or no valid date gives none.
  const auto parsed = QNetworkCookie::parseCookies(QByteArrayLiteral("x=y; expires=") + text.toLatin1());
  if (parsed.size() != 1 || !parsed.first().expirationDate().isValid()) return std::nullopt;
  return parsed.first().expirationDate().toUTC();
}

// Keys and values are percent-encoded separately, so a value such as a&b=c becomes a%26b%3Dc and
// cannot split into further pairs. Anything but an object gives empty text.
QString queryOf(const Json& params) {
  QStringList pairs;
  if (params.is_object())
    for (const auto& [key, value] : params.items())
      pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(key))) +
                   QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(api::text(value))));
  return pairs.join(QLatin1Char('&'));
}

}  // namespace

// Writes the form that parse() reads back. The attribute order is fixed because restore() and
// persist() compare whole jar texts, and the C locale keeps day and month names English, as the
// date format requires.
QString SiteCookie::toSetCookie() const {
  QString text = name + QLatin1Char('=') + value;
  if (expires)
    text += QStringLiteral("; Expires=") +
            QLocale::c().toString(expires->toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
  if (maxAge) text += QStringLiteral("; Max-Age=") + QString::number(*maxAge);
  if (domain) text += QStringLiteral("; Domain=") + *domain;
  if (path) text += QStringLiteral("; Path=") + *path;
  if (secure) text += QStringLiteral("; Secure");
  if (httpOnly) text += QStringLiteral("; HttpOnly");
  if (sameSite) text += QStringLiteral("; SameSite=") + *sameSite;
  return text;
}

// Only the leading name=value pair can make this throw; unknown attributes are skipped, and a
// repeated attribute overwrites the earlier one. Even empty text splits into one part, so first()
// has something to return.
SiteCookie SiteCookie::parse(const QString& setCookie) {
  const QStringList parts = setCookie.split(QLatin1Char(';'));
  const QString& pair = parts.first();
  // The first equals sign divides the pair, so a=b=c has the name a and the value b=c.
  const qsizetype equals = pair.indexOf(QLatin1Char('='));
  SiteCookie cookie;
  if (equals >= 0) {
    cookie.name = pair.left(equals).trimmed();
    cookie.value = pair.mid(equals + 1).trimmed();
  }
  if (equals < 0 || !validName(cookie.name) || !validValue(cookie.value))
    throw FormatError(QStringLiteral("Cookie 格式无效"));
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QString part = parts[i].trimmed();
    const qsizetype eq = part.indexOf(QLatin1Char('='));
    const QString attribute = (eq < 0 ? part : part.left(eq)).trimmed().toLower();
    const QString argument = eq < 0 ? QString() : part.mid(eq + 1).trimmed();
    if (attribute == QLatin1String("expires")) {
      // An unreadable date is ignored, as browsers do.
      if (auto when = httpDate(argument)) cookie.expires = when;
    } else if (attribute == QLatin1String("max-age")) {
      // Zero and negative numbers are kept, since mergeCookies() reads them as a request to delete
      // the cookie. Text that is not a whole number leaves maxAge unset.
      bool ok = false;
      const qint64 seconds = argument.toLongLong(&ok, 10);
      if (ok) cookie.maxAge = seconds;
    } else if (attribute == QLatin1String("domain")) {
      // An empty Domain stays unset, which cookieDomainOk() accepts as belonging to the site's own
      // host.
      if (!argument.isEmpty()) cookie.domain = argument;
    } else if (attribute == QLatin1String("path")) {
      cookie.path = argument;
    } else if (attribute == QLatin1String("secure")) {
      cookie.secure = true;
    } else if (attribute == QLatin1String("httponly")) {
      cookie.httpOnly = true;
    } else if (attribute == QLatin1String("samesite")) {
      cookie.sameSite = argument;
    }
  }
  return cookie;
}

bool SiteCookie::liveAt(const QDateTime& now) const { return !expires || *expires > now; }

http::Timeouts SiteApi::defaultTimeouts() {
  return {std::chrono::seconds(18), std::chrono::seconds(20), std::chrono::seconds(35),
          std::chrono::seconds(35)};
}

SiteApi::SiteApi(QObject* parent) : SiteApi(defaultTimeouts(), parent) {}

// siteHost is computed from siteOrigin, so the class must declare siteOrigin first: members are
// initialised in declaration order, not in the order written here.
SiteApi::SiteApi(http::Timeouts timeouts, QObject* parent)
    : QObject(parent),
      siteOrigin(deployment::current().siteOrigin),
      siteHost(QUrl(siteOrigin).host()),
      http(std::make_unique<http::HttpClient>(timeouts)) {}

SiteApi::~SiteApi() {
  // Requests still in flight end with a network error while this object is still whole.
  http->close();
}

// Expired cookies are passed over but stay in the jar. With no live cookie the text is empty;
// siteHeaders() then omits the Cookie header and restore() answers false.
QString SiteApi::cookieHeader() const {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  QStringList pairs;
  for (const SiteCookie& cookie : cookies)
    if (cookie.liveAt(now)) pairs.append(cookie.name + QLatin1Char('=') + cookie.value);
  return pairs.join(QStringLiteral("; "));
}

std::optional<SiteCookie> SiteApi::cookie(const QString& name) const {
  for (const SiteCookie& cookie : cookies)
    if (cookie.name == name) return cookie;
  return std::nullopt;
}

std::optional<QString> SiteApi::xsrfToken() const {
  const auto token = cookie(QStringLiteral("XSRF-TOKEN"));
  if (!token) return std::nullopt;
  // The cookie carries the token percent-encoded while the header gets it decoded: abc%3D in the
  // jar is sent as abc=.
  return QUrl::fromPercentEncoding(token->value.toUtf8());
}

// An array of objects, each with one Set-Cookie text under "cookie", in jar order. Expired cookies
// are included, so the text changes only when the jar itself does.
QString SiteApi::storedJar() const {
  Json list = Json::array();
  for (const SiteCookie& cookie : cookies) {
    Json row = Json::object();
    row["cookie"] = cookie.toSetCookie().toStdString();
    list.push_back(std::move(row));
  }
  return QString::fromUtf8(encode(list));
}

// For the host a.example, a cookie without Domain, with a.example or with .a.example passes. The
// parent domain example and the subdomain b.a.example are both refused.
bool SiteApi::cookieDomainOk(const SiteCookie& cookie) const {
  if (!cookie.domain) return true;
  return cookie.domain->compare(siteHost, Qt::CaseInsensitive) == 0 ||
         cookie.domain->compare(QLatin1Char('.') + siteHost, Qt::CaseInsensitive) == 0;
}

// The name alone identifies a cookie; path and domain play no part. Keeping the position matters
// to persist(), which would otherwise see a changed text and write the vault although the cookies
// are the same.
void SiteApi::putCookie(const SiteCookie& cookie) {
  // Replacing keeps the cookie's place in the jar.
  for (SiteCookie& existing : cookies)
    if (existing.name == cookie.name) {
      existing = cookie;
      return;
    }
  cookies.append(cookie);
}

void SiteApi::dropCookie(const QString& name) {
  cookies.removeIf([&](const SiteCookie& cookie) { return cookie.name == name; });
}

// Lines are applied in the order received, so the last one for a name wins. The domain check comes
// before any deletion, so a cookie meant for another host can neither replace nor remove one of
// ours.
void SiteApi::mergeCookies(const http::Response& response) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (const QByteArray& line : response.headerValues("set-cookie")) {
    SiteCookie cookie;
    try {
      cookie = SiteCookie::parse(QString::fromUtf8(line));
    } catch (const FormatError&) {
      continue;  // a malformed cookie of the site is skipped; the answer itself still counts
    }
    if (!cookieDomainOk(cookie)) continue;
    // A Max-Age of zero or less deletes the cookie even when Expires lies in the future. Otherwise
    // a past Expires deletes it, and a cookie without Expires is simply stored.
    if (cookie.maxAge && *cookie.maxAge <= 0) {
      dropCookie(cookie.name);
    } else if (!cookie.expires) {
      putCookie(cookie);
    } else if (*cookie.expires < now) {
      dropCookie(cookie.name);
    } else {
      putCookie(cookie);
    }
  }
}

http::Headers SiteApi::siteHeaders(const QString& cookieLine, const std::optional<QString>& xsrf) const {
  http::Headers headers;
  headers.emplaceBack("User-Agent", userAgent);
  headers.emplaceBack("Origin", siteOrigin.toUtf8());
  headers.emplaceBack("Referer", (siteOrigin + QLatin1Char('/')).toUtf8());
  headers.emplaceBack("X-Requested-With", "XMLHttpRequest");
  if (!cookieLine.isEmpty()) headers.emplaceBack("Cookie", cookieLine.toUtf8());
  if (xsrf) headers.emplaceBack("X-XSRF-TOKEN", xsrf->toUtf8());
  return headers;
}

http::Request SiteApi::siteRequest(const QUrl& url) const {
  // Cookies go with every request, so each is held to the site's address.
  if (!url.isValid() || url.scheme() != QLatin1String("https") ||
      url.host().compare(siteHost, Qt::CaseInsensitive) != 0)
    throw ApiFailure(400, invalidAddress);
  http::Request request;
  request.url = url;
  request.headers = siteHeaders(cookieHeader(), xsrfToken());
  QPointer<const SiteApi> self(this);
  // The headers above are a snapshot of the jar. If clear() has run by the time the client calls
  // this, they belong to the previous session, and the throw ends the request.
  request.opened = [self, startGeneration = generation] {
    if (!self || self->generation != startGeneration) throw ApiFailure(409, switchedRetry);
  };
  return request;
}

QCoro::Task<Json> SiteApi::request(QString path, bool api, std::optional<Json> body,
                                   std::optional<Json> params) {
  const qint64 startGeneration = generation;
  // With api set, auth/login becomes /api/v1/auth/login. Without it the path is appended as given
  // and must bring its own leading slash, as login() does with /login.
  QUrl url(siteOrigin + (api ? QStringLiteral("/api/v1/") : QString()) + path);
  if (params) {
    const QString query = queryOf(*params);
    // A null string removes the query together with its question mark. Given params replace a
    // query already in path; without params that query stays.
    if (query.isEmpty())
      url.setQuery(QString());
    else
      url.setQuery(query);
  }
  http::Request request = siteRequest(url);
  request.headers.emplaceBack("Accept", "application/json");
  if (body) {
    request.method = "POST";
    request.headers.emplaceBack("Content-Type", "application/json; charset=utf-8");
    request.body = encode(*body);
  }
  QPointer<SiteApi> self(this);

  const http::Response response = co_await http->fetch(std::move(request), answerLimit);
  // self is tested first because generation is a member and the object may have gone during the
  // wait. Leaving here also keeps cookies of the old session out of the new jar.
  if (!self || generation != startGeneration) throw ApiFailure(409, switchedRetry);

  // Cookies are taken before the status is judged, so those of a failed or redirected answer count
  // too.
  mergeCookies(response);
  const int status = response.status;
  switch (status) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
    case 401:
    case 419:
      throw ApiFailure(status, sessionExpired);
    default:
      break;
  }
  // For a plain page only its cookies matter: the body is not read and nothing is persisted.
  if (!api) co_return Json::object();

  const std::optional<Json> decoded = decodeObject(response.body);
  if (!decoded) throw ApiFailure(status, badAnswer);
  const Json& answer = *decoded;
  // Success needs both signs: an answer with HTTP 200 but code 1 still ends in the failure below,
  // with the site's own message.
  if (status < 400 && api::number(api::member(answer, "code")) == 0) {
    try {
      co_await persist();
    } catch (...) {
      // The site has done what was asked; reporting a failure would make the user repeat a post
      // or comment that already went through. The vault failure goes to the diagnostics.
      zone::record(std::current_exception(), QStringLiteral("site-session"));
    }
    co_return answer;
  }
  throw ApiFailure(status, api::text(api::member(answer, "message"), QStringLiteral("请求失败")));
}

QCoro::Task<Json> SiteApi::get(QString path, std::optional<Json> params) {
  co_return co_await request(std::move(path), true, std::nullopt, std::move(params));
}

QCoro::Task<Json> SiteApi::login(QString login, QString password, bool remember) {
  QPointer<SiteApi> self(this);
  co_await clear();
  if (!self) throw NetworkFailure("site client closed", NetworkFailure::Cancelled);
  // Fetched for its cookies alone. If it sets XSRF-TOKEN, the post below carries that token. No
  // check of self is needed in between, since request() throws when the object is gone or the
  // session was cleared.
  co_await request(QStringLiteral("/login"), false);
  Json credentials = Json::object();
  credentials["login"] = login.toStdString();
  credentials["password"] = password.toStdString();
  credentials["remember"] = remember;
  credentials["include"] = "roles,permissions,meta";
  // clear() left keep false, so the persist() inside this request does not store the new session.
  // A login refused by the checks below therefore leaves no cookies in the vault.
  const Json answer = co_await request(QStringLiteral("auth/login"), true, std::move(credentials));
  const Json user = api::object(api::member(answer, "data"));
  if (api::number(api::member(user, "id")) < 1)
    throw ApiFailure(400, QStringLiteral("官网登录返回无效的用户资料"));
  // Only a JSON true stops the login here; a missing member or the number 1 does not.
  if (api::member(user, "should_verify_otp") == Json(true))
    throw ApiFailure(428, QStringLiteral("请先在官网完成二次验证后再登录"));
  if (!self) throw NetworkFailure("site client closed", NetworkFailure::Cancelled);
  // From here on, request() may store the jar by itself when the user chose to be remembered. A
  // vault failure in the next step reaches the caller, unlike one inside request().
  keep = remember;
  co_await persist();
  co_return user;
}

QCoro::Task<Json> SiteApi::upload(QString path, QString field, QByteArray bytes, Json fields) {
  static const QRegularExpression fieldName(QStringLiteral("^[a-z_]+$"));
  // Anything but an object counts as no extra fields. One unsuitable key refuses the whole upload
  // before anything is sent.
  if (!fields.is_object()) fields = Json::object();
  for (const auto& [key, value] : fields.items())
    if (!fieldName.match(QString::fromStdString(key)).hasMatch())
      throw ApiFailure(400, QStringLiteral("字段无效"));

  const qint64 startGeneration = generation;
  http::Request request = siteRequest(QUrl(siteOrigin + QStringLiteral("/api/v1/") + path));
  // The boundary must not occur inside a part, or the receiver would end that part early; the
  // nonce makes this unlikely for image bytes.
  const QByteArray boundary = "Lyrano" + api::nonce().toLatin1();

  // A quote or a line break would end the header line the name stands in.
  auto quoted = [](QString name) {
    name.replace(QLatin1Char('"'), QStringLiteral("%22"));
    name.remove(QLatin1Char('\r'));
    name.remove(QLatin1Char('\n'));
    return name.toUtf8();
  };
  // Extension and content type both come from the bytes, and the file is sent as "upload." plus
  // that extension, so no local file name leaves the machine.
  const api::ImageType type = api::uploadImageType(bytes);
  QByteArray body;
  for (const auto& [key, value] : fields.items()) {
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + QByteArray::fromStdString(key) + "\"\r\n\r\n";
    body += api::text(value).toUtf8() + "\r\n";
  }
  // The file is the last part. An empty line ends its headers, a line break ends its data, and the
  // two extra dashes on the final boundary close the whole body.
  body += "--" + boundary + "\r\n";
  body += "Content-Disposition: form-data; name=\"" + quoted(field) + "\"; filename=\"upload." +
          type.extension.toUtf8() + "\"\r\n";
  body += "Content-Type: " + type.contentType.toUtf8() + "\r\n\r\n";
  body += bytes + "\r\n";
  body += "--" + boundary + "--\r\n";

  request.method = "POST";
  request.headers.emplaceBack("Content-Type", "multipart/form-data; boundary=" + boundary);
  request.body = std::move(body);
  QPointer<SiteApi> self(this);

  const http::Response response = co_await http->fetch(std::move(request), uploadLimit);
  if (!self || generation != startGeneration) throw ApiFailure(409, switched);

  const std::optional<Json> decoded = decodeObject(response.body);
  // An unreadable answer is a FormatError here but an ApiFailure in request(), so callers that use
  // both must handle both. Uploads also leave the jar and the vault alone.
  if (!decoded) throw FormatError(badAnswer);
  const Json& answer = *decoded;
  if (response.status < 400 && api::number(api::member(answer, "code")) == 0) co_return answer;
  throw ApiFailure(response.status, api::text(api::member(answer, "message"), QStringLiteral("上传失败")));
}

QCoro::Task<bool> SiteApi::restore() {
  QPointer<SiteApi> self(this);
  const std::optional<QString> stored = co_await SecureVault().read(SecureVaultKeys::websiteCookies);
  if (!self) throw NetworkFailure("site client closed", NetworkFailure::Cancelled);
  if (!stored) co_return false;

  // Rows are gathered aside first, so the jar is filled only once all of them have parsed. A
  // single malformed row discards the whole stored session.
  QList<SiteCookie> loaded;
  bool readable = true;
  try {
    const Json rows = api::decode(stored->toUtf8());
    if (rows.is_discarded()) readable = false;
    for (const Json& row : api::rows(rows)) {
      SiteCookie cookie = SiteCookie::parse(api::text(api::member(row, "cookie")));
      if (cookieDomainOk(cookie)) loaded.append(std::move(cookie));
    }
  } catch (const Json::exception&) {
    readable = false;
  } catch (const FormatError&) {
    readable = false;
  }
  // The flag carries the failure out of the handlers because C++ forbids co_await inside a catch
  // block.
  if (!readable) {
    co_await clear();
    co_return false;
  }
  for (const SiteCookie& cookie : loaded) putCookie(cookie);
  // Only a remembered session is ever written, so finding one means later answers should go on
  // being stored.
  keep = true;
  // Known only when the jar stores back to the very text read.
  if (storedJar() == *stored) vaultChanged(++vaultChanges, *stored);
  // Cookies may have been loaded and still give false, when all of them have expired.
  co_return !cookieHeader().isEmpty();
}

QCoro::Task<> SiteApi::persist() {
  // Every answer persists the jar; the keychain is only asked when what it holds would change
  // (an answer waits for the write, and most answers leave the jar as it was).
  const std::optional<QString> wanted = keep ? std::optional(storedJar()) : std::nullopt;
  if (vaultKnown && vaultHolds == wanted) co_return;
  QPointer<SiteApi> self(this);
  const int ticket = ++vaultChanges;
  // Marked unknown before the wait: if the vault operation throws, the next persist() does not
  // trust the old value and tries again.
  vaultKnown = false;
  if (wanted) {
    co_await SecureVault().write(SecureVaultKeys::websiteCookies, *wanted);
  } else {
    co_await SecureVault().remove(SecureVaultKeys::websiteCookies);
  }
  if (self) self->vaultChanged(ticket, wanted);
}

// If persist() holds ticket 5 and clear() takes 6 meanwhile, the end of 5 changes nothing and only
// 6 records its result.
void SiteApi::vaultChanged(int ticket, const std::optional<QString>& holds) {
  // A change started since then decides what the vault holds.
  if (ticket != vaultChanges) return;
  vaultHolds = holds;
  vaultKnown = true;
}

// A QCoro task runs at once up to its first wait, so the jar is already empty and older requests
// are already outdated when the call returns, even while the vault is still busy. A failed removal
// reaches the caller with the jar empty.
QCoro::Task<> SiteApi::clear() {
  ++generation;
  cookies.clear();
  keep = false;
  QPointer<SiteApi> self(this);
  const int ticket = ++vaultChanges;
  vaultKnown = false;
  co_await SecureVault().remove(SecureVaultKeys::websiteCookies);
  if (self) self->vaultChanged(ticket, std::nullopt);
}
