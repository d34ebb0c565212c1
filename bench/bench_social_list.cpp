// The account's own-comment list ("我的评论") opened in the client's window over a loopback TLS
// site, a page of 15 comments each: crafted comments (7.6 KB of markup whose parse amplifies:
// formatting elements left open and reconstructed in every paragraph after them) against plain
// ones of a line or two, in the same run. Each round opens the other of two pages, from the call
// to the frames that follow; the window is asked for a frame at every turn of the loop, so the
// longest gap between two frames is the longest the window was held.
// Counters: `rows_ms` to the first frame showing the page's rows; `bodies_ms` to the first frame
// with every body rendered and laid out; `longest_gap_ms` the longest time between two frames
// (or from the call to the first one) until then; `render_ms` one crafted or plain comment
// rendered on its own, for scale.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QPointer>
#include <algorithm>

#include "app_window.h"
#include "core/reader/comment_content.h"
#include "demo_browse.h"
#include "fake_site_account.h"
#include "pages/account/social_list_state.h"
#include "ui/rich/rich_content_view.h"
#include "window_main.h"

namespace {

using bench::all;
using bench::first;

constexpr int kPerPage = 15;
constexpr int kComments = 2 * kPerPage;

// 7.6 KB: 240 distinct bold elements left open, then 1,100 paragraphs that each reopen them.
QString craftedComment(int n) {
  QString text = QStringLiteral("<p>第 %1 条").arg(n);
  for (int b = 0; b < 240; ++b) text += QStringLiteral("<b class=%1>").arg(b);
  return text + QStringLiteral("<p>x").repeated(1100);
}

QString plainComment(int n) {
  return QStringLiteral("第 %1 条：这一段写得真好，反复看了好几遍 [aru:%2]\n期待后续，也谢谢作者的整理。")
      .arg(n)
      .arg(n % 100 + 1);
}

struct Site : bench::SignedIn {
  FakeSiteAccount account{site};
  Site() {
    demo::serveBrowse(site, service, dir.filePath("pictures"));
    signIn();
  }
  void fill(bool crafted) {
    account.comments.clear();
    for (int n = 0; n < kComments; ++n)
      account.comments.append(Json{{"id", 900 + n},
                                   {"post_id", 12},
                                   {"user_id", 1024},
                                   {"content", (crafted ? craftedComment(n) : plainComment(n)).toStdString()},
                                   {"created_at", "2026-12-01 09:00:00"},
                                   {"post", {{"id", 12}, {"title", "原作"}}}});
  }
};

Site& site() {
  static Site one;
  return one;
}

struct Opened {
  double rowsMs = 0;
  double bodiesMs = 0;
  double longestGapMs = 0;
};

// The list the open made: the shell keeps the pages it showed before, marked here.
SocialListState* listOf(QObject* root, int page) {
  for (SocialListState* list : all<SocialListState>(root))
    if (!list->property("bench.before").toBool() && list->route().page() == page) return list;
  return nullptr;
}

bool rowsShown(SocialListState* list) {
  if (!list || list->model()->count() != kPerPage) return false;
  auto* view = first<QQuickItem>(list->parent(), QStringLiteral("social.list"));
  return view && view->isVisible() && view->property("count").toInt() == kPerPage;
}

bool bodiesShown(SocialListState* list) {
  for (int row = 0; row < list->model()->count(); ++row)
    if (list->model()->card(row).value("pending").toBool()) return false;
  const auto models = all<RichContentModel>(list->parent());
  return !models.isEmpty() &&
         std::none_of(models.begin(), models.end(), [](RichContentModel* m) { return m->loading(); });
}

// What a frame shows is read when it is swapped: nothing runs between the scene's sync and then.
Opened open(bench::AppWindow& app, int page) {
  Opened out;
  QElapsedTimer clock;
  double last = 0;
  bool done = false;
  QPointer<SocialListState> list;
  auto connection = QObject::connect(app.window.get(), &QQuickWindow::frameSwapped, [&] {
    const double now = double(clock.nsecsElapsed()) / 1e6;
    out.longestGapMs = std::max(out.longestGapMs, now - last);
    last = now;
    if (!list) list = listOf(app.root.get(), page);
    if (out.rowsMs == 0 && rowsShown(list)) out.rowsMs = now;
    if (out.rowsMs > 0 && bodiesShown(list)) {
      out.bodiesMs = now;
      done = true;
    }
  });
  for (SocialListState* old : all<SocialListState>(app.root.get())) old->setProperty("bench.before", true);
  clock.start();
  app.shell->open(DeskRoute(QStringLiteral("myComments"), QStringLiteral("我的评论"), {}, {}, 0, page));
  while (!done) {
    app.window->update();
    bench::turn();
  }
  QObject::disconnect(connection);
  return out;
}

void listOpened(benchmark::State& state, bool crafted) {
  site().fill(crafted);
  bench::AppWindow app;
  app.frameWhere([] { return true; });
  std::vector<Opened> rounds;
  int page = 1;
  for (auto _ : state) {
    page = page % 2 + 1;
    rounds.push_back(open(app, page));
  }
  const auto median = [&](double Opened::*field) {
    std::vector<double> values;
    for (const Opened& round : rounds) values.push_back(round.*field);
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
  };
  state.counters["rows_ms"] = median(&Opened::rowsMs);
  state.counters["bodies_ms"] = median(&Opened::bodiesMs);
  state.counters["longest_gap_ms"] = median(&Opened::longestGapMs);
  QElapsedTimer clock;
  clock.start();
  benchmark::DoNotOptimize(
      comment_content::renderCommentContent(crafted ? craftedComment(1) : plainComment(1)));
  state.counters["render_ms"] = double(clock.nsecsElapsed()) / 1e6;
}

void BM_OwnCommentsPlain(benchmark::State& state) { listOpened(state, false); }
void BM_OwnCommentsCrafted(benchmark::State& state) { listOpened(state, true); }

}  // namespace

BENCHMARK(BM_OwnCommentsPlain)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_OwnCommentsCrafted)->Unit(benchmark::kMillisecond)->Iterations(8);

int main(int argc, char** argv) { return bench::windowedMain(argc, argv); }
