// The settings write with ten very long drafts (the whole map is encoded and rewritten on every
// change) and browse-cache hits from memory and from disk.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <memory>

#include "core/net/host_link.h"
#include "core/state/app_state.h"
#include "core/state/browse_cache.h"
#include "core/state/preferences.h"
#include "core/updates/patch_updates.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "no_patch_engine.h"

namespace {

// A host whose keychain holds nothing, so start-up restores no session.
struct EmptyHost {
  // Declared before storage because members initialize in declaration order and storage is built
  // from bus.hostSide(); destruction runs in reverse, so storage goes first.
  engine::MessageBus bus;
  engine::MethodChannel storage{host_link::secureStorage, bus.hostSide()};
  EmptyHost() {
    host_link::setMessenger(bus.appSide());
    storage.setMethodCallHandler(
        [](const engine::MethodCall&, engine::MethodResult result) { result.success(); });
  }
  // The destructor body runs before the members are destroyed, so the global link is cleared while
  // bus still exists.
  ~EmptyHost() { host_link::setMessenger(nullptr); }
};

// Takes the task by value so the coroutine frame owns it across suspensions. Exceptions end here,
// which means the flag is set on failure too; otherwise run() would keep waiting.
QCoro::Task<> finish(QCoro::Task<> task, bool* done) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
  *done = true;
}

// Blocks the caller while still serving the event loop that the task may need to resume. A task
// that finishes without suspending sets done before the loop, so no events are processed. The
// pointer to the local flag stays valid because the loop exits only after finish() has written it.
void run(QCoro::Task<> task) {
  bool done = false;
  auto runner = finish(std::move(task), &done);
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

Json post(int id) {
  Json row = Json::object();
  row["id"] = id;
  row["title"] = "作品标题 " + std::to_string(id);
  row["excerpt"] = std::string(400, 'x');
  return row;
}

Json listAnswer(int rows) {
  Json data = Json::array();
  for (int i = 0; i < rows; ++i) data.push_back(post(i));
  Json answer = Json::object();
  answer["code"] = 0;
  answer["data"] = std::move(data);
  return answer;
}

void BM_PersistTenLongDrafts(benchmark::State& state) {
  QTemporaryDir dir;
  EmptyHost host;
  BrowseCache cache;
  AppState::Options options;
  options.supportDirectory = dir.path();
  options.cache = &cache;
  options.patchEngine = [] { return std::make_unique<NoPatchEngine>(); };
  AppState app(options);
  run(app.initialize());
  Json drafts = Json::object();
  for (int i = 0; i < 10; ++i) {
    Json draft = Json::object();
    draft["title"] = "草稿 " + std::to_string(i);
    // ASCII letters, 'a' for draft 0 up to 'j' for draft 9, so each content is exactly 1,000,000
    // bytes, the figure the throughput below relies on.
    draft["content"] = std::string(1000000, char('a' + i));
    drafts["draft-" + std::to_string(i)] = std::move(draft);
  }
  AccountSection(app.preferences(), "drafts").write(0, std::move(drafts));
  double blockedMs = 0;
  for (auto _ : state) {
    QElapsedTimer blocked;
    blocked.start();
    auto task = app.persist();  // encodes now; the write runs off the event loop
    // Counts only the time until persist() hands back its task; the wait in run() is left out.
    // 2,500,000 ns adds 2.5 ms.
    blockedMs += blocked.nsecsElapsed() / 1e6;
    run(std::move(task));
  }
  state.counters["loop_blocked_ms"] = benchmark::Counter(blockedMs / double(state.iterations()));
  // Counts the draft contents alone, without titles or JSON syntax.
  state.SetBytesProcessed(state.iterations() * 10 * 1000000);
}
// Wall time is needed because the write happens off this thread, where its CPU time would not be
// counted.
BENCHMARK(BM_PersistTenLongDrafts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CacheHitFromMemory(benchmark::State& state) {
  QTemporaryDir dir;
  BrowseCache cache;
  cache.setDirectory(dir.path());
  const QString key = browse_cache::browsingKey(7, QStringLiteral("post/list"), Json::parse(R"({"page":1})"));
  // Completes before timing starts, so the loop measures lookups only.
  run(cache.putJson(key, listAnswer(24), cache.generation()));
  for (auto _ : state) {
    auto hit = cache.json(key, 300);
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_CacheHitFromMemory);

void BM_CacheHitFromDisk(benchmark::State& state) {
  QTemporaryDir dir;
  const QString key = browse_cache::browsingKey(7, QStringLiteral("post/list"), Json::parse(R"({"page":1})"));
  {
    BrowseCache writer;
    writer.setDirectory(dir.path());
    run(writer.putJson(key, listAnswer(24), writer.generation()));
  }
  for (auto _ : state) {
    // A fresh cache each time: its memory layer is empty, so the hit is a file read and a decode.
    BrowseCache cache;
    // Construction and this call fall inside the timed region along with the lookup.
    cache.setDirectory(dir.path());
    auto hit = cache.json(key, 300);
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_CacheHitFromDisk)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Must exist before the benchmarks run, since run() pumps its event loop.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
