// The memory a reading session leaves behind, in the client's window over a loopback TLS site:
// the long article (1.3 MB of HTML, 100 photographs) opened 30 times, and 30 different long
// articles read one after the other, each until its first screen is drawn with its pictures and
// then left for the home list. Peer, in the same run: the resident size after the first article.
// Counters: `rss_first_MiB` resident with the first article shown, `rss_end_MiB` with the 30th,
// `end_x_first` their ratio; `rss_home_first_MiB` / `rss_home_end_MiB` back on the home list
// (covers in, two idle seconds) after the first and after the 30th, `home_end_x_first` their
// ratio; `open_ms` the median open, from the route to the frame with the pictures, and
// `next_frame_ms` / `next_frame_max_ms` to the first frame after the click (the page with its
// loading state);
// `heap_used_home_first_MiB` / `heap_used_home_end_MiB` what malloc has handed out then (live
// memory, whatever the heaps keep beside it); `heap_free_MiB` what malloc holds freed at the end
// (all arenas), `rss_trimmed_MiB` resident after malloc_trim(0) then (what the allocator could
// give back); `browse_cache_MiB` the live memory the browse cache's two memory layers hold then
// (what emptying them gives back to malloc) and `answers_counted_MiB` / `pictures_counted_MiB` what
// its answers and its pictures' bytes count against their bounds, `idle_pictures_MiB` what the decoded
// pictures no view holds take.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>

#include "app_window.h"
#include "child_process.h"
#include "core/diagnostics/zone.h"
#include "core/state/browse_cache.h"
#include "demo_browse.h"
#include "fake_site_comments.h"
#include "fake_site_reading.h"
#include "long_article.h"
#include "pages/browse/post_list_page_state.h"
#include "ui/images/cached_image.h"
#include "ui/images/image_cache.h"
#include "window_main.h"

namespace {

using bench::AppWindow;
using bench::residentKiB;

constexpr int kOpens = 30;
constexpr qsizetype kBytes = 1300 * 1000;

struct Site : bench::SignedIn {
  FakeReadingSite reading{site};
  FakeSiteComments comments{site};

