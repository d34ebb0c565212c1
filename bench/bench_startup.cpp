// Start-up as the user meets it, read from the X screen. The real program (the host executable
// with libApp.so, as `./dev demo` starts it) is started cold: to its login page, and with a
// remembered sign-in over the demo site on loopback TLS until the home list is on screen with its
// covers. Its peer is Chromium drawing a page of the same shape in a window of the same size at the
// same place on the same X screen (`--app`). Both are timed from their start by the same outside
// watch of the screen (screen_watch.h, `settledWatch`): the moment the window first showed what it
// settled on (its text and its pictures), which for us also waits for the client's own mark.
// Rounds alternate ours, Chromium on screen and headless Chromium's run to a screenshot (the second
// column). Every start has an empty profile (settings, caches); the keychain holds the session.
// Counters: `x_chromium` our median on screen over Chromium's on screen; `headless_x` ours over
// headless Chromium's run; `ready_ms` / `ready_x_chromium` the client's own mark, written from the
// first frame it drew in which the page had settled (its list answered, the pictures in sight
// decoded); `rss_mib` our resident size at that mark, `largest_process_mib` Chromium's largest
// process; `frames` and `gap_ms` the frames drawn before the mark and the longest wait between two
// of them (from Qt's render-loop log, software scene graph only).
#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <cstdio>
#include <memory>

#include "child_process.h"
#include "core/state/secure_vault.h"
#include "demo_catalogue.h"
#include "platform/keychain_backend.h"
#include "platform/scene_graph_choice.h"
#include "screen_watch.h"
#include "window_placement.h"

namespace {

QString self() { return QFile::symLinkTarget(QStringLiteral("/proc/self/exe")); }
QString selfDir() { return QFileInfo(self()).absolutePath(); }
QString lyrano() { return selfDir() + QStringLiteral("/../bin/Lyrano"); }
QString demoServer() { return selfDir() + QStringLiteral("/../bin/lyrano-demo-server"); }

QString loginPage() { return QStringLiteral(LYRANO_SOURCE_DIR "/bench/fixtures/login.html"); }

// Where the host puts its window on this screen (no window manager: no frame around it).
QRect clientWindow() {
  const auto placement = window_placement::place(QGuiApplication::primaryScreen()->availableGeometry());
  return QRect(placement.frameTopLeft, placement.content);
}

// How long a screen must keep still to count as settled.
constexpr int kHoldMs = 2000;

// ---- the site ----

// A deployment whose hosts all refuse at once: the start to the login page waits on no network.
QString refusingDeployment(const QTemporaryDir& dir) {
  const QString path = dir.filePath(QStringLiteral("deployment.json"));
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(R"({"site_origin": "https://127.0.0.1:9", "service_origin": "https://127.0.0.1:9",
    "patch": {"api_host": "127.0.0.1:9", "cdn_host": "127.0.0.1:9", "download_host": "127.0.0.1:9",
              "storage_host": "127.0.0.1:9", "track": "stable"}})");
  return path;
}

// The demo server on loopback TLS, once for the run (its pictures are made once and kept in its
// directory), with the deployment file it writes.
struct DemoSite {
  QTemporaryDir home;
  QProcess server;
  QString deployment;
  QString siteOrigin;

  DemoSite() {
    server.setProgram(demoServer());
    server.setArguments({home.path()});
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(home.filePath(QStringLiteral("server.log")));
    server.start();
    const QString path = home.filePath(QStringLiteral("deployment.json"));
    for (int i = 0; i < 600 && !QFile::exists(path) && server.state() != QProcess::NotRunning; ++i)
      QThread::msleep(50);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    siteOrigin = QJsonDocument::fromJson(file.readAll()).object().value("site_origin").toString();
    deployment = path;
  }
  // SIGTERM: the server removes its throwaway CA on the way out.
  ~DemoSite() {
    server.terminate();
    if (!server.waitForFinished(5000)) server.kill();
  }
};

std::unique_ptr<DemoSite> demoSite;

DemoSite* demo() {
  if (!demoSite) demoSite = std::make_unique<DemoSite>();
  return demoSite->deployment.isEmpty() ? nullptr : demoSite.get();
}

