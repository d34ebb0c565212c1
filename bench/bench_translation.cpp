// The translation plan cuts the whole article text of a job and puts the translations back; the
// largest job the user's endpoint takes is 900,000 UTF-16 units. Peer: the two text conversions
// any round trip through the JSON blocks must make (UTF-8 to UTF-16 and back) on the same text.
#include <benchmark/benchmark.h>

#include <QMap>
#include <QString>

#include "base/json.h"
#include "core/submission/source_document.h"
#include "core/translation/translation.h"

namespace {

constexpr qsizetype units = 900000;

QString articleText(qsizetype paragraph) {
  QString text;
  text.reserve(units);
  const QString sentence = QStringLiteral("第一章：风起于青萍之末。The quick brown fox 跳过了懒狗。😀\n");
  qsizetype sinceBreak = 0;
  while (text.size() < units) {
    text += sentence;
    sinceBreak += sentence.size();
    if (paragraph > 0 && sinceBreak >= paragraph) {
      text += QLatin1String("\n\n");
      sinceBreak = 0;
    }
  }
  text.truncate(units);
  if (QChar::isHighSurrogate(text.back().unicode())) text.back() = QLatin1Char('x');
  return text;
}

// One block holding the whole text, or paragraphs of about `paragraph` units.
Json sourcesOf(qsizetype paragraph) {
  Json source = Json::object();
  source["url"] = "https://works.example.com/1";
  source["title"] = "Title";
  source["cover"] = "";
  const QString text = articleText(paragraph);
  source["blocks"] = paragraph > 0 ? source_document::sourceTextBlocks(text) : Json::array();
  if (paragraph == 0) {
    Json block = Json::object();
    block["kind"] = "p";
    block["text"] = text.toStdString();
    source["blocks"].push_back(std::move(block));
  }
  return Json::array({source});
}

QMap<QString, QString> identity(const Json& sources) {
  const translation::TranslationPlan plan(sources);
  QMap<QString, QString> out;
  for (const auto& piece : plan.pieces()) out.insert(piece.id, piece.text);
  return out;
}

void cutAndAssemble(benchmark::State& state) {
  const Json sources = sourcesOf(state.range(0));
  const QMap<QString, QString> translations = identity(sources);
  for (auto _ : state) {
    const translation::TranslationPlan plan(sources);
    benchmark::DoNotOptimize(plan.assemble(sources, QStringLiteral("game"), translations));
  }
}

void plainConversions(benchmark::State& state) {
  const Json sources = sourcesOf(state.range(0));
  for (auto _ : state) {
    Json copy = Json::array();
    for (const Json& block : sources[0]["blocks"]) {
      const QString text = QString::fromStdString(block["text"].get<std::string>());
      copy.push_back(text.toStdString());
    }
    benchmark::DoNotOptimize(copy);
  }
}

}  // namespace

// 0: one block of 900,000 units; 600: paragraphs of about 600 units.
BENCHMARK(cutAndAssemble)->Arg(0)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(plainConversions)->Arg(0)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
