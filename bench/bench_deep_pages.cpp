// Crafted deep pages through the whole rich-content build (estimate, parse, depth check, blocks),
// the work the renderer's worker does for one page, each held against the one second a page may
// take; next to a bare gumbo parse of a flat page of the same size.
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <QString>
#include <chrono>
#include <vector>

#include "deep_pages.h"
#include "ui/rich_content_model.h"

namespace {

constexpr qsizetype kBytes = 600 * 1024;
constexpr unsigned kSeeds = 64;

const std::vector<QString>& pages() {
  static const std::vector<QString> all = [] {
    std::vector<QString> out{QString("<div/>").repeated(100000), QString("<li><section>").repeated(64000)};
    for (unsigned seed = 1; seed <= kSeeds; ++seed) out.push_back(test::deepPage(seed, kBytes));
    return out;
  }();
  return all;
}

bool refused(const std::vector<rich_content::Block>& blocks) {
  return blocks.size() == 1 && !blocks[0].runs.empty() && blocks[0].runs[0].html.contains(u"无法解析");
}

void BM_DeepPagesWorst(benchmark::State& state) {
  const rich_content::Rules rules = rich_content::Rules::standard();
  double worst = 0;
  int refusedPages = 0;
  for (auto _ : state) {
    refusedPages = 0;
    for (const QString& page : pages()) {
      const auto start = std::chrono::steady_clock::now();
      const auto blocks = rich_content::build(page, QString(), rules);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      worst = std::max(worst, seconds);
      refusedPages += refused(blocks);
    }
  }
  state.counters["worst_ms"] = worst * 1000;
  state.counters["pages"] = double(pages().size());
  state.counters["refused"] = refusedPages;
  if (worst >= 1.0) state.SkipWithError("a crafted page took longer than its one-second budget");
}
BENCHMARK(BM_DeepPagesWorst)->Unit(benchmark::kMillisecond)->Iterations(1);

// The peer: gumbo alone over a flat page of the same size.
void BM_GumboFlatPageBare(benchmark::State& state) {
  const QByteArray utf8 = QByteArray("<p>flat <b>text</b></p>").repeated(int(kBytes / 24));
  for (auto _ : state) {
    GumboOutput* output =
        gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
    benchmark::DoNotOptimize(output);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
}
BENCHMARK(BM_GumboFlatPageBare)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
