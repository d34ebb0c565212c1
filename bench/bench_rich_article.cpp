// A long article (1.3 MB of HTML in true bytes, 100 photographs of 1600 by 1067) shown by
// RichContent in a scrolling view of the client's window size, next to headless Chromium taking a
// screenshot of the same article from the same files. The view runs in a child process of its own
// (this program with --child), so that its memory is its own and the start is cold.
// Counters: `x_chromium` first screen drawn over Chromium's screenshot time (median of this run);
// `pictures_x_chromium` until the pictures of the first screen are drawn; `peak_x_chromium` our
// largest resident size over Chromium's largest process; `rss_first_mib` / `rss_end_mib` resident
// size with the first screen drawn and after scrolling to the end; `teardown_ms` closing the view.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "child_process.h"
#include "core/config/deployment.h"
#include "platform/scene_graph_choice.h"
#include "ui/images/image_cache.h"

void qml_register_types_Lyrano_App();

namespace {

constexpr int kPictures = 100;
constexpr qsizetype kArticleBytes = 1300 * 1000;
const char* const kSite = "https://bench.example";

QString self() { return QFile::symLinkTarget(QStringLiteral("/proc/self/exe")); }

// A photograph-like picture: a gradient under soft shapes and grain, so that it compresses the
// way photographs do.
QImage photo(int seed) {
  QImage image(1600, 1067, QImage::Format_RGB32);
  QRandomGenerator random(quint32(seed + 1));
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 1600, 1067);
  gradient.setColorAt(0, QColor::fromHsv(int(random.bounded(360)), 120, 220));
  gradient.setColorAt(1, QColor::fromHsv(int(random.bounded(360)), 160, 120));
  painter.fillRect(image.rect(), gradient);
  painter.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 60; ++i) {
    painter.setBrush(QColor::fromHsv(int(random.bounded(360)), 90, 200, 90));
    painter.setPen(Qt::NoPen);
    const int r = 20 + int(random.bounded(200));
    painter.drawEllipse(QPoint(int(random.bounded(1600)), int(random.bounded(1067))), r, r);
  }
  painter.end();
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int grain = int(random.bounded(24)) - 12;
      const QRgb p = line[x];
      line[x] = qRgb(qBound(0, qRed(p) + grain, 255), qBound(0, qGreen(p) + grain, 255),
                     qBound(0, qBlue(p) + grain, 255));
    }
  }
  return image;
}

// The article's body with picture addresses made by `picture`.
QString articleBody(const std::function<QString(int)>& picture) {
  static const QStringList sentences = {
      QStringLiteral("清晨的山路被薄雾笼罩，远处的村落只露出几片青瓦。"),
      QStringLiteral("我们沿着溪水走了很久，直到看见那座据说有三百年历史的石桥。"),
      QStringLiteral("桥头的老人说，每年春天都会有人从很远的地方来这里写生。"),
      QStringLiteral("在这样的光线里，颜色比平时更柔和，影子也拉得更长。"),
      QStringLiteral("相机的取景框里，一切都安静下来，只剩下风吹过竹林的声音。"),
      QStringLiteral("午后我们在镇上的小馆子吃了一碗面，汤头浓郁，葱花新鲜。"),
      QStringLiteral("回程的路上下起了小雨，石板路变得光亮，像一面长长的镜子。"),
  };
  const qsizetype perSection = kArticleBytes / kPictures;
  QString out;
  qsizetype bytes = 0;
  int n = 0;
  for (int section = 0; section < kPictures; ++section) {
    QString part = QStringLiteral("<h2>第%1节 山中行记</h2>").arg(section + 1);
    qsizetype partBytes = part.toUtf8().size();
    while (partBytes < perSection - 400) {
      QString paragraph = QStringLiteral("<p>");
      for (int i = 0; i < 24; ++i) paragraph += sentences[(n++) % sentences.size()];
      paragraph +=
          QStringLiteral("更多照片见<a href=\"%1/archives/%2\">上一篇</a>，<b>转载请注明出处</b>。</p>")
              .arg(QLatin1String(kSite))
              .arg(section + 1);
      partBytes += paragraph.toUtf8().size();
      part += paragraph;
    }
    if (section % 10 == 5)
      part += QStringLiteral(
          "<details><summary>拍摄参数</summary><p>光圈 f/8，快门 1/250 秒。</p></details>"
          "<p>答案是<span class=\"text-forbidden\">那座石桥</span>。</p>");
    part += QStringLiteral("<p><img src=\"%1\" alt=\"照片 %2\"></p>").arg(picture(section)).arg(section + 1);
    bytes += part.toUtf8().size();
    out += part;
  }
  (void)bytes;
  return out;
}

