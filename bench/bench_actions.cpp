// The user's actions one by one in the client's window, signed in over the loopback TLS demo site:
// open an article from the home list and go back, the shell's main routes, the account pages,
// notices, the chat room, private messages, templates, the editor, the workbench, a few dialogs
// and tabs. For each, the time from the input event (the click's release, or the key) to the next
// frame the window drew, and whether that frame shows progress (a loading skeleton, a spinner, a
// pane still loading). The site is the demo server, run as a process of its own as a real site
// would be, so serving a page costs the window nothing. Floor in the same run: a click on the
// sidebar entry of the page on screen, which changes only the entry's own look.
//
// Counters per action: `<name>_ms` the median over the rounds, `<name>_max_ms` the worst,
// `<name>_progress` the share of rounds whose next frame showed progress, `<name>_whole_ms` for
// those rounds the median time to the first frame after it without progress. The table printed at the
// end gives the same, slowest first, next to the 100 ms budget. BENCH_ACTIONS_ROUNDS sets the
// rounds (5), BENCH_ACTIONS_STEPS a comma list of the steps walked (all of them);
// BENCH_ACTIONS_MARKS=1 prints every action's start and end on the monotonic clock (the clock of
// `perf record -k CLOCK_MONOTONIC`), for `perf report --time` over the slow ones.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <map>

#include "app_window.h"
#include "child_process.h"
#include "pages/browse/post_list_page_state.h"
#include "ui/async_pane_state.h"
#include "ui/images/cached_image.h"
#include "window_main.h"

namespace {

using bench::AppWindow;
using bench::run;
using bench::turn;

// The demo server on loopback, and a state signed in to it as "hoshino".
struct DemoSite {
  QTemporaryDir dir;
  bench::Host host;
  QProcess server;
  std::unique_ptr<AppState> state;

  DemoSite() {
    const QString program = QCoreApplication::applicationDirPath() + "/../bin/lyrano-demo-server";
    if (!QFile::exists(program))
      qFatal("bench: %s is missing (build lyrano-demo-server)", qPrintable(program));
    server.setStandardErrorFile(dir.filePath("server.log"));
    server.setStandardOutputFile(QProcess::nullDevice());
    server.start(program, {dir.path()});
    if (!server.waitForStarted()) qFatal("bench: the demo server did not start");
    // It writes its deployment file once it listens.
    const QString deploymentFile = dir.filePath("deployment.json");
    QElapsedTimer waited;
    waited.start();
    while (QFileInfo(deploymentFile).size() == 0) {
      if (server.state() != QProcess::Running || waited.elapsed() > 120000)
        qFatal("bench: the demo server gave no deployment file");
      turn(20);
    }
    turn(200);  // written whole: the server writes it in one go, then serves
    deployment::setCurrent(deployment::load(deploymentFile));
    AppState::Options options;
    options.supportDirectory = dir.filePath("support");
    options.patchEngine = [] { return std::make_unique<NoPatchEngine>(); };
    state = std::make_unique<AppState>(std::move(options));
    run(state->initialize());
    run(state->login("hoshino", "demo", false));
    if (state->uid() != 1024) qFatal("bench: the sign-in failed");
    // The categories as tabs, the layout with tabs to switch.
    run(state->setCategoryLayout(true));
    AppRoot::setState(state.get());
  }
  ~DemoSite() {
    AppRoot::setState(nullptr);
    server.terminate();
    server.waitForFinished(10000);
  }
};

DemoSite& site() {
  static DemoSite one;
  return one;
}

// ---- the window's items ---------------------------------------------------------------------

bool inherits(const QObject* object, const char* prefix) {
  for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass())
    if (qstrncmp(meta->className(), prefix, qstrlen(prefix)) == 0) return true;
  return false;
}

// Every item drawn: visible, not transparent, under `root` (popups included: their overlay is
// an item of the window).
void drawn(QQuickItem* root, const std::function<bool(QQuickItem*)>& visit) {
  std::vector<QQuickItem*> todo{root};
  while (!todo.empty()) {
    QQuickItem* item = todo.back();
    todo.pop_back();
    if (!item->isVisible() || item->opacity() <= 0) continue;
    if (visit(item)) return;
    for (QQuickItem* child : item->childItems()) todo.push_back(child);
  }
}

