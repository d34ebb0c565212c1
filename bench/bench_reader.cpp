// The reader conversion of a 1.3 MB article next to a bare gumbo parse of the same bytes: the
// conversion's regular-expression passes and the small fragments it parses, against gumbo's own
// cost of reading the text once.
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <QString>

#include "core/reader/html_cleanup.h"
#include "core/reader/reader_document.h"
#include "fake_articles.h"

namespace {

const QString& article() {
  static const QString body = fake_articles::articleBody(10, QStringLiteral("https://localhost:8443"));
  return body;
}

void BM_GumboParseBare(benchmark::State& state) {
  const QByteArray utf8 = article().toUtf8();
  for (auto _ : state) {
    GumboOutput* output =
        gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
    benchmark::DoNotOptimize(output);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
  state.SetBytesProcessed(state.iterations() * utf8.size());
}
BENCHMARK(BM_GumboParseBare)->Unit(benchmark::kMillisecond);

void BM_ReaderConversion(benchmark::State& state) {
  const QString& body = article();
  for (auto _ : state) {
    const ReaderDocument doc = ReaderDocument::parse(body);
    benchmark::DoNotOptimize(doc.html().constData());
  }
  state.SetBytesProcessed(state.iterations() * body.toUtf8().size());
}
BENCHMARK(BM_ReaderConversion)->Unit(benchmark::kMillisecond);

void BM_EmptyMarkupCleanup(benchmark::State& state) {
  const QString& body = article();
  for (auto _ : state) benchmark::DoNotOptimize(html_cleanup::removeEmptyEditingMarkup(body).constData());
  state.SetBytesProcessed(state.iterations() * body.toUtf8().size());
}
BENCHMARK(BM_EmptyMarkupCleanup)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