struct Fixture {
  QString dir;
  QString chromiumPage;
  qsizetype bytes = 0;
};

const Fixture& fixture() {
  static const Fixture made = [] {
    Fixture f;
    f.dir = QDir::temp().filePath(QStringLiteral("lyrano-bench-article-1"));
    QDir().mkpath(f.dir + "/img");
    for (int i = 0; i < kPictures; ++i) {
      const QString path = QStringLiteral("%1/img/%2.jpg").arg(f.dir).arg(i);
      if (!QFile::exists(path)) photo(i).save(path, "JPEG", 85);
    }
    const QString ours =
        articleBody([](int i) { return QStringLiteral("%1/img/%2.jpg").arg(QLatin1String(kSite)).arg(i); });
    const QString theirs = articleBody([](int i) { return QStringLiteral("img/%1.jpg").arg(i); });
    f.bytes = ours.toUtf8().size();
    QFile body(f.dir + "/article.html");
    body.open(QIODevice::WriteOnly | QIODevice::Truncate);
    body.write(ours.toUtf8());
    f.chromiumPage = f.dir + "/chromium.html";
    QFile page(f.chromiumPage);
    page.open(QIODevice::WriteOnly | QIODevice::Truncate);
    page.write(QStringLiteral(
                   "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><style>"
                   "body{margin:0;background:#fcf8ff;color:#1d1a23;font-family:'Noto Sans CJK SC',sans-serif;"
                   "font-size:17px;line-height:1.85}main{width:760px;margin:32px 260px}"
                   "img{max-width:100%;max-height:520px;border-radius:12px}a{color:#9671de}"
                   "</style></head><body><main>%1</main></body></html>")
                   .arg(theirs)
                   .toUtf8());
    return f;
  }();
  return made;
}

struct Peer {
  double seconds = 0;
  double largestMiB = 0;
};

Peer chromium() {
  QTemporaryDir profile;
  QStringList args = bench::chromiumArguments(profile.path());
  args << "--window-size=1280,820"
       << "--screenshot=" + profile.filePath("article.png")
       << QUrl::fromLocalFile(fixture().chromiumPage).toString();
  const bench::ChildRun run = bench::runChild(QStringLiteral("chromium"), args, {}, {}, false, 120000);
  return run.complete ? Peer{run.seconds, run.peakMiB} : Peer{};
}

const Peer& chromiumMedian() {
  static const Peer peer = [] {
    std::vector<double> times, peaks;
    for (int i = 0; i < 5; ++i) {
      const Peer one = chromium();
      if (one.seconds <= 0) continue;
      times.push_back(one.seconds);
      peaks.push_back(one.largestMiB);
    }
    return Peer{bench::median(times), bench::median(peaks)};
  }();
  return peer;
}

void BM_ChromiumArticleScreenshot(benchmark::State& state) {
  std::vector<double> peaks;
  for (auto _ : state) {
    const Peer one = chromium();
    if (one.seconds <= 0) {
      state.SkipWithError("chromium did not take the screenshot (is the chromium package installed?)");
      return;
    }
    peaks.push_back(one.largestMiB);
    state.SetIterationTime(one.seconds);
  }
  state.counters["largest_process_mib"] = bench::median(peaks);
  state.counters["html_bytes"] = double(fixture().bytes);
}
BENCHMARK(BM_ChromiumArticleScreenshot)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void article(benchmark::State& state, const char* backend) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    state.SkipWithError("needs an X display (./dev bench starts Xvfb)");
    return;
  }
  std::vector<double> first, pictures, rssFirst, rssEnd, peaks, teardown, built;
  for (auto _ : state) {
    QStringList env;
    if (*backend) env << QStringLiteral("QSG_RHI_BACKEND=") + backend;
    const bench::ChildRun run =
        bench::runChild(self(), {"--child", fixture().dir}, env,
                        {{"first-screen", "first-pictures", "scrolled", "teardown"}, {}, {}}, false, 300000);
    if (!run.complete) {
      state.SkipWithError(("the article view did not finish: " + run.errors.left(2000)).constData());
      return;
    }
    first.push_back(run.marks[0].seconds);
    pictures.push_back(run.marks[1].seconds);
    rssFirst.push_back(run.marks[1].rssMiB);
    rssEnd.push_back(run.marks[2].rssMiB);
    built.push_back(run.marks[2].line.mid(run.marks[2].line.indexOf("built=") + 6).toDouble());
    teardown.push_back(run.marks[3].line.mid(run.marks[3].line.indexOf("ms=") + 3).toDouble());
    peaks.push_back(run.peakMiB);
    state.SetIterationTime(run.marks[0].seconds);
  }
  const Peer& peer = chromiumMedian();
  if (peer.seconds > 0) {
    state.counters["x_chromium"] = bench::median(first) / peer.seconds;
    state.counters["pictures_x_chromium"] = bench::median(pictures) / peer.seconds;
    state.counters["peak_x_chromium"] = bench::median(peaks) / peer.largestMiB;
  }
  state.counters["rss_first_mib"] = bench::median(rssFirst);
  state.counters["rss_end_mib"] = bench::median(rssEnd);
  state.counters["peak_mib"] = bench::median(peaks);
  state.counters["teardown_ms"] = bench::median(teardown);
  state.counters["built_at_end"] = bench::median(built);
}