bool onScreen(QQuickWindow* window, QQuickItem* item) {
  const QRectF box = item->mapRectToScene(item->boundingRect());
  return box.width() > 1 && box.height() > 1 &&
         QRectF(0, 0, window->width(), window->height()).contains(box.center());
}

// What the window shows while it waits: a skeleton, a spinner, or a loading pane (its skeleton or
// loading row, or a cached copy under the "updating" strip).
bool progressShown(QQuickWindow* window) {
  bool found = false;
  drawn(window->contentItem(), [&](QQuickItem* item) {
    if (inherits(item, "LoadingLayout") || inherits(item, "Spinner")) return found = true;
    if (inherits(item, "AsyncPane")) {
      auto* pane = qobject_cast<AsyncPaneState*>(item->property("paneState").value<QObject*>());
      if (pane && pane->loading()) return found = true;
    }
    return false;
  });
  return found;
}

using Finder = std::function<QQuickItem*(AppWindow&)>;

Finder named(const QString& name) {
  return [name](AppWindow& window) {
    QQuickItem* hit = nullptr;
    drawn(window.window->contentItem(), [&](QQuickItem* item) {
      if (item->objectName() != name || !onScreen(window.window.get(), item)) return false;
      hit = item;
      return true;
    });
    return hit;
  };
}

Finder labelled(const QString& text) {
  return [text](AppWindow& window) {
    QQuickItem* hit = nullptr;
    drawn(window.window->contentItem(), [&](QQuickItem* item) {
      if (!inherits(item, "KitButton") || item->property("text").toString() != text ||
          !onScreen(window.window.get(), item))
        return false;
      hit = item;
      return true;
    });
    return hit;
  };
}

// The first card of the home list on screen.
Finder firstCard() {
  return [](AppWindow& window) {
    QQuickItem* hit = nullptr;
    double best = 1e9;
    drawn(window.window->contentItem(), [&](QQuickItem* item) {
      if (item->objectName().startsWith("post.") && onScreen(window.window.get(), item)) {
        const QPointF at = item->mapToScene(QPointF(0, 0));
        if (at.y() * 10000 + at.x() < best) {
          best = at.y() * 10000 + at.x();
          hit = item;
        }
      }
      return false;
    });
    return hit;
  };
}

// The `index`th chip of the tab strip named `strip`.
Finder chip(const QString& strip, int index) {
  return [strip, index](AppWindow& window) {
    QQuickItem* row = named(strip)(window);
    if (!row) return static_cast<QQuickItem*>(nullptr);
    std::vector<QQuickItem*> chips;
    drawn(row, [&](QQuickItem* item) {
      if (inherits(item, "Chip") && onScreen(window.window.get(), item)) chips.push_back(item);
      return false;
    });
    std::sort(chips.begin(), chips.end(), [](QQuickItem* a, QQuickItem* b) {
      return a->mapToScene(QPointF(0, 0)).x() < b->mapToScene(QPointF(0, 0)).x();
    });
    return index < int(chips.size()) ? chips[size_t(index)] : nullptr;
  };
}

// Scrolls the flickable holding `item` until the item stands in the upper half of the window.
void bringIntoView(AppWindow& window, const QString& name) {
  QQuickItem* item = nullptr;
  drawn(window.window->contentItem(), [&](QQuickItem* each) {
    if (each->objectName() != name) return false;
    item = each;
    return true;
  });
  if (!item) return;
  for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
    if (!up->inherits("QQuickFlickable")) continue;
    auto* content = up->property("contentItem").value<QQuickItem*>();
    if (!content) return;
    const double y = item->mapToItem(content, QPointF(0, 0)).y();
    const double most = std::max(0.0, up->property("contentHeight").toDouble() - up->height());
    up->setProperty("contentY", std::clamp(y - up->height() / 3, 0.0, most));
    return;
  }
}

// ---- one action -----------------------------------------------------------------------------

double monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Step {
  Step(const char* name, Finder target, Qt::Key key = Qt::Key_unknown, QString reveal = {})
      : name(name), target(std::move(target)), key(key), reveal(std::move(reveal)) {}
  const char* name;
  Finder target;   // clicked at its centre
  Qt::Key key;     // or this key pressed
  QString reveal;  // scrolled into view first
};

struct Outcome {
  bool done = false;
  double ms = 0;
  bool progress = false;
  // When the next frame showed progress: the first frame after it that shows none (the page
  // whole), from the same input; 0 when it did not come within five seconds.
  double wholeMs = 0;
};