  Site() {
    demo::serveBrowse(site, service, dir.filePath("pictures"));
    const QString photos = bench::photoDir();
    for (int i = 0; i < bench::kPhotos; ++i) {
      QFile file(QStringLiteral("%1/%2.jpg").arg(photos).arg(i));
      file.open(QIODevice::ReadOnly);
      site.on("GET", QStringLiteral("/img/%1.jpg").arg(i),
              FakeReply::text(file.readAll(), 200, "image/jpeg"));
    }
    sharedCache = true;
    reading.user = [] { return qint64(1024); };
    const QString origin = site.origin();
    reading.post = [origin](qint64 id) -> std::optional<Json> {
      // Article n differs from the others in its text and its pictures' order.
      const int n = int(id % 1000);
      const QString body = bench::longArticle(
          kBytes,
          [&](int i) { return QStringLiteral("%1/img/%2.jpg").arg(origin).arg((i + n) % bench::kPhotos); },
          n);
      return Json{{"id", id},
                  {"title", QStringLiteral("山中行记（%1）").arg(n).toStdString()},
                  {"content", body.toStdString()},
                  {"user", {{"id", 8}, {"nickname", "青柳"}, {"avatar", ""}}},
                  {"user_id", 8},
                  {"created_at", "2026-12-01 08:00:00"},
                  {"view_count", 99},
                  {"is_locked", false}};
    };
    signIn();
  }
};

Site& site() {
  static Site one;
  return one;
}

// The body is built and every picture of it that lies on screen has arrived (or failed).
bool articleShown(AppWindow& window) {
  QQuickItem* content = bench::first<QQuickItem>(window.root.get(), QStringLiteral("article.content"));
  if (!content || content->property("builtCount").toInt() == 0) return false;
  const QRectF screen(0, 0, window.window->width(), window.window->height());
  int shown = 0;
  for (CachedImage* image : bench::all<CachedImage>(content)) {
    if (!image->isVisible() || !image->mapRectToScene(image->boundingRect()).intersects(screen)) continue;
    if (image->status() == CachedImage::Loading || image->status() == CachedImage::Null) return false;
    ++shown;
  }
  return shown > 0;
}

const DeskRoute home = DeskRoute::start();

// The home list is on screen with its answer and the covers in sight decoded.
bool homeShown(AppWindow& window) {
  for (PostListPageState* list : bench::all<PostListPageState>(window.root.get())) {
    if (list->route().key() != home.key() || list->pane()->loading() || !list->pane()->hasData()) continue;
    for (CachedImage* image : bench::all<CachedImage>(list))
      if (image->isVisible() && image->status() == CachedImage::Loading) return false;
    return true;
  }
  return false;
}

// What malloc has handed out and not had back (its heaps and its own mappings).
double heapUsedMiB() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

DeskRoute articleRoute(qint64 id) {
  return DeskRoute(QStringLiteral("article"), QStringLiteral("作品详情"), {}, {}, id);
}

void session(benchmark::State& state, bool sameArticle) {
  Site& demo = site();
  for (auto _ : state) {
    AppWindow window;
    window.frameWhere([] { return true; });
    std::vector<double> opens, nextFrames;
    double first = 0, end = 0, homeFirst = 0, homeEnd = 0, usedFirst = 0, usedEnd = 0;
    // Back on the home list, its covers in, and two idle seconds.
    const auto settleHome = [&](double& used) {
      window.frameWhere([&] { return homeShown(window); });
      QElapsedTimer idle;
      idle.start();
      while (idle.elapsed() < 2000) bench::turn(50);
      used = heapUsedMiB();
      return double(residentKiB()) / 1024;
    };
    for (int i = 0; i < kOpens; ++i) {
      QElapsedTimer clock;
      clock.start();
      window.shell->open(articleRoute(sameArticle ? 42 : 100 + i));
      window.frameWhere([] { return true; });  // the page with its loading state
      nextFrames.push_back(clock.nsecsElapsed() / 1e6);
      window.frameWhere([&] { return articleShown(window); });
      opens.push_back(clock.nsecsElapsed() / 1e6);
      if (i == 0) first = double(residentKiB()) / 1024;
      if (i == kOpens - 1) end = double(residentKiB()) / 1024;
      window.shell->open(home);
      if (i == 0) homeFirst = settleHome(usedFirst);
      if (i == kOpens - 1) homeEnd = settleHome(usedEnd);
      window.frameWhere([] { return true; });
    }
    state.counters["rss_first_MiB"] = first;
    state.counters["rss_end_MiB"] = end;
    state.counters["end_x_first"] = end / first;
    state.counters["rss_home_first_MiB"] = homeFirst;
    state.counters["rss_home_end_MiB"] = homeEnd;
    state.counters["home_end_x_first"] = homeEnd / homeFirst;
    state.counters["heap_used_home_first_MiB"] = usedFirst;
    state.counters["heap_used_home_end_MiB"] = usedEnd;
    state.counters["open_ms"] = bench::median(opens);
    state.counters["next_frame_ms"] = bench::median(nextFrames);
    state.counters["next_frame_max_ms"] = *std::max_element(nextFrames.begin(), nextFrames.end());
    state.counters["heap_free_MiB"] = double(mallinfo2().fordblks) / (1024.0 * 1024.0);
    malloc_trim(0);
    state.counters["rss_trimmed_MiB"] = double(residentKiB()) / 1024;
    BrowseCache& cache = BrowseCache::shared();
    state.counters["answers_counted_MiB"] = double(cache.memoryLayerBytes()) / (1024.0 * 1024.0);
    state.counters["pictures_counted_MiB"] = double(cache.imageLayerBytes()) / (1024.0 * 1024.0);
    const double withCache = heapUsedMiB();
    zone::detach(cache.clear());
    const double withPictures = heapUsedMiB();
    state.counters["browse_cache_MiB"] = withCache - withPictures;
    ImageCache::shared().clear();
    state.counters["idle_pictures_MiB"] = withPictures - heapUsedMiB();
    (void)demo;
  }
}

void BM_LongArticleOpened30Times(benchmark::State& state) { session(state, true); }
void BM_ThirtyArticlesRead(benchmark::State& state) { session(state, false); }

}  // namespace

BENCHMARK(BM_LongArticleOpened30Times)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ThirtyArticlesRead)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  return bench::windowedMain(argc, argv, {}, [] { AppRoot::setState(nullptr); });
}
