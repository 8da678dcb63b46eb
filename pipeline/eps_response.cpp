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
// Declared k0 values are checked against this range, while 0 is accepted separately and means no
// probe correction.
constexpr double probe_k0_max = 1000.0;
// Largest shear noise a user may state [1/s rms]: far above any probe's turbulent shear.
constexpr double shear_noise_max = 10.0;

// The values are joined with commas and no spaces for the log line; an empty list gives an empty
// text.
std::string probe_list_text(const std::vector<double>& values) {
  std::string text;
  for (double v : values) text += (text.empty() ? "" : ",") + format_general(v);
  return text;
}

}  // namespace

// A single value applies to every probe. Otherwise the probe's own entry is used, and an index out
// of range or an empty list gives 0.0.
double probe_value(const std::vector<double>& values, int probe) {
  if (values.size() == 1) return values[0];
  return probe >= 0 && static_cast<std::size_t>(probe) < values.size() ? values[probe] : 0.0;
}

// A zero f_aa is the only non-positive value the check lets through, and it means half the
// sampling rate. For example, fs = 512 Hz gives 256 Hz.
double declared_f_aa(const Testimate_params& p, double fs) {
  return p.f_aa > 0.0 ? p.f_aa : fs / 2.0;
}

// The checks run in order and the first failure's message is returned. count_fits accepts an empty
// or single-value list, accepts any length when probes is 0, and otherwise needs exactly one value
// per probe.
std::string check_response_params(const Testimate_params& p, double fs, int probes) {
  auto count_fits = [probes](const std::vector<double>& v) {
    return v.size() <= 1 || probes == 0 || static_cast<int>(v.size()) == probes;
  };
  if (!count_fits(p.probe_k0))
    return "probe_k0 must hold one value for every probe or one per shear probe (" +
           std::to_string(probes) + ")";
  for (double k0 : p.probe_k0) {
    // This is written as a negation so that NaN, for which every comparison is false, is rejected
    // too.
    if (!(k0 == 0.0 || (k0 >= probe_k0_min && k0 <= probe_k0_max)))
      return "probe_k0 must be 0 (no probe response correction) or from " +
             format_general(probe_k0_min) + " to " + format_general(probe_k0_max) + " cpm";
  }
  if (!count_fits(p.shear_noise))
    return "shear_noise must hold one value for every probe or one per shear probe (" +
           std::to_string(probes) + ")";
  for (double sigma : p.shear_noise) {
    if (!(sigma >= 0.0 && sigma <= shear_noise_max))
      return "shear_noise must be 0 (estimated from the quietest spectra) or above 0 up to " +
             format_general(shear_noise_max) + " (1/s rms)";
  }
  // When fs is not positive, only the sign of f_aa is checked.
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
  bool any_k0 = false;
  // The probe clause appears as soon as any one probe declares a positive k0.
  for (double k0 : p.probe_k0) any_k0 = any_k0 || k0 > 0.0;
  line += any_k0 ? "probe spatial response 1 / (1 + (k / k0)^2) with k0 = " +
                       probe_list_text(p.probe_k0) +
                       " cpm (Macoun & Lueck 2004), held beyond the estimate's range"
                 : "no probe response (probe_k0 = 0)";
  line += p.difference == Tshear_difference::forward_three_point
              ? ", three-point difference of the shear conversion"
              : ", no differencing operator";
  line += "; range up to 0.9 f_aa / U with f_aa = " + format_general(declared_f_aa(p, fs)) +
          (p.f_aa > 0.0 ? " Hz" : " Hz (none declared: half the sampling rate)");
  return line;
}

// Every bin starts at 1.0, and only the three-point difference replaces bin j with the reciprocal
// gain at frequency j fs / fft_len. For example, fft_len = 1024 gives 513 bins.
Tresponse_correction::Tresponse_correction(const Testimate_params& p, double fs)
    : params_(p), fs_(fs), difference_(static_cast<std::size_t>(p.fft_len / 2 + 1), 1.0) {
  if (p.difference != Tshear_difference::forward_three_point) return;
  for (std::size_t j = 0; j < difference_.size(); ++j)
    difference_[j] = 1.0 / forward_difference_gain(static_cast<double>(j) * fs / p.fft_len, fs);
}

void Tresponse_correction::probe_factors(double speed, const double* k, int n, int probe,
                                         double* factor) const {
  // Wavenumbers above k_hold are evaluated at k_hold, so the factor stays constant past the
  // smaller of the range limit and k_max_ceiling.
  const double k_hold = std::min(estimate_range_limit(params_, fs_, speed), k_max_ceiling);
  const double k0 = probe_value(params_.probe_k0, probe);
  for (int j = 0; j < n; ++j) factor[j] = 1.0 / probe_power_response(std::min(k[j], k_hold), k0);
}

void Tresponse_correction::factors(double speed, const double* k, int n, int probe,
                                   double* factor) const {
  probe_factors(speed, k, n, probe, factor);
  // This indexes difference_ by j, so n must not exceed fft_len / 2 + 1.
  for (int j = 0; j < n; ++j) factor[j] *= difference_[static_cast<std::size_t>(j)];
}
