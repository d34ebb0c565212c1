// lyrano-demo-server: the fake site and service on loopback (TLS with a throwaway CA), scripted
// from the JSON fixtures, and a deployment file pointing the client at them. Serves until killed.
//
// A fixture file holds {"routes": [...]}; a route has "method" ("*" for any), "path" or "prefix",
// optional "status", "headers" ([[name, value], ...]), and one of "json", "body" or "file" (relative
// to the fixture directory), with "content_type" for "body" and "file".
//
// The service also answers the release manifest of this platform: no release unless --release is
// given, which publishes a small placeholder package as version 0.4.0. A third server is the
// deployment's patch service; --patch FILE publishes that library as patch 1 of the track.
#include <sys/socket.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <stdexcept>

#include "demo_accounts.h"
#include "demo_ai.h"
#include "demo_articles.h"
#include "demo_authoring.h"
#include "demo_browse.h"
#include "demo_catalogue.h"
#include "demo_chat.h"
#include "demo_comments.h"
#include "demo_follows.h"
#include "demo_messages.h"
#include "demo_notices.h"
#include "demo_polls.h"
#include "demo_request_log.h"
#include "demo_template_runs.h"
#include "demo_workbench.h"
#include "fake_deployment.h"
#include "fake_patch_service.h"
#include "fake_server.h"
#include "fake_service_follows.h"

using Json = nlohmann::ordered_json;

namespace {

QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
  return file.readAll();
}

QByteArray bytes(const Json& value) { return QByteArray::fromStdString(value.get<std::string>()); }

FakeReply replyOf(const Json& route, const QDir& fixtures) {
  FakeReply reply;
  if (route.contains("json")) {
    reply = FakeReply::json(route["json"]);
  } else {
    const QByteArray type = bytes(route.value("content_type", Json("text/plain; charset=utf-8")));
    const QByteArray body =
        route.contains("file")
            ? readFile(fixtures.filePath(QString::fromStdString(route["file"].get<std::string>())))
            : bytes(route.value("body", Json("")));
    reply = FakeReply::text(body, 200, type);
  }
  reply.status = route.value("status", 200);
  for (const Json& header : route.value("headers", Json::array()))
    reply.header(bytes(header.at(0)), bytes(header.at(1)));
  return reply;
}

void script(FakeServer& server, const QDir& fixtures, const QString& name) {
  const QByteArray text = readFile(fixtures.filePath(name));
  const Json routes = Json::parse(text.begin(), text.end()).at("routes");
  for (const Json& route : routes) {
    const QByteArray method = bytes(route.value("method", Json("GET")));
    const FakeReply reply = replyOf(route, fixtures);
    if (route.contains("prefix")) {
      server.onPrefix(method, QString::fromStdString(route["prefix"].get<std::string>()), reply);
    } else {
      server.on(method, QString::fromStdString(route.at("path").get<std::string>()), reply);
    }
  }
}

#ifdef Q_OS_MACOS
const char* const manifestPath = "/updates/macos.json";
const char* const platformName = "macos-arm64";
const char* const packageName = "lyrano-demo-0.4.0.pkg";
#else
const char* const manifestPath = "/updates/linux.json";
const char* const platformName = "linux-x86_64";
const char* const packageName = "lyrano-demo_0.4.0_amd64.deb";
#endif

void publishRelease(FakeServer& service, bool offered) {
  if (!offered) {
    service.on("GET", manifestPath, FakeReply::json(Json{{"available", false}}));
    return;
  }
  const QByteArray package = QByteArray("Lyrano demo release package; not installable.\n").repeated(2048);
  const QString path = QStringLiteral("/releases/") + packageName;
  service.on("GET", path, FakeReply::text(package, 200, "application/octet-stream"));
  const Json manifest{
      {"available", true},
      {"platform", platformName},
      {"versionCode", 11},
      {"versionName", "0.4.0"},
      {"notes", "演示版本：界面与性能改进。"},
      {"url", service.url(path).toString().toStdString()},
      {"size", package.size()},
      {"sha256", QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex().toStdString()}};
  service.on("GET", manifestPath, FakeReply::json(manifest));
}