// Until nothing shows progress (at most `limitMs`), then a short quiet time, then a frame.
void settle(AppWindow& window, int limitMs = 5000) {
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    window.frameWhere([] { return true; });
    if (!progressShown(window.window.get()) || clock.elapsed() > limitMs) break;
    turn(20);
  }
  QElapsedTimer quiet;
  quiet.start();
  while (quiet.elapsed() < 250) turn(10);
  window.frameWhere([] { return true; });
}

Outcome act(AppWindow& window, const Step& step) {
  QQuickWindow* w = window.window.get();
  if (!step.reveal.isEmpty()) {
    bringIntoView(window, step.reveal);
    settle(window, 1000);
  }
  QPointF at;
  if (step.key == Qt::Key_unknown) {
    QQuickItem* item = step.target(window);
    if (!item) return {};
    at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseMove(w, at.toPoint());
    QTest::mousePress(w, Qt::LeftButton, {}, at.toPoint());
    window.frameWhere([] { return true; });  // the pressed look, before the clock starts
  }
  Outcome outcome;
  bool armed = false;
  QElapsedTimer clock;
  bool whole = false;
  const auto connection = QObject::connect(w, &QQuickWindow::frameSwapped, [&] {
    if (!armed || whole) return;
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    const bool progress = progressShown(w);
    if (!outcome.done) {
      outcome.ms = ms;
      outcome.progress = progress;
      outcome.done = true;
    } else if (!progress) {
      outcome.wholeMs = ms;
    }
    whole = !progress;
  });
  const double started = monotonicSeconds();
  armed = true;
  clock.start();
  if (step.key == Qt::Key_unknown) {
    QTest::mouseRelease(w, Qt::LeftButton, {}, at.toPoint());
  } else {
    QTest::keyClick(w, step.key);
  }
  // A frame is asked for after the input, so an action that changes nothing still gets one.
  w->update();
  while (!outcome.done) turn(1);
  if (qEnvironmentVariableIntValue("BENCH_ACTIONS_MARKS"))
    std::fprintf(stderr, "mark %s %.6f %.6f\n", step.name, started, monotonicSeconds());
  QElapsedTimer waiting;
  waiting.start();
  while (!whole && waiting.elapsed() < 5000) turn(1);
  QObject::disconnect(connection);
  settle(window);
  return outcome;
}

// ---- the session ----------------------------------------------------------------------------

const QList<Step>& steps() {
  const Finder back = named("shell.back");
  static const QList<Step> list = {
      {"floor_same_entry", named("sidebar.home")},
      {"open_article", firstCard()},
      {"comment_composer", named("comments.write"), Qt::Key_unknown, "comments.write"},
      {"close_dialog", Finder(), Qt::Key_Escape},
      {"back_from_article", back},
      {"home_filter_dialog", named("homeFilter.open")},
      {"close_dialog", Finder(), Qt::Key_Escape},
      {"quick_feed", named("sidebar.quickFeed")},
      {"categories", named("sidebar.categories")},
      {"category_tab", chip("category-root-tabs", 1)},
      {"category_tab", chip("category-root-tabs", 0)},
      {"rank", named("sidebar.rank")},
      {"rank_tab", named("rank.weekly")},
      {"rank_tab", named("rank.daily")},
      {"chat_room", named("sidebar.chat")},
      {"following_feed", named("sidebar.followingFeed")},
      {"mine", named("sidebar.mine")},
      {"favorites", named("account.shortcut.favorites")},
      {"back_from_favorites", back},
      {"history", named("account.shortcut.history")},
      {"back_from_history", back},
      {"my_comments", named("account.shortcut.myComments")},
      {"back_from_my_comments", back},
      {"private_messages", named("account.shortcut.inbox")},
      {"back_from_private_messages", back},
      {"my_posts", named("account.shortcut.manage")},
      {"back_from_my_posts", back},
      {"drafts", named("account.shortcut.drafts")},
      {"back_from_drafts", back},
      {"templates", named("account.shortcut.dynamicTemplates")},
      {"back_from_templates", back},
      {"credit_log", named("account.shortcut.logs")},
      {"back_from_credit_log", back},
      {"editor", named("account.new-post")},
      {"back_from_editor", back},
      {"logout_confirm_dialog", named("account.logout")},
      {"close_dialog", Finder(), Qt::Key_Escape},
      {"notice_center", named("shell.bell")},
      {"replies_and_votes", labelled("回复与点赞")},
      {"notices_tab", named("social.tab.vote")},
      {"notices_tab", named("social.tab.reply")},
      {"settings", named("shell.settings")},
      {"workbench_dialog", named("settings.entry.8"), Qt::Key_unknown, "settings.entry.8"},
      {"close_dialog", Finder(), Qt::Key_Escape},
      {"home", named("sidebar.home")},
  };
  return list;
}