// The site session the client finds in the keychain of the run's session bus at its start: the
// demo's first account ("hoshino", 1024) as the site's login would have left it, or none.
bool rememberSession(bool signedIn) {
  auto keychain = host_platform::makeSecretServiceKeychain();
  bool done = false, ok = false;
  const auto answer = [&](const host_platform::KeychainOutcome& out) {
    ok = out.kind == host_platform::KeychainOutcome::Kind::ok ||
         (!signedIn && out.kind == host_platform::KeychainOutcome::Kind::notFound);
    done = true;
  };
  if (signedIn)
    keychain->write(SecureVaultKeys::websiteCookies,
                    R"([{"cookie":"moshe_session=demo-1024; Path=/; Secure; HttpOnly; SameSite=Lax"}])",
                    answer);
  else
    keychain->remove(SecureVaultKeys::websiteCookies, answer);
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  return ok;
}

QString escaped(const demo::Json& value) {
  return value.is_string() ? QString::fromStdString(value.get<std::string>()).toHtmlEscaped() : QString();
}

// Chromium's home page, laid out as the client's: the sidebar and the top bar, the banner with the
// service's announcement, the filter bar, the heading and the cards of the list the client shows
// (the pinned posts, then the first page of 24, without repeats), each with its cover and the
// author's avatar from the same loopback site over TLS.
QString homePage(const DemoSite& site, const QTemporaryDir& dir) {
  demo::setPictureOrigin(site.siteOrigin);
  QList<demo::Json> rows;
  QSet<qint64> seen;
  const auto add = [&](const demo::Json& post) {
    if (!seen.contains(post["id"].get<qint64>())) rows << post;
    seen.insert(post["id"].get<qint64>());
  };
  const QList<demo::Json>& posts = demo::posts();
  for (const demo::Json& post : posts)
    if (post["is_sticky"] == 1) add(post);
  for (int i = 0; i < 24 && i < posts.size(); ++i) add(posts[i]);
  QString cards;
  for (const demo::Json& post : rows) {
    const demo::Json& categories = post["categories"];
    cards += QStringLiteral(
                 "<div class=card><div class=cover><img src=\"%1\"><span class=cat>%2</span></div>"
                 "<h3>%3</h3><div class=by><img class=face src=\"%4\"><span>%5</span><em>%6</em></div></div>")
                 .arg(escaped(post["thumb"]),
                      categories.empty() ? QStringLiteral("岚帆精选") : escaped(categories[0]["name"]),
                      escaped(post["title"]), escaped(post["user"]["avatar"]),
                      escaped(post["user"]["nickname"]), QString::number(post["view_count"].get<qint64>()));
  }
  QString entries;
  for (const char* name : {"发现", "快撸", "分类", "排行", "聊天室", "动态", "我的"})
    entries += QStringLiteral("<li>%1</li>").arg(QString::fromUtf8(name));
  const QString html =
      QStringLiteral(
          "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>墨舍 · "
          "岚帆</title><style>"
          "html,body{margin:0;height:100%;font-family:'Noto Sans CJK SC',sans-serif;background:#f8f7fc;"
          "color:#1d1a23}body{display:flex;overflow:hidden}"
          "nav{width:222px;background:#fff;border-right:1px solid #ece8f2;padding:20px "
          "16px;box-sizing:border-box;"
          "display:flex;flex-direction:column}nav h1{font-size:26px;margin:4px 8px 24px}nav "
          "ul{list-style:none;"
          "margin:0;padding:0}nav li{padding:14px 16px;border-radius:14px;font-size:15px}"
          "nav li:first-child{background:#efe8fb;color:#7c56c9}nav .me{margin-top:auto;padding:12px 8px;"
          "border-top:1px solid "
          "#ece8f2;font-size:15px}main{flex:1;display:flex;flex-direction:column;min-width:0}"
          "header{height:82px;flex:none;display:flex;align-items:center;padding:0 "
          "24px;gap:16px;background:#fff;"
          "border-bottom:1px solid #ece8f2}header b{font-size:17px;width:180px}header input{width:440px;"
          "padding:14px 18px;border:0;border-radius:14px;background:#f3f0f8;font-size:14px}"
          "section{flex:1;overflow:auto;padding:32px}"
          ".banner{height:140px;box-sizing:border-box;padding:28px "
          "80px;border-radius:20px;margin-bottom:38px;"
          "background:linear-gradient(90deg,#ebe4f8,#f6eef6);border:1px solid #e6def2}.banner "
          "h2{font-size:17px;"
          "margin:8px 0 6px}.banner "
          "p{font-size:13px;margin:0;color:#4a4458}.filter{height:76px;box-sizing:border-box;"
          "padding:18px 52px;border-radius:18px;background:#fff;border:1px solid #e6def2;margin-bottom:20px;"
          "font-size:14px}.filter b{display:block}h2.list{font-size:28px;margin:0 0 6px 60px}p.sub{margin:0 "
          "0 36px "
          "60px;font-size:15px;color:#4a4458}.grid{display:grid;grid-template-columns:repeat(4,1fr);gap:22px}"
          ".card{background:#fff;border:1px solid #ece6f3;border-radius:20px;padding:8px 8px 14px;"
          "height:280px;box-sizing:border-box;display:flex;flex-direction:column}"
          ".cover{position:relative;height:156px;flex:none}.cover "
          "img{width:100%;height:100%;object-fit:cover;"
          "border-radius:14px}.cat{position:absolute;left:10px;bottom:10px;background:rgba(0,0,0,.55);"
          "color:#fff;font-size:11px;padding:3px 8px;border-radius:8px}"
          ".card h3{font-size:15px;margin:12px 8px 0;line-height:1.25;overflow:hidden;display:-webkit-box;"
          "-webkit-line-clamp:2;-webkit-box-orient:vertical}.by{margin:auto 8px 0;display:flex;gap:8px;"
          "align-items:center;font-size:12px;color:#625b71}.face{width:22px;height:22px;border-radius:50%}"
          ".by em{margin-left:auto;font-style:normal}"
          "</style></head><body><nav><h1>岚帆</h1><ul>%1</ul><div class=me>星野</div></nav><main><header>"
          "<b>发现</b><input placeholder=\"搜索作品、关键词…\"></header><section>"
          "<div class=banner><h2>冬季创作季开启：写下你的雪夜故事</h2><p>即日起至 1 月 31 "
          "日，投稿带上“冬季创作季”"
          "分类即可参与评选。<br>入选作品将出现在首页推荐位，并获得限定头像框。</p></div><div "
          "class=filter><b>你的兴趣，由你决定"
          "</b>正在浏览全部分类</div><h2 class=list>发现新的心动</h2><p "
          "class=sub>把值得珍藏的作品，留在你的宇宙里。</p>"
          "<div class=grid>%2</div></section></main></body></html>")
          .arg(entries, cards);
  const QString path = dir.filePath(QStringLiteral("home.html"));
  QFile file(path);
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write(html.toUtf8());
  return path;
}

