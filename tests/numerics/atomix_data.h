// The estimator over every spectrum of an ATOMIX file, read by files/atomix_reader.h: the
// benchmark subset in tests/data/atomix and this program's own ATOMIX results.
#pragma once

#include <cmath>
#include <vector>

#include "files/atomix_reader.h"
#include "numerics/estimate_uncertainty.h"
#include "numerics/shear_dissipation.h"

// Without a finite f_limit the benchmark's processing trusts frequencies up to 0.9 of the
// anti-aliasing filter's cut-off f_AA (its K_max values of the variance method sit at
// 0.9 * 98 Hz / speed); a file with f_limit trusts up to it.
inline constexpr double trusted_share = 0.9;
inline double trusted_frequency(const Tatomix_data& d) {
  return std::isfinite(d.f_limit) ? d.f_limit : trusted_share * d.f_aa;
}

// The estimator's results for every window, [probe][window], with the expected spread of each
// estimate and the inter-probe flag over each window's probes (window length diss_length / fs
// times the speed).
inline std::vector<Tdiss_estimate> estimate_atomix(const Tatomix_data& d) {
  std::vector<Tdiss_estimate> out(static_cast<std::size_t>(d.probes * d.windows));
  std::vector<double> k(d.points), phi(d.points);
  std::vector<Tdiss_estimate> window(d.probes);
  for (int w = 0; w < d.windows; ++w) {
    for (int p = 0; p < d.probes; ++p) {
      for (int j = 0; j < d.points; ++j) {
        k[j] = d.k(j, w);
        phi[j] = d.phi(p, j, w);
      }
      Tshear_spectrum s;
      s.k = k.data();
      s.phi = phi.data();
      s.n = d.points;
      s.nu = d.nu[w];
      s.k_aa = trusted_frequency(d) / d.speed[w];
      s.n_f = d.count(d.n_f, p, w);
      s.n_removed = d.count(d.n_removed, p, w);
      window[p] = estimate_dissipation(s);
      window[p].ln_sd = estimate_ln_sd(window[p], d.nu[w], d.diss_length / d.fs * d.speed[w],
                                       s.n_f - s.n_removed);
    }
    flag_inconsistent_probes(window.data(), d.probes);
    for (int p = 0; p < d.probes; ++p) out[p * d.windows + w] = window[p];
  }
  return out;
}