// SIGINT and SIGTERM end the event loop, so the throwaway CA directory is removed on the way out.
int signalPipe[2];
void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Fake site and service on loopback for the demo client."));
  parser.addHelpOption();
  parser.addOption({QStringLiteral("fixtures"), QStringLiteral("Fixture directory."), QStringLiteral("dir"),
                    QStringLiteral(LYRANO_DEMO_FIXTURES)});
  parser.addOption({QStringLiteral("release"), QStringLiteral("Offer a placeholder release 0.4.0.")});
  parser.addOption({QStringLiteral("patch"), QStringLiteral("Publish this libApp.so as patch 1."),
                    QStringLiteral("file")});
  parser.addPositionalArgument(QStringLiteral("directory"),
                               QStringLiteral("Where to write deployment.json."));
  parser.process(app);
  if (parser.positionalArguments().size() != 1) parser.showHelp(2);

  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return 1;
  QSocketNotifier quitter(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&quitter, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);

  FakeServer site;
  FakeServer service;
  FakeServer patchServer;
  FakeDeployment deployment;
  FakePatchService patches(patchServer, deployment.patchKey);
  const QDir home(parser.positionalArguments().first());
  // Before anything reads the catalogue: its picture addresses are absolute at the site.
  demo::setPictureOrigin(site.origin());
  FakeFollowService* identities = nullptr;
  DemoChat chat;
  try {
    const QDir fixtures(parser.value(QStringLiteral("fixtures")));
    script(site, fixtures, QStringLiteral("site.json"));
    script(service, fixtures, QStringLiteral("service.json"));
    demo::serveBrowse(site, service, home.filePath(QStringLiteral("demo-pictures")));
    identities = &serveDemoFollows(service);
    chat = serveDemoChat(service, *identities);
    serveDemoAi(service, deployment);
    serveDemoWorkbench(service);
    // After the workbench's tasks: a template refinement is answered here, the rest goes on.
    serveDemoTemplateRuns(service);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "lyrano-demo-server: bad fixtures: %s\n", error.what());
    return 1;
  }
  DemoAccounts accounts(site);
  demo::ArticleSources catalogue{demo::postRecord,
                                 demo::postBody,
                                 demo::hasLottery,
                                 demo::commentsClosed,
                                 [&accounts] { return accounts.current(); },
                                 demo::isFavorite,
                                 demo::setFavorite};
  const auto articles = demo::serveArticles(site, home.filePath(QStringLiteral("demo-media")), catalogue);
  DemoComments comments(site, accounts);
  const auto notices = demoNotices(site, service, accounts, comments);
  serveDemoMessages(service, *identities, *chat.images, accounts);
  const auto authoring = demoAuthoring(site, accounts);
  const auto polls = demoPolls(site, accounts);
  deployment.setSite(site);
  deployment.setService(service);
  // The article clip is served by the site itself, on loopback: the deployment names it as its own.
  deployment.trustedMediaOrigins = {site.origin()};
  deployment.loginNote = DemoAccounts::loginNote();
  publishRelease(service, parser.isSet(QStringLiteral("release")));
  deployment.patchApiHost = deployment.patchCdnHost = deployment.patchDownloadHost =
      deployment.patchStorageHost = patches.host();
  if (parser.isSet(QStringLiteral("patch"))) {
    try {
      patches.publish(deployment.patchTrack, 1, readFile(parser.value(QStringLiteral("patch"))));
    } catch (const std::exception& error) {
      std::fprintf(stderr, "lyrano-demo-server: %s\n", error.what());
      return 1;
    }
  }
  // One owner per route: a fake that silently answered for another would hide what it serves.
  QStringList shadowed;
  for (const auto& [name, server] : {std::pair{"site", &site}, std::pair{"service", &service}})
    for (const QString& route : server->shadowedRoutes())
      shadowed << QString::fromLatin1(name) + u' ' + route;
  if (!shadowed.isEmpty()) {
    std::fprintf(stderr, "lyrano-demo-server: routes registered twice:\n  %s\n",
                 qPrintable(shadowed.join("\n  ")));
    return 1;
  }
  std::fprintf(stderr, "lyrano-demo-server: site %s, service %s, patches %s\n", qPrintable(site.origin()),
               qPrintable(service.origin()), qPrintable(patchServer.origin()));
  const QString path = deployment.write(home.filePath(QStringLiteral("deployment.json")));

  demo::logRequests(site, "site", stderr);
  demo::logRequests(service, "service", stderr);
  demo::logRequests(patchServer, "patch", stderr);
  std::printf("%s\n", qPrintable(path));
  std::fflush(stdout);
  return app.exec();
}
