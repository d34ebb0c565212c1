// The demo server as the client meets it: started as ./dev demo starts it, its routes each with
// one owner (it refuses to start otherwise), every picture address of its list answers absolute
// at the demo site and fetchable, the accounts signing in as themselves, the chat rooms with
// history, the follow status from the follow service, and its request log with secrets masked.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

struct Answer {
  int status = 0;
  QByteArray type;
  QByteArray body;
  QList<QByteArray> cookies;
  Json json() const { return Json::parse(body.constData(), body.constData() + body.size(), nullptr, false); }
};

// Every string under the picture keys of a JSON answer, wherever it sits.
void pictures(const Json& value, QStringList& found) {
  static const QSet<std::string> keys{"thumb", "avatar", "banner", "image", "background", "poster"};
  if (value.is_object()) {
    for (const auto& [key, inner] : value.items()) {
      if (keys.contains(key) && inner.is_string()) found << QString::fromStdString(inner.get<std::string>());
      pictures(inner, found);
    }
  } else if (value.is_array()) {
    for (const Json& inner : value) pictures(inner, found);
  }
}

}  // namespace

class DemoServerTest : public QObject {
  Q_OBJECT

  QTemporaryDir home;
  QProcess server;
  QNetworkAccessManager net;
  QSslConfiguration tls;
  QString site;
  QString service;

  Answer fetch(const QString& url, const QByteArray& cookie = {}, const QByteArray& bearer = {},
               const std::optional<Json>& post = std::nullopt) {
    QNetworkRequest request{QUrl(url)};
    request.setSslConfiguration(tls);
    // The cookie each call names, never one the manager kept from another account's sign-in.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (!cookie.isEmpty()) request.setRawHeader("Cookie", cookie);
    if (!bearer.isEmpty()) request.setRawHeader("Authorization", "Bearer " + bearer);
    QNetworkReply* reply = nullptr;
    if (post) {
      request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
      reply = net.post(request, QByteArray::fromStdString(post->dump()));
    } else {
      reply = net.get(request);
    }
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    answer.body = reply->readAll();
    for (const auto& [name, value] : reply->rawHeaderPairs())
      if (name.compare("set-cookie", Qt::CaseInsensitive) == 0) answer.cookies << value.split(';').first();
    reply->deleteLater();
    return answer;
  }

  Json json(const QString& url, const QByteArray& cookie = {}, const QByteArray& bearer = {}) {
    const Answer answer = fetch(url, cookie, bearer);
    if (answer.status != 200) qWarning("%s answered %d", qPrintable(url), answer.status);
    return answer.json();
  }

  // Signs in as `login` (any password); the session cookie, or empty.
  QByteArray signIn(const QString& login, int* status = nullptr, Json* user = nullptr) {
    const Answer answer =
        fetch(site + "/api/v1/auth/login", {}, {},
              Json{{"login", login.toStdString()}, {"password", "geheim-123"}, {"remember", true}});
    if (status) *status = answer.status;
    if (user) *user = answer.json().value("data", Json());
    return answer.cookies.value(0);
  }

