// Settings and extra result of the dissipation stage's corrected estimate.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dataset/opd_data.h"
#include "numerics/shear_dissipation.h"

enum class Teps_method { quick = 0, corrected = 1 };
// The differencing operator that made the shear columns from the probe signal.
enum class Tshear_difference {
  none = 0,                 // the shear itself (synthetic shear handed to the stage directly)
  forward_three_point = 1,  // deriv3, what the shear stage's conversion uses
};

// Limits of the window lengths [samples].
inline constexpr int fft_len_min = 64;
inline constexpr int fft_len_max = 8192;

struct Testimate_params {
  Teps_method method = Teps_method::quick;
  int fft_len = 1024;   // samples per transformed segment, a power of two 64..8192
  int diss_len = 2048;  // samples per dissipation window, at least 2 * fft_len (the settings
                        // give the product's default, 4096)
  // The instrument's response, divided out of the corrected estimate's spectra (see
  // pipeline/eps_response.h). These defaults describe ideal shear; the settings give a real
  // probe's k0 and the shear stage's operator.
  // Probes' spatial response wavenumbers [cpm]: one value for every probe or one per probe;
  // 0 or empty: none.
  std::vector<double> probe_k0;
  double f_aa = 0.0;      // shear channels' anti-aliasing cut-off [Hz]; 0: half the sampling rate
  Tshear_difference difference = Tshear_difference::none;
  // 1: each window's shear spectra lose the part coherent with the acceleration columns
  // acc_names (a comma list; empty: none, nothing is removed); 0: no removal.
  int goodman = 1;
  std::string acc_names;
  // 1: the inertial-subrange fit removes the mean log bias of the averaged spectrum; 0: it fits
  // the log of the spectrum as it is (the ATOMIX recommendations' fit).
  int isr_unbiased = 1;
  // White noise of the shear channels [1/s rms], one value for every probe or one per probe;
  // 0 or empty: each probe's noise is estimated from the profile's quietest segments.
  std::vector<double> shear_noise;
};

// The value of a per-probe list for probe `probe` (0-based): one value serves every probe; 0
// when the list is empty or has no entry for the probe.
double probe_value(const std::vector<double>& values, int probe);

// Segments of one dissipation window, N_f = 2 diss_len / fft_len - 1.
int window_segments(const Testimate_params& p);
// With the vibration removal on, N_f - m below this (m acceleration columns) leaves the figure
// of merit too few degrees of freedom to flag anything.
inline constexpr int min_segments_beyond_channels = 5;
// The warning for settings that leave fewer, naming the lengths to raise; empty when the
// corrected estimate with the removal is not asked for or the lengths are long enough.
std::string cleaning_warning(const Testimate_params& p);

// Empty when the settings are usable, else a message naming the first bad setting. With the
// corrected estimate and the removal on, a window's segments must outnumber 1.02 times the
// acceleration columns (at most 8), so that the removal's bias correction stays positive.
std::string check_estimate_params(const Testimate_params& p);

// Receives each window's spectra as the estimator used them, in window order, so that an
// archive of them is written as they are made instead of kept. Windows without an estimate
// (no speed or viscosity) are not handed over.
class Twindow_spectra_sink {
 public:
  virtual ~Twindow_spectra_sink() = default;
  // Before the first window: the section count, probes, wavenumbers per spectrum and
  // acceleration channels removed (0: no removal).
  virtual void start(int windows, int probes, int bins, int acc_channels) = 0;
  // Window `window`: k[bin] [cpm]; shear spectra before and after the vibration removal
  // [bin * probes + probe] [s^-2/cpm] (the same without removal); acceleration spectra
  // [bin * acc_channels + channel] [(unit)^2/cpm]. missing_value where a probe has no spectrum.
  virtual void window(int window, const double* k, const double* sh_spec,
                      const double* sh_spec_clean, const double* acc_spec) = 0;
};

// The per-section table of the corrected estimate (one row per section of the stage's grid):
// "press", "Time", "vel", "nu", "temp", per probe p "eps<p>", "kmax<p>", "vf<p>", "mad<p>",
// "fm<p>", "method<p>", "flags<p>", "eps_sd<p>" (expected standard deviation of ln eps<p>),
// "eps_noise<p>" (the noise-equivalent rate of the band used, 7.5 nu times the channel's noise
// spectrum integrated to kmax<p>),
// "coh<p>" (only when acceleration columns were removed: the
// fraction of the window's shear variance up to K_max removed as coherent noise), and the
// combined "epsilon".
//
// With keep_spectra set, the record also keeps what an archive of the estimates needs (the
// ATOMIX levels 3 and 4), all of it as the estimator used it, nothing computed again. The
// spectra are not kept: each window's goes to spectra_sink, when one is given.
struct Teps_sections {
  Topddata table;
  bool keep_spectra = false;
  Twindow_spectra_sink* spectra_sink = nullptr;
  int sections = 0;
  int probes = 0;
  int bins = 0;              // wavenumbers per spectrum, fft_len / 2 + 1
  int acc_channels = 0;      // acceleration columns removed (0: no removal)
  int nominal_segments = 0;  // N_f of a window inside the data
  double f_aa = 0.0;         // anti-aliasing frequency declared [Hz]; k_aa = 0.9 f_aa / speed
  // Per section: [first, end) rows of its window, its speed [m/s], viscosity [m^2/s] and
  // lowest wavenumber above 0 [cpm] (missing_value where the window has none).
  std::vector<std::pair<int, int>> window_rows;
  std::vector<double> speed, nu, k_low;
  // [probe * sections + section]: the estimate with its flags as written, the segments averaged
  // and the acceleration channels removed from its spectrum.
  std::vector<Tdiss_estimate> estimates;
  std::vector<int> segments_used, channels_removed;
  std::vector<double> despike_fraction;  // share of the window's samples despiked (or missing)
  std::vector<double> combined;          // per section, 0: none
  // With a chi method and ntc_tau_fit 1: the thermistors' time constant fitted for this profile
  // [s at 1 m/s]; 0 when none was fitted.
  double ntc_tau_fitted = 0.0;
};
