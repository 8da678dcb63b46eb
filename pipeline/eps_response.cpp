// Instrument response of the corrected estimate: probe spatial averaging, the differencing
// operator, the anti-aliasing range.
#include "pipeline/eps_response.h"

#include <algorithm>
#include <cmath>

#include "dataset/text_rules.h"
#include "numerics/instrument_response.h"
#include "numerics/shear_dissipation.h"

namespace {

// Probe wavenumbers a user may declare [cpm]; airfoil probes have about 50 (Macoun & Lueck 2004).
constexpr double probe_k0_min = 10.0;
constexpr double probe_k0_max = 1000.0;

}  // namespace

double declared_f_aa(const Testimate_params& p, double fs) {
  return p.f_aa > 0.0 ? p.f_aa : fs / 2.0;
}

std::string check_response_params(const Testimate_params& p, double fs) {
  if (!(p.probe_k0 == 0.0 || (p.probe_k0 >= probe_k0_min && p.probe_k0 <= probe_k0_max)))
    return "probe_k0 must be 0 (no probe response correction) or from " +
           format_general(probe_k0_min) + " to " + format_general(probe_k0_max) + " cpm";
  if (!(p.f_aa >= 0.0 && (fs > 0.0 ? p.f_aa <= fs / 2.0 : true)))
    return "f_aa must be 0 (none declared: half the sampling rate) or above 0 up to half the "
           "sampling rate (" +
           format_general(fs / 2.0) + " Hz)";
  return "";
}

double estimate_range_limit(const Testimate_params& p, double fs, double speed) {
  return anti_aliasing_wavenumber(declared_f_aa(p, fs), speed);
}

std::string response_log_line(const Testimate_params& p, double fs) {
  std::string line = "corrected_eps, instrument response divided out of the spectra: ";
  line +=
      p.probe_k0 > 0.0
          ? "probe spatial response 1 / (1 + (k / k0)^2) with k0 = " + format_general(p.probe_k0) +
                " cpm (Macoun & Lueck 2004), held beyond the estimate's range"
          : "no probe response (probe_k0 = 0)";
  line += p.difference == Tshear_difference::forward_three_point
              ? ", three-point difference of the shear conversion"
              : ", no differencing operator";
  line += "; range up to 0.9 f_aa / U with f_aa = " + format_general(declared_f_aa(p, fs)) +
          (p.f_aa > 0.0 ? " Hz" : " Hz (none declared: half the sampling rate)");
  return line;
}

Tresponse_correction::Tresponse_correction(const Testimate_params& p, double fs)
    : params_(p), fs_(fs), difference_(static_cast<std::size_t>(p.fft_len / 2 + 1), 1.0) {
  if (p.difference != Tshear_difference::forward_three_point) return;
  for (std::size_t j = 0; j < difference_.size(); ++j)
    difference_[j] = 1.0 / forward_difference_gain(static_cast<double>(j) * fs / p.fft_len, fs);
}

void Tresponse_correction::factors(double speed, const double* k, int n, double* factor) const {
  const double k_hold = std::min(estimate_range_limit(params_, fs_, speed), k_max_ceiling);
  for (int j = 0; j < n; ++j) {
    factor[j] = difference_[static_cast<std::size_t>(j)] /
                probe_power_response(std::min(k[j], k_hold), params_.probe_k0);
  }
}
