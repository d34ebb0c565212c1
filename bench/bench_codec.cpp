/*
 * Times encoding and decoding apart, on a small nested map where per-value overhead dominates and
 * on a one-mebibyte byte array that shows throughput.
 */
#include <benchmark/benchmark.h>

#include "engine/codec.h"

namespace {

// Mixes value shapes: the route id exceeds 32 bits, so it needs a 64-bit integer, and the body's
// 120 characters take 360 bytes in UTF-8.
QVariant notification() {
  return QVariantMap{{"uid", 1024},
                     {"key", "reply:123456"},
                     {"title", "岚帆 · 新回复"},
                     {"body", QString(120, QChar(0x58A8))},
                     {"route", QVariantMap{{"kind", "article"}, {"id", qlonglong(9876543210)}}},
                     {"badge", 3}};
}

void EncodeNotification(benchmark::State& state) {
  const QVariant value = notification();
  for (auto _ : state) benchmark::DoNotOptimize(engine::codec::encode(value));
}
BENCHMARK(EncodeNotification);

void DecodeNotification(benchmark::State& state) {
  // Encoded once before the loop, so only decoding is timed.
  const QByteArray bytes = engine::codec::encode(notification());
  for (auto _ : state) benchmark::DoNotOptimize(engine::codec::decode(bytes));
}
BENCHMARK(DecodeNotification);

void EncodeMegabyte(benchmark::State& state) {
  const QVariant value = QByteArray(1 << 20, 'x');
  for (auto _ : state) benchmark::DoNotOptimize(engine::codec::encode(value));
  state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(EncodeMegabyte);

void DecodeMegabyte(benchmark::State& state) {
  const QByteArray bytes = engine::codec::encode(QByteArray(1 << 20, 'x'));
  for (auto _ : state) benchmark::DoNotOptimize(engine::codec::decode(bytes));
  // Counts the 1,048,576 payload bytes per iteration, not the encoded size, so the rate compares
  // directly with EncodeMegabyte.
  state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(DecodeMegabyte);

}  // namespace

BENCHMARK_MAIN();