  QString log() const {
    QFile file(home.filePath("server.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

 private Q_SLOTS:
  void initTestCase() {
    const QString program = QCoreApplication::applicationDirPath() + "/../../bin/lyrano-demo-server";
    QVERIFY2(QFile::exists(program), qPrintable(program));
    server.setStandardErrorFile(home.filePath("server.log"));
    server.start(program, {home.path()});
    QVERIFY(server.waitForStarted());
    // It writes its deployment file once it listens, having checked that no route is served twice.
    const QString deployment = home.filePath("deployment.json");
    QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(deployment) || server.state() == QProcess::NotRunning,
                              qPrintable(log()), 60000);
    QVERIFY2(server.state() == QProcess::Running, qPrintable(log()));
    QVERIFY2(!log().contains("registered twice"), qPrintable(log()));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(deployment).size() > 0, 10000);
    QFile file(deployment);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    const Json settings = Json::parse(text.constData(), text.constData() + text.size());
    site = QString::fromStdString(settings.at("site_origin").get<std::string>());
    service = QString::fromStdString(settings.at("service_origin").get<std::string>());
    // The demo names its own site as its media origin, and its accounts on the login page.
    QCOMPARE(settings.at("trusted_media_origins"), Json::array({site.toStdString()}));
    QVERIFY(settings.at("login_note").get<std::string>().find("hoshino") != std::string::npos);
    tls = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> roots = tls.caCertificates();
    roots << QSslCertificate::fromPath(
        QString::fromStdString(settings.at("trusted_ca_file").get<std::string>()));
    tls.setCaCertificates(roots);
  }

  void cleanupTestCase() {
    server.terminate();
    server.waitForFinished(10000);
  }

  // Every list answer's pictures are absolute addresses at the demo site, and each one answers
  // with a picture (AVIF only by its type: Qt has no reader for it here).
  void everyListPictureIsAbsoluteAndFetchable() {
    const QByteArray cookie = signIn("hoshino");
    QVERIFY(!cookie.isEmpty());
    const QStringList lists{"/api/v1/post/list?page=1&per_page=24&sticky=1",
                            "/api/v1/post/list?page=2&per_page=24",
                            "/api/v1/post/list?category_in[0]=1&page=2&per_page=24",
                            "/api/v1/post/search?search=%E6%B9%96",
                            "/api/v1/post/rank?date_type=week&date_value=1",
                            "/api/v1/user/favoritePost?page=1",
                            "/api/v1/user/post?id=2001",
                            "/api/v1/user/list?page=1",
                            "/api/v1/user/info?id=2008",
                            "/api/v1/auth/me",
                            "/api/v1/comment/list?post_id=1001&page=1&per_page=20",
                            "/api/v1/user/notification?action=reply&page=1",
                            "/api/v1/user/notification?action=vote&page=1",
                            "/api/v1/lottery/info?id=1004"};
    QStringList found;
    for (const QString& path : lists) {
      const Json answer = json(site + path, cookie);
      QVERIFY2(answer.is_object() && answer.value("code", Json(-1)) == 0, qPrintable(path));
      pictures(answer, found);
    }
    const QByteArray token =
        QByteArray::fromStdString(fetch(service + "/dm/v1/session", {}, {}, Json{{"expected_user_id", 1024}})
                                      .json()
                                      .at("token")
                                      .get<std::string>());
    for (const QString& path :
         {QStringLiteral("/dm/v1/follows?kind=following&page=1"), QStringLiteral("/dm/v1/conversations"),
          QStringLiteral("/v1/channels/1/messages?limit=50")})
      pictures(json(service + path, {}, token), found);
    found.removeDuplicates();
    QVERIFY(found.size() > 40);
    int avif = 0;
    for (const QString& address : found) {
      QVERIFY2(address.startsWith(site + "/"), qPrintable(address));
      const Answer picture = fetch(address);
      QVERIFY2(picture.status == 200 && picture.type.startsWith("image/") && !picture.body.isEmpty(),
               qPrintable(address));
      if (picture.type == "image/avif")
        ++avif;
      else
        QVERIFY2(!QImage::fromData(picture.body).isNull(), qPrintable(address));
    }
    QVERIFY(avif > 0);
  }

  // The bodies are in the markup the reader understands: a guide's folding sections, a review's
  // pictures, a resource post's download cards and lottery, a video post's clip on the site.
  void articlesCarryTheirMarkup() {
    const auto body = [this](int id) {
      return QString::fromStdString(json(site + "/api/v1/post/info?id=" + QString::number(id))
                                        .at("data")
                                        .at("content")
                                        .get<std::string>());
    };
    const QString guide = body(1001);
    QVERIFY(guide.contains("[collapse title=\"第一章：港口小镇\"]") &&
            guide.contains("<img src=\"" + site + "/uploads/article/1001-1.jpg\""));
    const QString resource = body(1004);
    QVERIFY(resource.contains("[dlbox title=\"汉化补丁 v1.2\"") &&
            resource.contains("[lottery id=\"1004\"][/lottery]"));
    QVERIFY(body(1005).contains("<video src=\"" + site + "/media/demo-clip.mp4\""));
    // No marker of the writing is left as text.
    for (int id = 1001; id <= 1010; ++id)
      for (const char* marker :
           {"<p>图</p>", "<p>剧透 ", "<p>下载 ", "<p>抽奖</p>", "<p>视频</p>", "<p>二维码</p>"})
        QVERIFY2(!body(id).contains(QString::fromUtf8(marker)), marker);
  }

  // Each name signs in as its own account; a name the demo does not know is refused.
  void accountsSignInAsThemselves() {
    Json user;
    const QByteArray mio = signIn("mio", nullptr, &user);
    QCOMPARE(user.value("nickname", Json()), Json("澪"));
    QCOMPARE(json(site + "/api/v1/auth/me", mio).at("data").at("id"), Json(1025));
    const QByteArray hoshino = signIn("HOSHINO");
    QCOMPARE(json(site + "/api/v1/auth/me", hoshino).at("data").at("id"), Json(1024));
    // The cookie, not the last sign-in, says whose the answers are.
    QCOMPARE(json(site + "/api/v1/auth/me", mio).at("data").at("id"), Json(1025));
    int status = 0;
    QVERIFY(signIn("nobody", &status).isEmpty());
    QCOMPARE(status, 422);
  }

  // The chat rooms open with history (with the room named and a mention of an account), and the
  // follow status is the follow service's own.
  void chatHistoryAndFollowStatus() {
    const QByteArray token =
        QByteArray::fromStdString(fetch(service + "/dm/v1/session", {}, {}, Json{{"expected_user_id", 1024}})
                                      .json()
                                      .at("token")
                                      .get<std::string>());
    for (const char* room : {"1", "2"}) {
      const Json page = json(service + "/v1/channels/" + room + "/messages?limit=50", {}, token);
      const Json& messages = page.at("messages");
      QVERIFY(messages.size() >= 5);
      bool mentioned = false;
      QString last;
      for (const Json& message : messages) {
        QCOMPARE(message.at("channel"), Json(room));
        const QString at = QString::fromStdString(message.at("created_at").get<std::string>());
        QVERIFY2(last.isEmpty() ||
                     QDateTime::fromString(last, Qt::ISODate) <= QDateTime::fromString(at, Qt::ISODate),
                 qPrintable(at));
        last = at;
        for (const Json& mention : message.at("mentions"))
          mentioned = mentioned || mention.value("id", Json()) == 1024;
      }
      QVERIFY(mentioned);
    }
    const Json followed = json(service + "/dm/v1/follows/status?peer=2001", {}, token);
    QCOMPARE(followed.value("following", Json()), Json(true));
    const Json strangers = json(service + "/dm/v1/follows/status?peer=2005", {}, token);
    QCOMPARE(strangers.value("following", Json()), Json(false));
    QVERIFY(
        fetch(service + "/dm/v1/follows", {}, token, Json{{"peer_id", 2005}, {"following", true}}).status ==
        200);
    QCOMPARE(json(service + "/dm/v1/follows/status?peer=2005", {}, token).value("following", Json()),
             Json(true));
  }

  // Every notification points at a post of the catalogue, and an account's own comment (listed
  // from the one comment store) can be deleted and is gone from the post.
  void noticesOpenPostsAndOwnCommentsDelete() {
    const QByteArray cookie = signIn("hoshino");
    for (const char* action : {"reply", "vote"}) {
      const Json rows =
          json(site + "/api/v1/user/notification?action=" + action + "&page=1&per_page=50", cookie)
              .at("data");
      QVERIFY(!rows.empty());
      for (const Json& row : rows) {
        const Json& subject = row.at("subject");
        const Json post = row.at("subject_type") == "post" ? subject.at("id") : subject.at("post_id");
        QCOMPARE(json(site + "/api/v1/post/info?id=" + QString::number(post.get<qint64>()), cookie)
                     .value("code", Json()),
                 Json(0));
      }
    }
    const Json own = json(site + "/api/v1/user/comment?id=1024&page=1&per_page=15", cookie).at("data");
    QVERIFY(!own.empty());
    const Json comment = own.at(0);
    const Answer deleted = fetch(site + "/api/v1/comment/delete", cookie, {}, Json{{"id", comment.at("id")}});
    QCOMPARE(deleted.status, 200);
    const Json again = json(site + "/api/v1/user/comment?id=1024&page=1&per_page=15", cookie).at("data");
    QVERIFY(again.empty() || again.at(0).at("id") != comment.at("id"));
    const QString list =
        site + "/api/v1/comment/list?post_id=" + QString::number(comment.at("post_id").get<qint64>()) +
        "&page=1&per_page=50";
    const Json discussion = json(list, cookie);
    for (const Json& row : discussion.at("data")) QVERIFY(row.at("id") != comment.at("id"));
  }

  // One line per request with its query and body; passwords never reach the log.
  void requestLogMasksSecrets() {
    signIn("kai");
    fetch(site + "/api/v1/post/search?search=%E7%81%AF%E5%A1%94&page=1");
    QTRY_VERIFY_WITH_TIMEOUT(log().contains("POST /api/v1/auth/login"), 10000);
    const QString text = log();
    QVERIFY2(text.contains("\"login\":\"kai\""), qPrintable(text.right(2000)));
    QVERIFY(text.contains("\"password\":\"***\""));
    QVERIFY(!text.contains("geheim-123"));
    QVERIFY(text.contains("GET /api/v1/post/search?search=灯塔&page=1"));
  }
};

QTEST_GUILESS_MAIN(DemoServerTest)
#include "tst_demo_server.moc"
