// The raw signal of a shear probe, written from the shear it is to carry, and the electronics'
// anti-aliasing filter.
//
//   std::vector<double> raw = probe_signal(shear, speed, fs, Tprobe_integral::exact);
//   anti_aliasing_filter(raw, fs, cutoff, aa_filter_order);
//
// The shear stage converts raw to shear as d raw/dt * 2.9426644e-6 / (density * sensitivity *
// v^2) with the three-point difference deriv3, for density 1024 kg/m^3 and sensitivity 0.003
// (the default settings). probe_signal integrates shear * v^2 for that conversion; the
// integral leaks below 0.02 Hz to keep the raw signal bounded, far below any fitted band.
#pragma once

#include <vector>

// How the shear is integrated into the probe signal.
enum class Tprobe_integral {
  // Sum of the samples (the casts written before the exact integral existed): the product's
  // conversion then reads the shear's power high by (t/2)^2 / sin^2(t/2) (t = 2 pi f / fs) on
  // top of the differencing gain, together 1.27 at 100 Hz and 1024 Hz.
  sample_sum,
  // The integral of the band-limited shear between the samples (each sample's mean over the
  // interval before it, a windowed filter of 64 taps, then the sum): the conversion gives the
  // shear back but for the differencing gain (numerics/instrument_response.h).
  exact,
};

// Probe signal [raw units] for shear [1/s] at the speeds [m/s] of every sample, sampled at fs
// [Hz]; shear and speed have the same length.
std::vector<double> probe_signal(const std::vector<double>& shear, const std::vector<double>& speed,
                                 double fs, Tprobe_integral integral);

// Poles of the synthetic casts' anti-aliasing filter.
inline constexpr int aa_filter_order = 8;

// Filters x in place with a Butterworth low-pass of `order` poles (even, 2..16) and cut-off fc
// [Hz] (below fs / 2) at sampling frequency fs [Hz], as cascaded second-order sections made by
// the bilinear transform with the cut-off pre-warped: power response
// 1 / (1 + (tan(pi f / fs) / tan(pi fc / fs))^(2 order)), which is the analogue filter's
// 1 / (1 + (f / fc)^(2 order)) within 3 % in frequency up to the cut-off at fc <= fs / 10.
void anti_aliasing_filter(std::vector<double>& x, double fs, double fc, int order);