// The home list is on screen with its answer and the covers in sight decoded.
bool homeShown(AppWindow& window) {
  for (PostListPageState* list : bench::all<PostListPageState>(window.root.get())) {
    if (list->route().key() != DeskRoute::start().key() || list->pane()->loading() ||
        !list->pane()->hasData())
      continue;
    for (CachedImage* image : bench::all<CachedImage>(list))
      if (image->isVisible() && image->status() == CachedImage::Loading) return false;
    return true;
  }
  return false;
}

void BM_UserActions(benchmark::State& state) {
  site();
  const int asked = qEnvironmentVariableIntValue("BENCH_ACTIONS_ROUNDS");
  const int rounds = asked > 0 ? asked : 5;
  // BENCH_ACTIONS_STEPS=floor_same_entry,mine,editor walks those steps alone (to profile one).
  const QStringList only = qEnvironmentVariable("BENCH_ACTIONS_STEPS").split(u',', Qt::SkipEmptyParts);
  std::map<std::string, std::vector<double>> times;
  std::map<std::string, int> progress;
  std::map<std::string, std::vector<double>> wholeTimes;
  std::vector<std::string> order;
  int missing = 0;
  for (auto _ : state) {
    AppWindow window;
    window.frameWhere([&] { return homeShown(window); });
    settle(window);
    for (int round = 0; round < rounds; ++round) {
      for (const Step& step : steps()) {
        const std::string name = step.name;
        if (!only.isEmpty() && !only.contains(QString::fromLatin1(step.name))) continue;
        const Outcome outcome = act(window, step);
        if (!outcome.done) {
          ++missing;
          std::fprintf(stderr, "bench_actions: round %d: nothing to act on for %s (route %s)\n", round + 1,
                       name.c_str(), qPrintable(window.shell->route().key()));
          continue;
        }
        if (!times.count(name)) order.push_back(name);
        times[name].push_back(outcome.ms);
        progress[name] += outcome.progress ? 1 : 0;
        if (outcome.wholeMs > 0) wholeTimes[name].push_back(outcome.wholeMs);
      }
    }
  }
  std::vector<std::string> slowest = order;
  std::sort(slowest.begin(), slowest.end(), [&](const std::string& a, const std::string& b) {
    return *std::max_element(times[a].begin(), times[a].end()) >
           *std::max_element(times[b].begin(), times[b].end());
  });
  const double floor = bench::median(times["floor_same_entry"]);
  std::printf("\n%-28s %9s %9s %9s %9s %9s %13s\n", "action (slowest first)", "median", "worst", "x100ms",
              "x_floor", "progress", "whole (med)");
  for (const std::string& name : slowest) {
    const auto& all = times[name];
    const double median = bench::median(all);
    const double worst = *std::max_element(all.begin(), all.end());
    const auto& whole = wholeTimes[name];
    std::printf("%-28s %7.1fms %7.1fms %8.2fx %8.1fx %5d/%-3zu", name.c_str(), median, worst, worst / 100.0,
                median / floor, progress[name], all.size());
    if (whole.empty())
      std::printf("\n");
    else
      std::printf(" %7.1fms/%-3zu\n", bench::median(whole), whole.size());
    state.counters[name + "_ms"] = median;
    state.counters[name + "_max_ms"] = worst;
    state.counters[name + "_progress"] = double(progress[name]) / double(all.size());
    if (!whole.empty()) state.counters[name + "_whole_ms"] = bench::median(whole);
  }
  state.counters["missing"] = missing;
  std::fflush(stdout);
}

}  // namespace

BENCHMARK(BM_UserActions)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  return bench::windowedMain(argc, argv, {}, [] {
    AppRoot::setState(nullptr);
    site().server.terminate();
    site().server.waitForFinished(10000);
  });
}
