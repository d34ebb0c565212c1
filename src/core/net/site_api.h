#pragma once
// The client of the community site's JSON API. It behaves like the site's own pages: a cookie
// session with the XSRF header, a browser-like user agent, and redirects never followed (the site
// answers an ended session with a redirect to its login page, which becomes a failure here).
#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "base/json.h"
#include "core/net/http_client.h"

// One cookie of the site's session, as received in a Set-Cookie header.
struct SiteCookie {
  QString name;
  QString value;
  std::optional<QDateTime> expires;
  std::optional<qint64> maxAge;
  std::optional<QString> domain;
  std::optional<QString> path;
  bool secure = false;
  bool httpOnly = false;
  std::optional<QString> sameSite;

  // Set-Cookie form: name=value then Expires, Max-Age, Domain, Path, Secure, HttpOnly, SameSite
  // where set.
  QString toSetCookie() const;
  // Parses a Set-Cookie value; throws FormatError when it holds no valid name=value pair.
  static SiteCookie parse(const QString& setCookie);
  // Sent with requests: no expiry time, or one after `now`.
  bool liveAt(const QDateTime& now) const;
};

class SiteApi : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* userAgent = "Mozilla/5.0 LyranoDesktop/0.7.1";
  static constexpr qint64 answerLimit = 8 * 1024 * 1024;
  static constexpr qint64 uploadLimit = 2 * 1024 * 1024;
  // 18 s connect, 20 s open, 35 s to the answer's head, 35 s between body chunks.
  static http::Timeouts defaultTimeouts();

  // The site origin comes from the deployment at construction.
  explicit SiteApi(QObject* parent = nullptr);
  explicit SiteApi(http::Timeouts timeouts, QObject* parent = nullptr);
  ~SiteApi() override;

  const QString& origin() const { return siteOrigin; }
  const QString& host() const { return siteHost; }
  http::HttpClient& client() { return *http; }

  // GET when body is none, else POST with body as JSON. path is under "/api/v1/" when api is true,
  // under the origin otherwise (then the answer is an empty map whatever its status). params
  // replace the query, each value as text (null gives an empty value).
  QCoro::Task<Json> request(QString path, bool api = true, std::optional<Json> body = std::nullopt,
                            std::optional<Json> params = std::nullopt);
  QCoro::Task<Json> get(QString path, std::optional<Json> params = std::nullopt);

  // "name=value" of every live cookie, in jar order, joined by "; ".
  QString cookieHeader() const;

  // Clears the session, fetches the login page for the session cookies, posts the credentials and
  // answers the site user record.
  QCoro::Task<Json> login(QString login, QString password, bool remember);

  // Multipart upload of one image (field) plus extra text fields, in map order.
  QCoro::Task<Json> upload(QString path, QString field, QByteArray bytes, Json fields = Json::object());

  // Loads the remembered jar from the vault; true when a usable cookie header results.
  QCoro::Task<bool> restore();
  // Writes the jar to the vault when remembered, else deletes the vault's copy; the keychain is
  // not asked when the vault is known to hold that already.
  QCoro::Task<> persist();
  // Forgets the session: a new jar generation, an empty jar, remember off, the vault copy deleted.
  QCoro::Task<> clear();

  bool remember() const { return keep; }
  qint64 jarGeneration() const { return generation; }
  const QList<SiteCookie>& jar() const { return cookies; }
  // The jar's cookie of that name, expired or not.
  std::optional<SiteCookie> cookie(const QString& name) const;
  // The vault's stored form of the jar: a JSON list of {"cookie": Set-Cookie text}.
  QString storedJar() const;

 private:
  void mergeCookies(const http::Response& response);
  // A vault change has finished with the vault holding `holds`.
  void vaultChanged(int ticket, const std::optional<QString>& holds);
  void putCookie(const SiteCookie& cookie);
  void dropCookie(const QString& name);
  bool cookieDomainOk(const SiteCookie& cookie) const;
  http::Headers siteHeaders(const QString& cookies, const std::optional<QString>& xsrf) const;
  // The common part of request and upload: the address held to the site, the site's headers with
  // the jar and the XSRF token, and the account-switch check once the request is open.
  http::Request siteRequest(const QUrl& url) const;
  std::optional<QString> xsrfToken() const;

  QString siteOrigin;
  QString siteHost;
  std::unique_ptr<http::HttpClient> http;
  QList<SiteCookie> cookies;
  bool keep = false;
  qint64 generation = 0;
  // What the vault holds under the jar's key (nothing: no entry), when this client knows it:
  // it wrote or deleted it, or read exactly that.
  bool vaultKnown = false;
  std::optional<QString> vaultHolds;
  int vaultChanges = 0;  // vault changes started; the last one to finish decides
};
