// A long article (1.3 MB and 5 MB of HTML in true bytes, a photograph of 1600 by 1067 at the top
// of every 13,000 bytes, so one on the first screen) shown by RichContent in a scrolling view of
// the client's window size, next to Chromium showing the same article from the same files on the
// same X screen. Both are timed from their start by the same outside watch of the screen
// (screen_watch.h): the first screen of text, and its pictures. The view runs in a child process
// of its own (this program with --child), so that its memory is its own and the start is cold.
// Rounds alternate between the two; every figure is a median of the rounds.
// Counters: `x_chromium` the first screen on screen over Chromium's; `pictures_x_chromium` its
// pictures on screen over Chromium's; `peak_x_chromium` our largest resident size over Chromium's
// largest process; `frame_first_ms` / `frame_pictures_ms` the same two moments from the frames
// the view drew (the condition held when the frame was prepared); `view_ms` making the window and
// compiling and creating the view, before it has its HTML; `headless_x` our pictures over
// headless Chromium's run to its screenshot; `rss_first_mib` / `rss_end_mib` resident size with
// the first screen's pictures drawn and after scrolling to the end; `teardown_ms` closing the view.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <future>

#include "child_process.h"
#include "core/config/deployment.h"
#include "long_article.h"
#include "platform/scene_graph_choice.h"
#include "screen_watch.h"
#include "ui/images/image_cache.h"

void qml_register_types_Lyrano_App();

