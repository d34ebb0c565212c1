// The home list from a loopback site to its first complete frame (24 cards, covers decoded), and
// the memory held after twenty page changes of a list; each next to the bare shell (a page area
// without a list) in the same run. The site is the demo's catalogue over TLS on loopback; caches
// are emptied before every round, so each round reads the site and decodes every cover again.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQuickWindow>

#include "app_window.h"
#include "demo_browse.h"
#include "demo_catalogue.h"
#include "pages/browse/post_list_page_state.h"
#include "ui/images/cached_image.h"
#include "ui/images/image_cache.h"
#include "window_main.h"

namespace {

using bench::AppWindow;
using bench::residentKiB;
using bench::run;

// The demo site and a signed-in state, once for the whole run.
struct Site : bench::SignedIn {
  Site() {
    demo::serveBrowse(site, service, dir.filePath("pictures"));
    // Long lists for paging: every page holds 24 of the catalogue's posts.
    site.on("GET", "/api/v1/post/list", [](const RecordedRequest& request) {
      const int page = std::max(1, request.queryItem("page").toInt());
      Json rows = Json::array();
      const auto& posts = demo::posts();
      for (int i = 0; i < 24; ++i) {
        Json post = posts[((page - 1) * 24 + i) % posts.size()];
        post["id"] = (page - 1) * 24 + i + 1;
        rows.push_back(post);
      }
      return FakeReply::json(
          Json{{"code", 0}, {"data", rows}, {"meta", {{"pagination", {{"total_pages", 40}}}}}});
    });
    signIn();
  }

  // Nothing of an earlier round answers from a cache.
  void forget() {
    state->refreshBrowsing();
    run(cache.clear());
    run(BrowseCache::shared().clear());
    ImageCache::shared().clear();
  }
};

Site& site() {
  static Site one;
  return one;
}

// The list of `route` is on screen with its answer, and every cover in sight is decoded.
bool listComplete(AppWindow& window, const DeskRoute& route) {
  for (PostListPageState* list : bench::all<PostListPageState>(window.root.get())) {
    if (list->route().key() != route.key() || list->pane()->loading() || !list->pane()->hasData()) continue;
    int ready = 0;
    for (CachedImage* image : bench::all<CachedImage>(window.root.get())) {
      if (!image->isVisible()) continue;
      if (image->status() == CachedImage::Loading) return false;
      ready += image->status() == CachedImage::Ready ? 1 : 0;
    }
    return ready > 0;
  }
  return false;
}

const DeskRoute home = DeskRoute::start();
const DeskRoute bare(QStringLiteral("chat"), QStringLiteral("聊天室"));  // a page without a list

void firstFrame(benchmark::State& state, bool withList) {
  Site& demo = site();
  // The covers are made once by the picture tools, before anything is timed.
  {
    AppWindow warm;
    warm.frameWhere([&] { return listComplete(warm, home); });
  }
  for (auto _ : state) {
    state.PauseTiming();
    demo.forget();
    run(demo.state->setDark(false));
    state.ResumeTiming();
    AppWindow window;
    if (withList) {
      window.frameWhere([&] { return listComplete(window, home); });
    } else {
      window.shell->tab(bare);
      window.frameWhere([] { return true; });
    }
  }
}

void paging(benchmark::State& state, bool withList) {
  Site& demo = site();
  const DeskRoute list(QStringLiteral("posts"), QStringLiteral("全部作品"));
  auto show = [&](AppWindow& window, int page) {
    if (withList) {
      window.shell->open(list.at(page));
      window.frameWhere([&] { return listComplete(window, list.at(page)); });
    } else {
      window.shell->tab(bare);
      window.frameWhere([] { return true; });
    }
  };
  for (auto _ : state) {
    demo.forget();
    const qint64 before = residentKiB();
    AppWindow window;
    show(window, 1);
    const qint64 first = residentKiB();
    // Twenty page changes over the catalogue's first five pages (it has six).
    for (int step = 1; step <= 20; ++step) show(window, step % 5 + 1);
    state.counters["rss_first_MiB"] = double(first - before) / 1024.0;
    state.counters["rss_growth_MiB"] = double(residentKiB() - first) / 1024.0;
    state.counters["rss_MiB"] = double(residentKiB()) / 1024.0;
  }
}

void BM_HomeFirstCompleteFrame(benchmark::State& state) { firstFrame(state, true); }
void BM_BareShellFirstFrame(benchmark::State& state) { firstFrame(state, false); }
void BM_Paging20Pages(benchmark::State& state) { paging(state, true); }
void BM_BareShell20Opens(benchmark::State& state) { paging(state, false); }

}  // namespace

BENCHMARK(BM_BareShellFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_HomeFirstCompleteFrame)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_BareShell20Opens)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Paging20Pages)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  return bench::windowedMain(argc, argv, {}, [] { AppRoot::setState(nullptr); });
}
