// Cold start to the login page on screen: the real program on the run's X display (./dev bench
// gives it Xvfb and a session bus with a keyring), next to headless Chromium taking a screenshot of
// a login page of the same shape, and next to the floor of a bare Qt Quick window with one text.
// Each run starts from an empty profile. Counters: `x_chromium` is the median start over
// Chromium's median in this run, `rss_mib` the resident size when the page is drawn, `frames` and
// `gap_ms` the frames shown before it and the longest wait between two of them.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <cstdio>

#include "child_process.h"
#include "platform/scene_graph_choice.h"

namespace {

QString selfDir() { return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath(); }
QString lyrano() { return selfDir() + QStringLiteral("/../bin/Lyrano"); }
QString self() { return QFile::symLinkTarget(QStringLiteral("/proc/self/exe")); }

QString loginPage() { return QStringLiteral(LYRANO_SOURCE_DIR "/bench/fixtures/login.html"); }

// A deployment whose hosts all refuse at once: the start does not wait on a network.
QString deploymentFile(const QTemporaryDir& dir) {
  const QString path = dir.filePath(QStringLiteral("deployment.json"));
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(R"({"site_origin": "https://127.0.0.1:9", "service_origin": "https://127.0.0.1:9",
    "patch": {"api_host": "127.0.0.1:9", "cdn_host": "127.0.0.1:9", "download_host": "127.0.0.1:9",
              "storage_host": "127.0.0.1:9", "track": "stable"}})");
  return path;
}

double chromiumSeconds() {
  static const double seconds = [] {
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
      QTemporaryDir profile;
      QStringList args = bench::chromiumArguments(profile.path());
      args << "--window-size=1280,820"
           << "--screenshot=" + profile.filePath("login.png") << QUrl::fromLocalFile(loginPage()).toString();
      const bench::ChildRun run = bench::runChild(QStringLiteral("chromium"), args, {}, {}, false);
      if (run.complete) runs.push_back(run.seconds);
    }
    return bench::median(runs);
  }();
  return seconds;
}

void report(benchmark::State& state, const std::vector<double>& times, const std::vector<double>& rss,
            const std::vector<double>& frames, const std::vector<double>& gaps) {
  const double peer = chromiumSeconds();
  state.counters["x_chromium"] = peer > 0 ? bench::median(times) / peer : 0;
  state.counters["rss_mib"] = bench::median(rss);
  if (!frames.empty()) state.counters["frames"] = bench::median(frames);
  if (!gaps.empty()) state.counters["gap_ms"] = bench::median(gaps);
}

void BM_ChromiumLoginScreenshot(benchmark::State& state) {
  std::vector<double> times, peaks;
  for (auto _ : state) {
    QTemporaryDir profile;
    QStringList args = bench::chromiumArguments(profile.path());
    args << "--window-size=1280,820"
         << "--screenshot=" + profile.filePath("login.png") << QUrl::fromLocalFile(loginPage()).toString();
    const bench::ChildRun run = bench::runChild(QStringLiteral("chromium"), args, {}, {}, false);
    if (!run.complete) {
      state.SkipWithError("chromium did not take the screenshot (is the chromium package installed?)");
      return;
    }
    times.push_back(run.seconds);
    peaks.push_back(run.peakMiB);
    state.SetIterationTime(run.seconds);
  }
  state.counters["largest_process_mib"] = bench::median(peaks);
}
BENCHMARK(BM_ChromiumLoginScreenshot)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// `backend`: empty for the program's own choice, else a QSG_RHI_BACKEND value.
void lyranoStart(benchmark::State& state, const char* backend) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    state.SkipWithError("needs an X display (./dev bench starts Xvfb)");
    return;
  }
  std::vector<double> times, rss, frames, gaps;
  for (auto _ : state) {
    QTemporaryDir home;
    // The client writes the ready file once its first page is on screen; Qt's render loop logs
    // each frame, which gives the frames before it and the waits between them.
    const QString ready = home.filePath("ready");
    QStringList env{"LYRANO_READY_FILE=" + ready,
                    "QT_LOGGING_RULES=qt.scenegraph.time.renderloop=true",
                    "LYRANO_DEPLOYMENT=" + deploymentFile(home),
                    "XDG_CONFIG_HOME=" + home.filePath("config"),
                    "XDG_DATA_HOME=" + home.filePath("data"),
                    "XDG_CACHE_HOME=" + home.filePath("cache"),
                    "XDG_STATE_HOME=" + home.filePath("state")};
    if (*backend) env << QStringLiteral("QSG_RHI_BACKEND=") + backend;
    const bench::ChildRun run = bench::runChild(lyrano(), {}, env, {{}, ready, "Frame rendered"}, true);
    QFile shown(ready);
    if (!run.complete || !shown.open(QIODevice::ReadOnly) || !shown.readAll().startsWith("login")) {
      state.SkipWithError(("no login page: " + run.errors.left(2000)).constData());
      return;
    }
    times.push_back(run.seconds);
    rss.push_back(run.marks.first().rssMiB);
    frames.push_back(double(run.ticks.size()));
    // The waits between frames, and from the last frame until the page is on screen.
    double gap = 0, last = run.ticks.isEmpty() ? run.seconds : run.ticks.first();
    for (double tick : run.ticks) {
      gap = std::max(gap, tick - last);
      last = tick;
    }
    gaps.push_back(std::max(gap, run.seconds - last) * 1000);
    state.SetIterationTime(run.seconds);
  }
  report(state, times, rss, frames, gaps);
}

void BM_LyranoLoginDrawn(benchmark::State& state) { lyranoStart(state, ""); }
BENCHMARK(BM_LyranoLoginDrawn)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_LyranoLoginDrawnOpenGL(benchmark::State& state) { lyranoStart(state, "opengl"); }
BENCHMARK(BM_LyranoLoginDrawnOpenGL)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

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
  report(state, times, rss, {}, {});
}

void BM_QtQuickFloor(benchmark::State& state) { floorStart(state, ""); }
BENCHMARK(BM_QtQuickFloor)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_QtQuickFloorOpenGL(benchmark::State& state) { floorStart(state, "opengl"); }
BENCHMARK(BM_QtQuickFloorOpenGL)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The floor: a window of the program's size with one line of CJK text, drawn by the scene graph
// the program would choose.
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
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