namespace {

const char* const kSite = "https://bench.example";
const QRect kWindow(0, 0, 1280, 820);

QString self() { return QFile::symLinkTarget(QStringLiteral("/proc/self/exe")); }

struct Fixture {
  QString dir;  // article.html (ours) and chromium.html
  QString chromiumPage;
  qsizetype bytes = 0;
};

// The article of about `kilobytes` thousand bytes, written once per run.
const Fixture& fixture(int kilobytes) {
  static std::map<int, Fixture> made;
  auto found = made.find(kilobytes);
  if (found != made.end()) return found->second;
  Fixture f;
  const QString photos = bench::photoDir();
  f.dir = QDir::temp().filePath(QStringLiteral("lyrano-bench-article-%1k").arg(kilobytes));
  QDir().mkpath(f.dir);
  const qsizetype bytes = qsizetype(kilobytes) * 1000;
  const QString ours = bench::longArticle(bytes, [](int i) {
    return QStringLiteral("%1/img/%2.jpg").arg(QLatin1String(kSite)).arg(i % bench::kPhotos);
  });
  const QString theirs = bench::longArticle(bytes, [&](int i) {
    return QUrl::fromLocalFile(QStringLiteral("%1/%2.jpg").arg(photos).arg(i % bench::kPhotos)).toString();
  });
  f.bytes = ours.toUtf8().size();
  QFile body(f.dir + "/article.html");
  body.open(QIODevice::WriteOnly | QIODevice::Truncate);
  body.write(ours.toUtf8());
  f.chromiumPage = f.dir + "/chromium.html";
  QFile page(f.chromiumPage);
  page.open(QIODevice::WriteOnly | QIODevice::Truncate);
  page.write(QStringLiteral(
                 "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><style>"
                 "body{margin:0;background:#f8f7fc;color:#1d1a23;font-family:'Noto Sans CJK SC',sans-serif;"
                 "font-size:17px;line-height:1.85}main{width:760px;margin:32px 260px}"
                 "img{max-width:100%;max-height:520px;border-radius:12px}a{color:#9671de}"
                 "</style></head><body><main>%1</main></body></html>")
                 .arg(theirs)
                 .toUtf8());
  return made.emplace(kilobytes, f).first->second;
}

struct Round {
  double text = 0;      // first screen on screen, seconds from the start
  double pictures = 0;  // its pictures on screen
  double largestMiB = 0;
};

// Chromium showing the page in a window of the client's size at the screen's top left.
Round chromiumOnScreen(const Fixture& f) {
  QTemporaryDir profile;
  QStringList args = bench::chromiumArguments(profile.path());
  args.removeAll(QStringLiteral("--headless"));
  args << "--test-type"
       << "--no-default-browser-check"
       << "--window-position=0,0"
       << "--window-size=1280,820"
       << "--app=" + QUrl::fromLocalFile(f.chromiumPage).toString();
  bench::Awaited awaited;
  awaited.watch = bench::firstScreenWatch(kWindow, true);
  awaited.watchMarks = 2;
  const bench::ChildRun run = bench::runChild(QStringLiteral("chromium"), args, {}, awaited, true, 120000);
  if (!run.complete) return {};
  return {run.watched[0].seconds, run.watched[1].seconds, run.peakMiB};
}

double chromiumHeadless(const Fixture& f) {
  QTemporaryDir profile;
  QStringList args = bench::chromiumArguments(profile.path());
  args << "--window-size=1280,820"
       << "--screenshot=" + profile.filePath("article.png") << QUrl::fromLocalFile(f.chromiumPage).toString();
  const bench::ChildRun run = bench::runChild(QStringLiteral("chromium"), args, {}, {}, false, 120000);
  return run.complete ? run.seconds : 0;
}

struct Ours {
  Round screen;
  double frameText = 0, framePictures = 0, rssFirst = 0, rssEnd = 0, teardown = 0, built = 0, view = 0;
};

Ours oursOnScreen(const Fixture& f, const char* backend) {
  QStringList env;
  if (*backend) env << QStringLiteral("QSG_RHI_BACKEND=") + backend;
  bench::Awaited awaited{{"view", "first-screen", "first-pictures", "scrolled", "teardown"}, {}, {}};
  awaited.watch = bench::firstScreenWatch(kWindow, true);
  awaited.watchMarks = 2;
  const bench::ChildRun run =
      bench::runChild(self(), {"--child", f.dir, bench::photoDir()}, env, awaited, false, 300000);
  if (!run.complete) {
    std::fprintf(stderr, "the article view did not finish (%d marks, %d seen on screen): %s\n",
                 int(run.marks.size()), int(run.watched.size()), run.errors.left(2000).constData());
    return {};
  }
  Ours out;
  out.screen = {run.watched[0].seconds, run.watched[1].seconds, run.peakMiB};
  const auto number = [](const bench::Mark& mark, const char* key) {
    return mark.line.mid(mark.line.indexOf(key) + qsizetype(qstrlen(key))).toDouble();
  };
  out.view = number(run.marks[0], "ms=");
  out.frameText = run.marks[1].seconds;
  out.framePictures = run.marks[2].seconds;
  out.rssFirst = run.marks[2].rssMiB;
  out.rssEnd = run.marks[3].rssMiB;
  out.built = number(run.marks[3], "built=");
  out.teardown = number(run.marks[4], "ms=");
  return out;
}

// One round is ours, then Chromium on screen, then headless Chromium, so that the machine's load
// falls on all three alike.
void article(benchmark::State& state, const char* backend) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    state.SkipWithError("needs an X display (./dev bench starts Xvfb)");
    return;
  }
  const Fixture& f = fixture(int(state.range(0)));
  std::vector<double> text, pictures, peaks, frameText, framePictures, rssFirst, rssEnd, teardown, built,
      view;
  std::vector<double> peerText, peerPictures, peerPeaks, headless;
  for (auto _ : state) {
    const Ours ours = oursOnScreen(f, backend);
    const Round peer = chromiumOnScreen(f);
    const double headlessRun = chromiumHeadless(f);
    if (ours.screen.pictures <= 0 || peer.pictures <= 0) {
      state.SkipWithError("a window did not show the article's first screen with its picture");
      return;
    }
    text.push_back(ours.screen.text);
    pictures.push_back(ours.screen.pictures);
    peaks.push_back(ours.screen.largestMiB);
    frameText.push_back(ours.frameText * 1000);
    framePictures.push_back(ours.framePictures * 1000);
    rssFirst.push_back(ours.rssFirst);
    rssEnd.push_back(ours.rssEnd);
    teardown.push_back(ours.teardown);
    built.push_back(ours.built);
    view.push_back(ours.view);
    peerText.push_back(peer.text);
    peerPictures.push_back(peer.pictures);
    peerPeaks.push_back(peer.largestMiB);
    if (headlessRun > 0) headless.push_back(headlessRun);
    state.SetIterationTime(ours.screen.pictures);
  }
  using bench::median;
  state.counters["x_chromium"] = median(text) / median(peerText);
  state.counters["pictures_x_chromium"] = median(pictures) / median(peerPictures);
  state.counters["peak_x_chromium"] = median(peaks) / median(peerPeaks);
  state.counters["pictures_ms"] = median(pictures) * 1000;
  state.counters["chromium_pictures_ms"] = median(peerPictures) * 1000;
  state.counters["chromium_peak_mib"] = median(peerPeaks);
  if (!headless.empty()) state.counters["headless_x"] = median(pictures) / median(headless);
  state.counters["frame_first_ms"] = median(frameText);
  state.counters["frame_pictures_ms"] = median(framePictures);
  state.counters["rss_first_mib"] = median(rssFirst);
  state.counters["rss_end_mib"] = median(rssEnd);
  state.counters["peak_mib"] = median(peaks);
  state.counters["teardown_ms"] = median(teardown);
  state.counters["built_at_end"] = median(built);
  state.counters["view_ms"] = median(view);
  state.counters["html_bytes"] = double(f.bytes);
}

