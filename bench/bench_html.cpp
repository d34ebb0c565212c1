// Parsing, querying and serialising a 2 MiB article page, next to a bare gumbo parse of the
// same input, so that the cost of building our own tree shows against gumbo's own.
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <QString>

#include "core/html/dom.h"
#include "ui/rich_content_model.h"

namespace {

// The text is built once, on the first call, and later calls return a reference to that same
// string. The benchmarks call this before their timed loops, so building the page is not measured.
const QString& page() {
  static const QString text = [] {
    QString out = QStringLiteral("<!DOCTYPE html><html><head><title>岚帆</title></head><body>");
    int i = 0;
    qsizetype bytes = out.toUtf8().size();
    // out.size() would count UTF-16 units, where a Chinese character is one, while it takes three
    // bytes in UTF-8. The last section may carry the total past the limit.
    while (bytes < 2 * 1024 * 1024) {  // 2 MiB of UTF-8, counted in bytes
      // One arg() call fills every %1 in the section with the same number, so the first section
      // has entry-0, archives/0 and img/0.png.
      const QString section =
          QStringLiteral(
              "<div class=\"post entry-%1\"><h2>第%1节 标题</h2>"
              "<p class=\"lead\">墨舍的文章正文，包含 <b>粗体</b>、<i>斜体</i> 与 "
              "<a href=\"https://example.com/archives/%1?a=1&amp;b=2\">链接</a>。</p>"
              "<p><img src=\"https://example.com/img/%1.png\" alt=\"图 %1\" width=\"600\"></p>"
              "<table><tr><td>键</td><td>值 &lt;%1&gt;</td></tr></table>"
              "<details><summary>折叠</summary><p>隐藏的内容</p></details></div>\n")
              .arg(i++);
      bytes += section.toUtf8().size();
      out += section;
    }
    return out + QStringLiteral("</body></html>");
  }();
  return text;
}

void BM_GumboParseBare(benchmark::State& state) {
  // The bytes must outlive each output, because gumbo's nodes point into the input buffer.
  // Converting here also keeps the conversion out of the timing.
  const QByteArray utf8 = page().toUtf8();
  for (auto _ : state) {
    GumboOutput* output =
        gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
    benchmark::DoNotOptimize(output);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
  state.SetBytesProcessed(state.iterations() * utf8.size());
}
BENCHMARK(BM_GumboParseBare)->Unit(benchmark::kMillisecond);

void BM_ParseDocument(benchmark::State& state) {
  const QString& text = page();
  for (auto _ : state) {
    // A budget no run comes near: on a loaded machine the default one can end a run mid-measure.
    auto doc = html::parseDocument(text, std::chrono::seconds(60));
    benchmark::DoNotOptimize(doc.get());
  }
  // The input is UTF-16, but the rate is given in UTF-8 bytes so that it compares directly with
  // the bare gumbo run.
  state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}
BENCHMARK(BM_ParseDocument)->Unit(benchmark::kMillisecond);

void BM_QuerySelectorAll(benchmark::State& state) {
  const auto doc = html::parseDocument(page());
  size_t found = 0;
  for (auto _ : state) {
    // Each section offers one match per selector, the https link directly inside p.lead and the
    // summary, so a fully parsed page gives twice as many matches as sections.
    found = doc->querySelectorAll(u"div.post p.lead > a[href^=\"https:\"], details summary").size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["matches"] = double(found);
}
BENCHMARK(BM_QuerySelectorAll)->Unit(benchmark::kMillisecond);

void BM_Serialise(benchmark::State& state) {
  const auto doc = html::parseDocument(page());
  for (auto _ : state) {
    QString out = doc->outerHtml();
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Serialise)->Unit(benchmark::kMillisecond);

// An article of about 1,000,000 characters with the client's own blocks in it.
const QString& article() {
  static const QString text = [] {
    QString out;
    int i = 0;
    while (out.size() < 1000000) {
      // Only %1 is a placeholder here; the percent sign in "width: 50%" has no digit after it, so
      // arg() leaves it alone.
      out += QStringLiteral(
                 "<h3>第%1章</h3><p>正文段落，<b>加粗</b>和<a href=\"https://example.com/%1\">链接</a>"
                 "<img class=\"lyrano-site-sticker\" src=\"https://example.com/images/stickers/qq/1.gif\">"
                 "，以及<span class=\"text-forbidden\">隐藏文字</span>。</p>"
                 "<p><img src=\"https://example.com/img/%1.png\" style=\"width: 50%\"></p>"
                 "<details><summary>折叠</summary><p>内容</p></details>"
                 "<div class=\"lyrano-video\" data-url=\"https://example.com/v/%1.mp4\"></div>"
                 "<script>x()</script>\n")
                 .arg(i++);
    }
    return out;
  }();
  return text;
}

void BM_GumboParseArticleBare(benchmark::State& state) {
  const QByteArray utf8 = article().toUtf8();
  GumboOptions options = kGumboDefaultOptions;
  // Gumbo then parses the text as the content of a div, not as a whole document.
  options.fragment_context = GUMBO_TAG_DIV;
  for (auto _ : state) {
    GumboOutput* output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
    benchmark::DoNotOptimize(output);
    // The options carry the deallocator, so the output is freed with the same ones that parsed it.
    gumbo_destroy_output(&options, output);
  }
}
BENCHMARK(BM_GumboParseArticleBare)->Unit(benchmark::kMillisecond);

void BM_ParseFragmentArticle(benchmark::State& state) {
  for (auto _ : state) {
    auto fragment = html::parseFragment(article());
    benchmark::DoNotOptimize(fragment.get());
  }
}
BENCHMARK(BM_ParseFragmentArticle)->Unit(benchmark::kMillisecond);

void BM_RichContentModel(benchmark::State& state) {
  const rich_content::Rules rules = rich_content::Rules::standard();
  size_t blocks = 0;
  for (auto _ : state) {
    // build() gets the raw text on every pass, so any parsing it does is part of the time.
    blocks = rich_content::build(article(), QStringLiteral("https://example.com/archives/1"), rules).size();
    benchmark::DoNotOptimize(blocks);
  }
  state.counters["blocks"] = double(blocks);
}
BENCHMARK(BM_RichContentModel)->Unit(benchmark::kMillisecond);

}  // namespace

// This defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