// ---- the programs ----

struct Round {
  double screen = 0;   // the page on screen, seconds from the start
  double ready = 0;    // the program's own mark (ours only)
  double rssMiB = 0;   // resident size at the mark (ours)
  double peakMiB = 0;  // the largest process
  double frames = 0, gapMs = 0;
  bool complete = false;
};

// Ours, from an empty profile: until the ready file names `page` and the screen shows it.
Round client(const QString& deployment, const char* backend, const QByteArray& page, const QString& shots) {
  QTemporaryDir home;
  const QString ready = home.filePath("ready");
  QStringList env{"LYRANO_READY_FILE=" + ready,
                  "LYRANO_DEPLOYMENT=" + deployment,
                  "XDG_CONFIG_HOME=" + home.filePath("config"),
                  "XDG_DATA_HOME=" + home.filePath("data"),
                  "XDG_CACHE_HOME=" + home.filePath("cache"),
                  "XDG_STATE_HOME=" + home.filePath("state")};
  // Qt's render loop logs each frame: the frames before the mark and the waits between them.
  if (*backend)
    env << QStringLiteral("QSG_RHI_BACKEND=") + backend;
  else
    env << QStringLiteral("QT_LOGGING_RULES=qt.scenegraph.time.renderloop=true");
  bench::Awaited awaited{{}, ready, "Frame rendered"};
  const bench::SettledWatch screen = bench::settledWatch(
      clientWindow(), "screen", [ready] { return QFile::exists(ready); }, kHoldMs, shots);
  awaited.watch = screen.watch;
  awaited.watchMarks = 1;
  const bench::ChildRun run = bench::runChild(lyrano(), {}, env, awaited, true);
  QFile mark(ready);
  if (!run.complete || !mark.open(QIODevice::ReadOnly) || !mark.readAll().startsWith(page)) {
    std::fprintf(stderr, "the client did not show its %s page: %s\n", page.constData(),
                 run.errors.left(2000).constData());
    return {};
  }
  Round out;
  out.screen = run.watched.first().seconds - *screen.late;
  out.ready = run.marks.last().seconds;
  out.rssMiB = run.marks.last().rssMiB;
  out.peakMiB = run.peakMiB;
  // The frames before the mark (the run goes on while the screen is watched), the waits between
  // them from the first on, and from the last until the mark.
  double gap = 0, last = -1;
  for (double tick : run.ticks) {
    if (tick > out.ready) break;
    out.frames += 1;
    if (last >= 0) gap = std::max(gap, tick - last);
    last = tick;
  }
  out.gapMs = (last >= 0 ? std::max(gap, out.ready - last) : 0) * 1000;
  out.complete = true;
  return out;
}