void BM_RichArticle(benchmark::State& state) { article(state, ""); }
BENCHMARK(BM_RichArticle)
    ->Arg(1300)
    ->Arg(5000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_RichArticleOpenGL(benchmark::State& state) { article(state, "opengl"); }
BENCHMARK(BM_RichArticleOpenGL)->Arg(1300)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- the child: the view itself ----

const char* const kView = R"(
import QtQuick
import Lyrano.App

Rectangle {
    color: Theme.background
    property alias html: content.html
    Flickable {
        objectName: "flick"
        anchors.fill: parent
        contentHeight: content.height + 64
        clip: true
        RichContent {
            id: content
            objectName: "content"
            x: 260
            y: 32
            width: 760
            maxWidth: 760
            maxImageHeight: 520
            selectable: true  // as the article page shows it
            sourceUrl: "https://bench.example/archives/1"
        }
    }
}
)";

void mark(const QByteArray& line) {
  std::fprintf(stderr, "%s\n", line.constData());
  std::fflush(stderr);
}

// The pictures of the column that lie on screen have arrived (or failed), and there is at least
// one when `one` is set.
bool shownPicturesSettled(QQuickItem* content, QQuickWindow* window, bool one = false) {
  int shown = 0;
  std::vector<QQuickItem*> stack{content};
  while (!stack.empty()) {
    QQuickItem* item = stack.back();
    stack.pop_back();
    if (item->inherits("CachedImage") && item->isVisible()) {
      const QRectF onScreen = item->mapRectToScene(item->boundingRect());
      const int status = item->property("status").toInt();
      if (onScreen.intersects(QRectF(0, 0, window->width(), window->height()))) {
        if (status == 0 || status == 1) return false;
        ++shown;
      }
    }
    for (QQuickItem* child : item->childItems()) stack.push_back(child);
  }
  return shown > 0 || !one;
}

