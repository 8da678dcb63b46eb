// Synthetic casts: making the recording and turning it into MRD bytes. The demo and the
// whole-chain tests make casts of a few minutes; both steps should stay well below a second per
// minute of recording (items are samples, 61440 per minute at 1024 Hz).
#include <benchmark/benchmark.h>

#include "synth/synthetic_mrd.h"

namespace {

void BM_make_synthetic_cast(benchmark::State& state) {
  Tsynthparams params;
  params.minutes = static_cast<double>(state.range(0));
  params.mode = static_cast<int>(state.range(1));
  std::int64_t samples = 0;
  for (auto _ : state) {
    const Tsynthcast cast = make_synthetic_cast(params);
    samples += cast.data.row_count;
    benchmark::DoNotOptimize(cast.data.columns.data());
  }
  state.SetItemsProcessed(samples);
}
BENCHMARK(BM_make_synthetic_cast)
    ->Args({1, 0})
    ->Args({3, 0})
    ->Args({3, 2})
    ->Unit(benchmark::kMillisecond);

void BM_synthetic_mrd_content(benchmark::State& state) {
  Tsynthparams params;
  params.minutes = 1.0;
  params.version = static_cast<int>(state.range(0));
  const Tsynthcast cast = make_synthetic_cast(params);
  for (auto _ : state) {
    const std::string content = synthetic_mrd_content(cast, params);
    benchmark::DoNotOptimize(content.data());
  }
  state.SetItemsProcessed(state.iterations() * cast.data.row_count);
}
BENCHMARK(BM_synthetic_mrd_content)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