// Chromium showing `page` in a window of the client's size at its place; `extra` arguments.
Round chromiumOnScreen(const QString& page, const QStringList& extra, const QString& shots) {
  QTemporaryDir profile;
  const QRect window = clientWindow();
  QStringList args = bench::chromiumArguments(profile.path());
  args.removeAll(QStringLiteral("--headless"));
  args << "--test-type"
       << "--no-default-browser-check"
       << "--disable-features=Translate"
       << "--lang=zh-CN" << QStringLiteral("--window-position=%1,%2").arg(window.x()).arg(window.y())
       << QStringLiteral("--window-size=%1,%2").arg(window.width()).arg(window.height()) << extra
       << "--app=" + QUrl::fromLocalFile(page).toString();
  bench::Awaited awaited;
  const bench::SettledWatch screen = bench::settledWatch(window, "screen", {}, kHoldMs, shots);
  awaited.watch = screen.watch;
  awaited.watchMarks = 1;
  const bench::ChildRun run = bench::runChild(QStringLiteral("chromium"), args, {}, awaited, true);
  if (!run.complete) return {};
  Round out;
  out.screen = run.watched.first().seconds - *screen.late;
  out.peakMiB = run.peakMiB;
  out.complete = true;
  return out;
}

// Headless Chromium's run to a screenshot of `page`, and its exit.
double chromiumHeadless(const QString& page, const QStringList& extra) {
  QTemporaryDir profile;
  const QRect window = clientWindow();
  QStringList args = bench::chromiumArguments(profile.path());
  args << QStringLiteral("--window-size=%1,%2").arg(window.width()).arg(window.height()) << extra
       << "--screenshot=" + profile.filePath("page.png") << QUrl::fromLocalFile(page).toString();
  const bench::ChildRun run = bench::runChild(QStringLiteral("chromium"), args, {}, {}, false);
  return run.complete ? run.seconds : 0;
}

struct Start {
  QString deployment;
  QByteArray page;  // what the ready file names
  QString chromiumPage;
  QStringList chromiumExtra;
  QString shots;  // names of the kept grabs (BENCH_SHOTS)
};

// One untimed round of each first (the demo site makes its pictures, the files reach the page
// cache), then rounds of ours, Chromium on screen, headless Chromium.
void measure(benchmark::State& state, const Start& start, const char* backend) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    state.SkipWithError("needs an X display (./dev bench starts Xvfb)");
    return;
  }
  client(start.deployment, backend, start.page, {});
  chromiumOnScreen(start.chromiumPage, start.chromiumExtra, {});
  std::vector<double> screen, ready, rss, frames, gaps, peer, peerPeaks, headless;
  int round = 0;
  for (auto _ : state) {
    const QString shots = start.shots + QString::number(++round);
    const Round ours = client(start.deployment, backend, start.page, shots + "-ours");
    const Round theirs = chromiumOnScreen(start.chromiumPage, start.chromiumExtra, shots + "-chromium");
    const double headlessRun = chromiumHeadless(start.chromiumPage, start.chromiumExtra);
    if (!ours.complete || !theirs.complete) {
      state.SkipWithError(ours.complete
                              ? "Chromium did not show the page (is the chromium package installed?)"
                              : "the client did not show the page");
      return;
    }
    screen.push_back(ours.screen);
    ready.push_back(ours.ready);
    rss.push_back(ours.rssMiB);
    frames.push_back(ours.frames);
    gaps.push_back(ours.gapMs);
    peer.push_back(theirs.screen);
    peerPeaks.push_back(theirs.peakMiB);
    if (headlessRun > 0) headless.push_back(headlessRun);
    state.SetIterationTime(ours.screen);
  }
  using bench::median;
  state.counters["x_chromium"] = median(screen) / median(peer);
  state.counters["ready_x_chromium"] = median(ready) / median(peer);
  state.counters["screen_ms"] = median(screen) * 1000;
  state.counters["ready_ms"] = median(ready) * 1000;
  state.counters["chromium_ms"] = median(peer) * 1000;
  if (!headless.empty()) {
    state.counters["headless_x"] = median(screen) / median(headless);
    state.counters["headless_ms"] = median(headless) * 1000;
  }
  state.counters["rss_mib"] = median(rss);
  state.counters["largest_process_mib"] = median(peerPeaks);
  if (!*backend) {
    state.counters["frames"] = median(frames);
    state.counters["gap_ms"] = median(gaps);
  }
}

