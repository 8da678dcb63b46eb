// The ATOMIX shear-probe NetCDF-4 layout (SCOR working group 160; Fer et al. 2024, Sci. Data):
// one file, four groups, one per processing level. L1_converted holds the fast series in
// physical units, L2_cleaned the series the spectra come from with the window of each sample,
// L3_spectra per dissipation window the wavenumber spectra, L4_dissipation per window and probe
// the estimates with their metrics.
//
// The file is written as its parts become known, so that neither the fast series nor the
// spectra need be kept until the estimates exist:
//   Tatomix_writer out(path);
//   out.open(msg);                         // a temporary beside path
//   out.write_series(series, msg);         // L1, L2 (after the shear stage)
//   out.start_spectra(windows, probes, bins, acc_channels);  // L3's spectra, then per window
//   out.write_window_spectra(w, k, sh_spec, sh_spec_clean, acc_spec);
//   out.write_estimates(est, attrs, msg);  // L2 SECTION_NUMBER, the rest of L3, L4, attributes
//   out.finish(msg);                       // renamed to path; without it nothing is left
// The fast series are encoded a chunk at a time on worker threads and written as whole chunks
// (files/hdf5_chunk_writer.h), a few chunks in memory at a time; every other chunked variable
// keeps at most one chunk in memory: chunks reach the file as they fill.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The fast series of L1 and L2, `rows` samples each; a null pointer leaves the variable out.
// Values equal to missing_value or not finite read as the _FillValue.
struct Tatomix_series {
  int rows = 0;
  double start_days = 0.0;                     // TIME of t = 0, days since 1950-01-01T00:00:00Z
  const double* seconds = nullptr;             // time since the start [s]
  const double* pressure = nullptr;            // dbar
  const double* temperature = nullptr;         // degree_Celsius
  const double* speed = nullptr;               // m s-1, the profiler's speed through the water
  std::vector<const double*> shear_converted;  // per probe, before the despike [s-1]
  std::vector<const double*> shear_cleaned;    // per probe, as the spectra see it [s-1]
  // Acceleration or vibration sensors: ACC when acc_units is "m s-2", else VIB with these units.
  std::vector<const double*> acceleration;
  std::string acc_units;
};

// Levels 3 (but the spectra) and 4: `windows` dissipation windows of `probes` probes, the sizes
// given to start_spectra. Arrays are given as [window] and [window][probe]; the file stores the
// latter (N_SHEAR_SENSORS, TIME_SPECTRA), the benchmark files' C order. missing_value, and
// atomix_int_missing in the integer arrays, read as _FillValue.
struct Tatomix_estimates {
  int windows = 0;
  int probes = 0;
  int fft_segments = 0;   // N_f of a window inside the data (N_FFT_SEGMENTS)
  int vib_sensors = 0;    // acceleration channels removed (N_VIB_SENSORS)
  double spec_std = 0.0;  // expected standard deviation of ln of a spectral value (SPEC_STD)
  std::vector<std::pair<int, int>> window_rows;                 // [first, end) rows of the series
  std::vector<double> time, pressure, speed, kvisc, eps_final;  // per window
  // [window][probe]
  std::vector<double> eps, eps_std, fom, mad, kmax, kmin, var_resolved, despike_fraction;
  std::vector<int> flags, method, n_s, despike_passes, segments_used, channels_removed;
};

// An integer cell without a value (NC_FILL_INT): METHOD where no estimate was made.
inline constexpr int atomix_int_missing = -2147483647;

// Global attributes in the order given.
struct Tatomix_attributes {
  std::vector<std::pair<std::string, std::string>> texts;  // UTF-8
  std::vector<std::pair<std::string, double>> numbers;
};

// Values per chunk of the fast series and of the spectra (deflate level 1 with shuffle).
inline constexpr int atomix_chunk_rows = 65536;

// SECTION_NUMBER of sample `row`: 1 + the window whose centre is nearest to it among the
// windows that hold it (the earlier of two equally near), 0 outside every window.
// window_rows must be sorted by first row (as the sections are).
class Tsection_numbering {
 public:
  explicit Tsection_numbering(const std::vector<std::pair<int, int>>& window_rows)
      : rows_(window_rows) {}
  int at(int row);  // rows asked in increasing order cost O(1) each on average

 private:
  const std::vector<std::pair<int, int>>& rows_;
  std::size_t first_ = 0;
};

class Tatomix_writer {
 public:
  explicit Tatomix_writer(std::string file_name);
  ~Tatomix_writer();
  Tatomix_writer(const Tatomix_writer&) = delete;
  Tatomix_writer& operator=(const Tatomix_writer&) = delete;
  // Each returns false with msg set (the missing-directory or write-error message) on failure;
  // after a failure the later calls fail too and nothing is left behind.
  bool open(std::string& msg);
  bool write_series(const Tatomix_series& series, std::string& msg);
  // L3's KCYC, SH_SPEC, SH_SPEC_CLEAN and, with acc_channels > 0, ACC_SPEC (or VIB_SPEC as the
  // series named their sensors): `windows` windows of `bins` wavenumbers; windows never
  // written read as _FillValue. A failure shows at write_estimates.
  void start_spectra(int windows, int probes, int bins, int acc_channels);
  // Window `window`'s spectra: k[bin], sh_spec and sh_spec_clean [bin][probe], acc_spec
  // [bin][acc] (missing_value reads as _FillValue).
  void write_window_spectra(int window, const double* k, const double* sh_spec,
                            const double* sh_spec_clean, const double* acc_spec);
  bool write_estimates(const Tatomix_estimates& estimates, const Tatomix_attributes& attributes,
                       std::string& msg);
  bool finish(std::string& msg);

 private:
  struct Tstate;
  bool failed(std::string& msg);
  std::string file_name_;
  std::unique_ptr<Tstate> state_;
};