int child(int argc, char** argv, const QString& dir, const QString& photos) {
  QGuiApplication app(argc, argv);
  host_platform::chooseSceneGraph();
  qml_register_types_Lyrano_App();
  Deployment site = deployment::defaults();
  site.siteOrigin = QString::fromLatin1(kSite);
  deployment::setCurrent(site);
  // The pictures come from the files Chromium reads too: decoding and drawing are measured, not a
  // network.
  ImageCache::shared().setFetcher(
      [photos](QString url, QMap<QByteArray, QByteArray>) -> QCoro::Task<QByteArray> {
        QFile file(photos + u'/' + QUrl(url).fileName());
        file.open(QIODevice::ReadOnly);
        co_return file.readAll();
      });
  // The body reaches the view as the article page hands it over, from the reader's conversion on a
  // worker: read and decoded there while the window and the engine start.
  std::future<QString> body = std::async(std::launch::async, [dir] {
    QFile file(dir + "/article.html");
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
  });

  QElapsedTimer making;
  making.start();
  auto* view = new QQuickView;
  view->engine()->addImportPath(QStringLiteral("qrc:/"));
  view->setResizeMode(QQuickView::SizeRootObjectToView);
  view->setGeometry(kWindow);
  QQmlComponent component(view->engine());
  component.setData(kView, QUrl(QStringLiteral("qrc:/bench/ArticleView.qml")));
  auto* root = qobject_cast<QQuickItem*>(component.create());
  if (!root) {
    mark("failed " + component.errorString().toUtf8());
    return 1;
  }
  root->setParentItem(view->contentItem());
  root->setSize(QSizeF(1280, 820));
  mark("view ms=" + QByteArray::number(making.nsecsElapsed() / 1e6));
  auto* content = root->findChild<QQuickItem*>(QStringLiteral("content"));
  auto* flick = root->findChild<QQuickItem*>(QStringLiteral("flick"));
  root->setProperty("html", body.get());
  view->show();

  enum Phase { FirstScreen, FirstPictures, Scrolling, Done } phase = FirstScreen;
  QElapsedTimer held;
  int still = 0;
  // What the frame being prepared shows, looked at before its scene is synchronised: a mark is
  // written when that frame has been drawn.
  bool builtInFrame = false, picturesInFrame = false;
  QObject::connect(view, &QQuickWindow::afterAnimating, &app, [&] {
    builtInFrame = content->property("builtCount").toInt() > 0;
    picturesInFrame = builtInFrame && shownPicturesSettled(content, view, true);
  });
  const auto step = [&](bool drawn) {
    switch (phase) {
      // Until a phase is reached, frames are asked for again: what it waits for (the parse
      // on its worker, a picture decoded) may end without anything else being drawn.
      case FirstScreen:
        if (!drawn || !builtInFrame) {
          view->update();
          return;
        }
        mark("first-screen");
        phase = FirstPictures;
        [[fallthrough]];
      case FirstPictures:
        if (!drawn || !picturesInFrame) {
          view->update();
          return;
        }
        mark("first-pictures");
        phase = Scrolling;
        held.start();
        break;
      case Scrolling: {
        // The first screen stays a while, so that the outside watch, which grabs the screen at
        // its own pace, sees it too.
        if (held.elapsed() < 500) return;
        const double end = flick->property("contentHeight").toDouble() - flick->height();
        const double y = flick->property("contentY").toDouble();
        if (y < end - 1) {
          still = 0;
          flick->setProperty("contentY", std::min(end, y + flick->height()));
          return;
        }
        // At the end: wait until its pictures are there and the column has settled.
        if (!shownPicturesSettled(content, view) || ++still < 3) {
          view->update();
          return;
        }
        mark("scrolled built=" + QByteArray::number(content->property("builtCount").toInt()));
        phase = Done;
        QMetaObject::invokeMethod(
            &app,
            [&] {
              QElapsedTimer clock;
              clock.start();
              delete root;
              delete view;
              mark("teardown ms=" + QByteArray::number(clock.nsecsElapsed() / 1e6));
              std::fflush(stderr);
              _exit(0);
            },
            Qt::QueuedConnection);
        break;
      }
      case Done:
        break;
    }
  };
  // After every frame, and on a timer too: the software renderer draws nothing when nothing has
  // changed, so a phase whose condition turns true without a change on screen needs the timer.
  QObject::connect(view, &QQuickWindow::frameSwapped, &app, [&] { step(true); });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &app, [&] { step(false); });
  poll.start(16);
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && qstrcmp(argv[1], "--child") == 0)
    return child(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  // The screen watch reads the display.
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