void login(benchmark::State& state, const char* backend) {
  QTemporaryDir dir;
  if (!rememberSession(false)) {
    state.SkipWithError("no keychain on the session bus (run under tests/host/with-session-bus)");
    return;
  }
  measure(state, {refusingDeployment(dir), "login", loginPage(), {}, "login"}, backend);
}

void BM_LoginOnScreen(benchmark::State& state) { login(state, ""); }
BENCHMARK(BM_LoginOnScreen)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_LoginOnScreenOpenGL(benchmark::State& state) { login(state, "opengl"); }
BENCHMARK(BM_LoginOnScreenOpenGL)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void signedInHome(benchmark::State& state, const char* backend) {
  DemoSite* site = demo();
  if (!site) {
    state.SkipWithError("the demo server did not start");
    return;
  }
  if (!rememberSession(true)) {
    state.SkipWithError("no keychain on the session bus (run under tests/host/with-session-bus)");
    return;
  }
  QTemporaryDir dir;
  // The covers come over TLS from the demo site, whose throwaway CA Chromium does not know.
  measure(state,
          {site->deployment, "shell:1024", homePage(*site, dir), {"--ignore-certificate-errors"}, "home"},
          backend);
  rememberSession(false);
}

void BM_SignedInHomeOnScreen(benchmark::State& state) { signedInHome(state, ""); }
BENCHMARK(BM_SignedInHomeOnScreen)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_SignedInHomeOnScreenOpenGL(benchmark::State& state) { signedInHome(state, "opengl"); }
BENCHMARK(BM_SignedInHomeOnScreenOpenGL)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- the floor: a bare Qt Quick window with one text ----

void floorStart(benchmark::State& state, const char* backend) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    state.SkipWithError("needs an X display (./dev bench starts Xvfb)");
    return;
  }
  std::vector<double> times, rss;
  for (auto _ : state) {
    QStringList env;
    if (*backend) env << QStringLiteral("QSG_RHI_BACKEND=") + backend;
    const bench::ChildRun run = bench::runChild(self(), {"--floor"}, env, {{"floor-drawn"}, {}, {}}, true);
    if (!run.complete) {
      state.SkipWithError("the bare window did not draw");
      return;
    }
    times.push_back(run.seconds);
    rss.push_back(run.marks.first().rssMiB);
    state.SetIterationTime(run.seconds);
  }
  state.counters["rss_mib"] = bench::median(rss);
}

void BM_QtQuickFloor(benchmark::State& state) { floorStart(state, ""); }
BENCHMARK(BM_QtQuickFloor)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_QtQuickFloorOpenGL(benchmark::State& state) { floorStart(state, "opengl"); }
BENCHMARK(BM_QtQuickFloorOpenGL)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A window of the program's size with one line of CJK text, drawn by the scene graph the program
// would choose; it says when its first frame is drawn.
int floorWindow(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  host_platform::chooseSceneGraph();
  QQuickView view;
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(1280, 820);
  QObject::connect(&view, &QQuickWindow::frameSwapped, &app, [] {
    std::fprintf(stderr, "floor-drawn\n");
    std::fflush(stderr);
  });
  auto* component = new QQmlComponent(view.engine());
  component->setData(
      "import QtQuick\nRectangle { color: \"#fcf8ff\"; Text { anchors.centerIn: parent; "
      "text: \"登录墨舍\"; font.pixelSize: 24 } }",
      QUrl());
  auto* root = qobject_cast<QQuickItem*>(component->create());
  root->setParentItem(view.contentItem());
  root->setSize(QSizeF(1280, 820));
  view.show();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], "--floor") == 0) return floorWindow(argc, argv);
  // The screen watch reads the display; the keychain answers on this thread.
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  demoSite.reset();
  return 0;
}
