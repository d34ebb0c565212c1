// A 2 MiB DLsite store page to SourceMaterial, next to a bare gumbo parse of the same bytes: the
// saved store page of the tests with its recommendation rail repeated until the page weighs 2 MiB.
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <QFile>
#include <QString>

#include "core/submission/source_document.h"

namespace {

const QString& page() {
  // Built on the first call and shared by both benchmarks, so they read identical text.
  static const QString text = [] {
    QFile file(QStringLiteral(LYRANO_SOURCE_DIR "/tests/unit/submission/fixtures/dlsite_store.html"));
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing the store page fixture");
    QString html = QString::fromUtf8(file.readAll());
    const qsizetype start = html.indexOf(QStringLiteral("<li class=\"recommend_item\">"));
    const qsizetype end = html.indexOf(QStringLiteral("</ul></div>"), start);
    // The rail runs from the first item up to, but not including, the closing tags. Copies
    // inserted at `end` therefore stay inside the same list.
    const QString rail = html.mid(start, end - start);
    qsizetype at = end;
    // Size is measured in UTF-8, since QString counts UTF-16 units. The last copy may carry the
    // page past 2 MiB by less than one rail.
    while (html.toUtf8().size() < 2 * 1024 * 1024) {
      html.insert(at, rail);
      at += rail.size();
    }
    return html;
  }();
  return text;
}

const QString address = QStringLiteral("https://www.dlsite.com/maniax/work/=/product_id/RJ01122334.html");

void BM_GumboParseBare(benchmark::State& state) {
  // Encoded ahead of the loop to keep the conversion out of the parse time. The buffer must
  // outlive each output, whose nodes point into the original text.
  const QByteArray utf8 = page().toUtf8();
  for (auto _ : state) {
    GumboOutput* output =
        gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
    benchmark::DoNotOptimize(output);
    // Freeing the tree is part of the measured time, and needs the same options as the parse
    // because they hold the allocator.
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
  state.SetBytesProcessed(state.iterations() * utf8.size());
}
BENCHMARK(BM_GumboParseBare)->Unit(benchmark::kMillisecond);

void BM_SourceMaterial(benchmark::State& state) {
  const QString& text = page();
  size_t blocks = 0;
  for (auto _ : state) {
    const Json material = source_document::parseSourceDocument(text, address);
    blocks = material["blocks"].size();
    benchmark::DoNotOptimize(blocks);
  }
  // Counted in UTF-8 bytes, as in the bare parse, so the two throughput figures compare directly.
  state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
  state.counters["blocks"] = double(blocks);
}
BENCHMARK(BM_SourceMaterial)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
