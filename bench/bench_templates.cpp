// The template database: memory search over 10,000 memories through the trigram FTS5 index next
// to the LIKE scan of the same table, and task saves while typing into a 2 MB task, one write per
// keystroke next to the writer's one write per event-loop turn.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <memory>

#include "core/templates/dynamic_task.h"
#include "core/templates/sqlite_db.h"
#include "core/templates/template_store.h"

namespace {

constexpr int memoryCount = 10000;

// 10,000 submission memories as the store writes them, with work titles and DLsite ids drawn from
// a fixed seed, loaded by plain statements as a build without the work-id index would leave them;
// the store is opened again afterwards, as the templates page does on its next start, and fills
// that index from them.
struct MemoryDatabase {
  QTemporaryDir dir;
  QString path = dir.path() + QStringLiteral("/account-7.sqlite");
  QString query;           // the id of one memory
  double migrationMs = 0;  // the reopening store filling its work-id index
  std::unique_ptr<DynamicTemplateStore> store;
  MemoryDatabase() {
    DynamicTemplateStore(7, std::make_unique<sqlite::Connection>(path)).close();
    QRandomGenerator random(20261226);
    const QString syllables = QStringLiteral("夜森月光雨风花雪星海山川梦影声音少女魔法学园冒险物语恋爱迷宫");
    sqlite::Connection raw(path);
    sqlite::Transaction load(raw);
    for (int i = 0; i < memoryCount; ++i) {
      const QString id = QStringLiteral("RJ%1").arg(random.bounded(1000000, 100000000), 8, 10, QChar(u'0'));
      if (i == 4321) query = id;
      QString title;
      for (int s = 0; s < 8; ++s) title += syllables[random.bounded(int(syllables.size()))];
      const QString content =
          QStringLiteral("作品：%1\n类型：音声\n编号：%2\n模板：音声分享 v3\n投稿ID：%3\n状态：已发布")
              .arg(title, id)
              .arg(50000 + i);
      const QString memory = QStringLiteral("submission.%1").arg(i);
      raw.exec("INSERT INTO memories(id,task_id,kind,title,content,updated) VALUES(?,?,?,?,?,?)",
               {memory, QStringLiteral("task-%1").arg(i), QStringLiteral("submission"), title, content,
                QStringLiteral("2026-12-26T10:00:00.000Z")});
      raw.exec("DELETE FROM memory_search WHERE id=?", {memory});
      raw.exec("INSERT INTO memory_search(id,title,content) VALUES(?,?,?)", {memory, title, content});
    }
    raw.exec("PRAGMA user_version = 1");
    load.commit();
    QElapsedTimer migration;
    migration.start();
    store = std::make_unique<DynamicTemplateStore>(7, std::make_unique<sqlite::Connection>(path));
    migrationMs = double(migration.nsecsElapsed()) / 1e6;
  }
};

MemoryDatabase& memories() {
  static MemoryDatabase database;
  return database;
}

void BM_MemorySearchFts(benchmark::State& state) {
  DynamicTemplateStore& store = *memories().store;
  for (auto _ : state) {
    Json rows = store.search(memories().query);
    if (rows.size() != 1) state.SkipWithError("expected one row");
    benchmark::DoNotOptimize(rows);
  }
  state.counters["reopen_ms"] = memories().migrationMs;
}
BENCHMARK(BM_MemorySearchFts)->Unit(benchmark::kMicrosecond);

// The same phrase search ranked by FTS5's bm25 itself, which evaluates the phrase a second time
// over the whole index to count the rows that hold it (the store ranks without that pass, in
// the same order).
void BM_MemorySearchBm25(benchmark::State& state) {
  sqlite::Connection raw(memories().path);
  const QString phrase = u'"' + memories().query + u'"';
  for (auto _ : state) {
    Json rows = raw.select(
        "SELECT m.id,m.task_id,m.kind,m.title,m.content,m.updated FROM memory_search f JOIN memories m ON "
        "m.id=f.id WHERE memory_search MATCH ? ORDER BY rank LIMIT ?",
        {phrase, qint64(20)});
    if (rows.size() != 1) state.SkipWithError("expected one row");
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_MemorySearchBm25)->Unit(benchmark::kMicrosecond);

// The same search as the substring scan that short queries use.
void BM_MemorySearchLikeScan(benchmark::State& state) {
  sqlite::Connection raw(memories().path);
  const QString pattern = u'%' + memories().query + u'%';
  for (auto _ : state) {
    Json rows = raw.select(
        "SELECT id,task_id,kind,title,content,updated FROM memories WHERE title LIKE ? ESCAPE '\\' OR "
        "content "
        "LIKE ? ESCAPE '\\' ORDER BY updated DESC LIMIT ?",
        {pattern, pattern, qint64(20)});
    if (rows.size() != 1) state.SkipWithError("expected one row");
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_MemorySearchLikeScan)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