void BM_RichArticle(benchmark::State& state) { article(state, ""); }
BENCHMARK(BM_RichArticle)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_RichArticleOpenGL(benchmark::State& state) { article(state, "opengl"); }
BENCHMARK(BM_RichArticleOpenGL)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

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

// The pictures of the column that lie on screen have arrived (or failed).
bool shownPicturesSettled(QQuickItem* content, QQuickWindow* window) {
  std::vector<QQuickItem*> stack{content};
  while (!stack.empty()) {
    QQuickItem* item = stack.back();
    stack.pop_back();
    if (item->inherits("CachedImage") && item->isVisible()) {
      const QRectF onScreen = item->mapRectToScene(item->boundingRect());
      const int status = item->property("status").toInt();
      if (onScreen.intersects(QRectF(0, 0, window->width(), window->height())) &&
          (status == 0 || status == 1))
        return false;
    }
    for (QQuickItem* child : item->childItems()) stack.push_back(child);
  }
  return true;
}

int child(int argc, char** argv, const QString& dir) {
  QGuiApplication app(argc, argv);
  host_platform::chooseSceneGraph();
  qml_register_types_Lyrano_App();
  Deployment site = deployment::defaults();
  site.siteOrigin = QString::fromLatin1(kSite);
  deployment::setCurrent(site);
  // The pictures come from the files Chromium reads too: decoding and drawing are measured, not a
  // network.
  ImageCache::shared().setFetcher(
      [dir](QString url, QMap<QByteArray, QByteArray>) -> QCoro::Task<QByteArray> {
        QFile file(dir + "/img/" + QUrl(url).fileName());
        file.open(QIODevice::ReadOnly);
        co_return file.readAll();
      });
  QFile body(dir + "/article.html");
  body.open(QIODevice::ReadOnly);
  const QString html = QString::fromUtf8(body.readAll());

  auto* view = new QQuickView;
  view->engine()->addImportPath(QStringLiteral("qrc:/"));
  view->setResizeMode(QQuickView::SizeRootObjectToView);
  view->resize(1280, 820);
  QQmlComponent component(view->engine());
  component.setData(kView, QUrl(QStringLiteral("qrc:/bench/ArticleView.qml")));
  auto* root = qobject_cast<QQuickItem*>(component.create());
  if (!root) {
    mark("failed " + component.errorString().toUtf8());
    return 1;
  }
  root->setParentItem(view->contentItem());
  root->setSize(QSizeF(1280, 820));
  auto* content = root->findChild<QQuickItem*>(QStringLiteral("content"));
  auto* flick = root->findChild<QQuickItem*>(QStringLiteral("flick"));
  root->setProperty("html", html);
  view->show();

  enum Phase { FirstScreen, FirstPictures, Scrolling, Done } phase = FirstScreen;
  int still = 0;
  const auto step = [&] {
    switch (phase) {
      // Until a phase is reached, frames are asked for again: what it waits for (the parse
      // on its worker, a picture decoded) may end without anything else being drawn.
      case FirstScreen:
        if (content->property("builtCount").toInt() == 0) {
          view->update();
          return;
        }
        mark("first-screen");
        phase = FirstPictures;
        [[fallthrough]];
      case FirstPictures:
        if (!shownPicturesSettled(content, view)) {
          view->update();
          return;
        }
        mark("first-pictures");
        phase = Scrolling;
        break;
      case Scrolling: {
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
  QObject::connect(view, &QQuickWindow::frameSwapped, &app, step);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &app, step);
  poll.start(16);
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && qstrcmp(argv[1], "--child") == 0) return child(argc, argv, QString::fromLocal8Bit(argv[2]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
