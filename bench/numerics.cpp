// Speed of the numerical routines on the sizes the processing stages use.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "dataset/opd_data.h"
#include "numerics/column_routines.h"
#include "numerics/dissipation_fit.h"
#include "numerics/spike_check.h"
#include "synth/shear_series.h"

namespace {

constexpr int cast_rows = 1843200;  // 30 minutes at 1024 Hz
constexpr double fs = 1024.0;
constexpr int sections = 64;

std::vector<double> pressure_like(int n) {
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) v[i] = 5.0 + 0.7 * i / fs + 0.01 * std::sin(0.37 * i);
  return v;
}

// The running mean costs the same per value for any window.
void move_av_cast(benchmark::State& state) {
  const std::vector<double> input = pressure_like(cast_rows);
  std::vector<double> output(cast_rows);
  for (auto _ : state) {
    std::string msg;
    move_av(static_cast<int>(state.range(0)), input.data(), output.data(), cast_rows, msg);
    benchmark::DoNotOptimize(output.data());
  }
  state.SetItemsProcessed(state.iterations() * cast_rows);
}
BENCHMARK(move_av_cast)->Arg(3)->Arg(2357)->Unit(benchmark::kMillisecond);

void devchk_cast(benchmark::State& state) {
  const std::vector<double> input = pressure_like(cast_rows);
  std::vector<double> values(cast_rows);
  for (auto _ : state) {
    state.PauseTiming();
    values = input;
    state.ResumeTiming();
    int nint = 0;
    std::string msg;
    devchk(values.data(), cast_rows, 40, 2.7, missing_value, nint, msg);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * cast_rows);
}
BENCHMARK(devchk_cast)->Unit(benchmark::kMillisecond);

// 64 sections of synthetic shear at 0.7 m/s with rates from 1e-10 to 1e-5 W/kg.
std::vector<std::vector<double>> shear_sections(double speed) {
  std::vector<std::vector<double>> all;
  for (int s = 0; s < sections; ++s) {
    const double eps = std::pow(10.0, -10.0 + 5.0 * s / (sections - 1));
    all.push_back(synth_shear_series(512, fs, speed, eps, 12.0, 100 + s));
  }
  return all;
}

// One rate as the dissipation stage computes it per 512-sample section and sensor.
void section_estimate(benchmark::State& state) {
  const double speed = 0.7;
  const std::vector<std::vector<double>> all = shear_sections(speed);
  std::vector<double> x(512), p(512), s(257), k(257);
  int next = 0;
  for (auto _ : state) {
    x = all[next];
    next = (next + 1) % sections;
    std::string msg;
    detrend(x.data(), 512, msg);
    power_spectrum(x.data(), 512, p.data());
    fold_spectrum(p.data(), 512, fs, s.data());
    section_wave_numbers(k.data(), 512, fs, speed);
    benchmark::DoNotOptimize(eps_fit(s.data(), k.data(), 257, 12.0, 2.0, 30.0));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(section_estimate)->Unit(benchmark::kMicrosecond);

void power_spectrum_512(benchmark::State& state) {
  const std::vector<std::vector<double>> all = shear_sections(0.7);
  std::vector<double> p(512);
  int next = 0;
  for (auto _ : state) {
    power_spectrum(all[next].data(), 512, p.data());
    next = (next + 1) % sections;
    benchmark::DoNotOptimize(p.data());
  }
}
BENCHMARK(power_spectrum_512)->Unit(benchmark::kMicrosecond);

void eps_fit_257(benchmark::State& state) {
  const double speed = 0.7;
  const std::vector<std::vector<double>> all = shear_sections(speed);
  std::vector<std::vector<double>> spectra;
  std::vector<double> p(512), s(257), k(257);
  section_wave_numbers(k.data(), 512, fs, speed);
  for (const std::vector<double>& x : all) {
    power_spectrum(x.data(), 512, p.data());
    fold_spectrum(p.data(), 512, fs, s.data());
    spectra.push_back(s);
  }
  int next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(eps_fit(spectra[next].data(), k.data(), 257, 12.0, 2.0, 30.0));
    next = (next + 1) % sections;
  }
}
BENCHMARK(eps_fit_257)->Unit(benchmark::kMicrosecond);

}  // namespace
