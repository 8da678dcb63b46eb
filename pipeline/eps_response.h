// The instrument's response in the corrected estimate: what the probe and the shear conversion
// did to a window's spectrum, divided out before the estimate, and the wavenumber range the
// anti-aliasing filter leaves.
//
//   Tresponse_correction r(estimate, fs);          // once per run
//   r.factors(speed, k, n, factor);                // per window: spectrum *= factor
//   double k_aa = estimate_range_limit(estimate, fs, speed);
//
// The probe's correction 1 + (k / k0)^2 grows without bound while the noise under the
// spectrum stays, so it is held at its value at the edge of the estimate's range (the smaller
// of the anti-aliasing limit and the K_max ceiling of 150 cpm): the integral and the inertial
// fit never reach beyond that edge, and the spectral-minimum search, whose cubic may extend to
// K_95, sees the spectrum beyond it only scaled by a constant, never bent upwards by amplified
// noise. The differencing gain is at most 1.62 (at the Nyquist frequency) and divided out
// everywhere.
#pragma once

#include <string>
#include <vector>

#include "pipeline/eps_estimate.h"

// Empty when probe_k0, shear_noise and f_aa are usable at sampling frequency fs [Hz] for
// `probes` shear probes (0: any number), else a message naming the setting.
std::string check_response_params(const Testimate_params& p, double fs, int probes = 0);

// The anti-aliasing frequency [Hz] the estimate assumes: the f_aa setting, or half the sampling
// rate fs [Hz] when none is declared.
double declared_f_aa(const Testimate_params& p, double fs);

// Highest wavenumber [cpm] the estimate integrates or fits at speed [m/s]: 0.9 f_aa / |speed|,
// with f_aa half the sampling rate fs [Hz] when none is declared.
double estimate_range_limit(const Testimate_params& p, double fs, double speed);

// The processing-information line that names the corrections and the range limit.
std::string response_log_line(const Testimate_params& p, double fs);

class Tresponse_correction {
 public:
  // fs [Hz]; p.fft_len samples per segment give the spectrum's frequencies j fs / fft_len.
  Tresponse_correction(const Testimate_params& p, double fs);
  // factor[j] for the wavenumbers k[j] = j fs / fft_len / speed [cpm], j < n <= fft_len / 2 + 1:
  // what a measured spectrum value of probe `probe` (0-based) is multiplied by to give the shear
  // spectrum.
  void factors(double speed, const double* k, int n, int probe, double* factor) const;
  // The probe's part of those factors alone: what white noise of the channel (after the
  // differencing gain is divided out) becomes in the corrected spectrum.
  void probe_factors(double speed, const double* k, int n, int probe, double* factor) const;
  // 1 / differencing gain at frequency bin j.
  double difference_factor(int j) const { return difference_[static_cast<std::size_t>(j)]; }

 private:
  Testimate_params params_;
  double fs_;
  std::vector<double> difference_;  // 1 / differencing gain per frequency bin
};
