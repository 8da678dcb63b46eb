// The estimator over every spectrum of an ATOMIX file, read by files/atomix_reader.h: the
// benchmark subset in tests/data/atomix and this program's own ATOMIX results.
#pragma once

#include <vector>

#include "files/atomix_reader.h"
#include "numerics/estimate_uncertainty.h"
#include "numerics/instrument_response.h"
#include "numerics/shear_dissipation.h"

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
      // The file's f_AA bounds the range as the f_aa setting does the estimator's: 0.9 f_AA /
      // speed (the benchmark's K_max values of the variance method sit at 0.9 * 98 Hz / speed).
      s.k_aa = anti_aliasing_wavenumber(d.f_aa, d.speed[w]);
      s.n_f = d.count(d.n_f, p, w);
      s.n_removed = d.count(d.n_removed, p, w);
      s.remove_log_bias = d.isr_unbiased;
      // As in the stage: the band is read from the spectrum only without a declared f_aa.
      s.observed_limit = !(d.f_aa > 0.0);
      window[p] = estimate_dissipation(s);
      window[p].ln_sd = estimate_ln_sd(window[p], d.nu[w], d.diss_length / d.fs * d.speed[w],
                                       s.n_f - s.n_removed);
    }
    flag_inconsistent_probes(window.data(), d.probes);
    for (int p = 0; p < d.probes; ++p) out[p * d.windows + w] = window[p];
  }
  return out;
}
