#include "files/atomix_writer.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "dataset/opd_data.h"
#include "files/file_io.h"
#include "files/netcdf_writer.h"

namespace {

constexpr const char* time_units = "days since 1950-01-01T00:00:00Z";
constexpr int int_fill = NC_FILL_INT;

// What a variable of the format says about itself.
struct Tatomix_meta {
  const char* name;
  const char* standard_name;
  const char* units;
  const char* long_name;
};

// Standard names and units of the format (Fer et al. 2024), in sea-water form.
constexpr Tatomix_meta meta_time{"TIME", "time", time_units, "time"};
constexpr Tatomix_meta meta_shear{"SHEAR", "sea_water_velocity_shear", "s-1",
                                  "velocity shear from the shear probes"};
constexpr Tatomix_meta meta_speed{"PSPD_REL", "platform_speed_wrt_sea_water", "m s-1",
                                  "profiler speed through the water"};
constexpr Tatomix_meta meta_pres{"PRES", "sea_water_pressure", "dbar", "sea water pressure"};
constexpr Tatomix_meta meta_temp{"TEMP", "sea_water_temperature", "degree_Celsius",
                                 "sea water temperature"};
constexpr Tatomix_meta meta_acc{"ACC", "platform_acceleration", "m s-2",
                                "acceleration of the profiler"};
constexpr Tatomix_meta meta_vib{"VIB", "platform_vibration", "-", "vibration of the profiler"};
constexpr Tatomix_meta meta_section{
    "SECTION_NUMBER", "unique_identifier_for_each_section_of_data_from_timeseries", "-",
    "dissipation window number (1, 2, ...); in L2 the window whose centre is nearest the sample, "
    "0 outside every window"};

// Per-window and per-probe variables of L4 and L3.
constexpr Tatomix_meta meta_eps{"EPSI",
                                "specific_turbulent_kinetic_energy_dissipation_in_sea_water",
                                "W kg-1", "dissipation rate per shear probe"};
constexpr Tatomix_meta meta_eps_final{"EPSI_FINAL",
                                      "specific_turbulent_kinetic_energy_dissipation_in_sea_water",
                                      "W kg-1", "arithmetic mean of the probes' rates with flag 0"};
constexpr Tatomix_meta meta_eps_std{
    "EPSI_STD", "expected_standard_deviation_of_the_logarithm_of_the_dissipation_estimate", "-",
    "expected standard deviation of ln(EPSI) (Lueck 2022a)"};
constexpr Tatomix_meta meta_flags{"EPSI_FLAGS", "dissipation_qc_flags", "-",
                                  "quality flags of the estimate (bits; 255: no estimate)"};
constexpr Tatomix_meta meta_fom{"FOM", "figure_of_merit", "-", "figure of merit"};
constexpr Tatomix_meta meta_mad{"MAD", "mean_absolute_deviation", "-",
                                "mean absolute deviation of ln(spectrum / model)"};
constexpr Tatomix_meta meta_kmax{
    "KMAX", "maximum_wavenumber_used_for_estimating_turbulent_kinetic_energy_dissipation", "cpm",
    "upper wavenumber limit of the estimate"};
constexpr Tatomix_meta meta_kmin{
    "KMIN", "minimum_wavenumber_used_for_estimating_turbulent_kinetic_energy_dissipation", "cpm",
    "lowest wavenumber of the estimate"};
constexpr Tatomix_meta meta_n_s{
    "N_S", "number_of_spectral_points_used_for_estimating_turbulent_kinetic_energy_dissipation",
    "-", "spectral points used"};
constexpr Tatomix_meta meta_method{
    "METHOD", "method_used_for_estimating_turbulent_kinetic_energy_dissipation", "-",
    "0: variance method, 1: inertial subrange fit"};
constexpr Tatomix_meta meta_var{"VAR_RESOLVED", "variance_resolved", "-",
                                "fraction of the shear variance resolved"};
constexpr Tatomix_meta meta_despike_fraction{
    "DESPIKE_FRACTION_SH", "fraction_of_shear_data_modified_by_despiking_algorithm", "-",
    "fraction of the window's shear samples the despike replaced"};
constexpr Tatomix_meta meta_despike_passes{
    "DESPIKE_PASS_COUNT_SH", "number_of_despike_passes_for_shear_probes", "-",
    "despike passes that replaced spikes in the probe's series"};
constexpr Tatomix_meta meta_kvisc{"KVISC", "kinematic_viscosity_of_water", "m2 s-1",
                                  "kinematic viscosity of sea water (Sharqawy et al. 2010)"};
constexpr Tatomix_meta meta_kcyc{"KCYC", "cyclic_wavenumber", "cpm", "wavenumber"};
constexpr Tatomix_meta meta_sh_spec{"SH_SPEC", "shear_probe_spectrum", "s-2 cpm-1",
                                    "shear spectrum before the vibration removal"};
constexpr Tatomix_meta meta_sh_clean{"SH_SPEC_CLEAN", "shear_probe_spectrum_clean", "s-2 cpm-1",
                                     "shear spectrum the estimate was made from"};
constexpr Tatomix_meta meta_acc_spec{"ACC_SPEC", "acceleration_sensor_spectrum", "m2 s-4 cpm-1",
                                     "acceleration spectrum"};
constexpr Tatomix_meta meta_vib_spec{"VIB_SPEC", "vibration_sensor_spectrum", "-",
                                     "vibration sensor spectrum"};
constexpr Tatomix_meta meta_segments{"N_FFT_SEGMENTS", "number_of_fft_segments", "-",
                                     "segments of a window inside the data"};
constexpr Tatomix_meta meta_vib_sensors{"N_VIB_SENSORS",
                                        "number_of_vibration_sensors_used_for_cleaning_spectra",
                                        "-", "acceleration channels removed from the spectra"};
constexpr Tatomix_meta meta_spec_std{
    "SPEC_STD", "standard_deviation_uncertainty_of_shear_spectrum", "-",
    "expected standard deviation of ln of a spectral value (Lueck 2022b)"};
constexpr Tatomix_meta meta_used{"N_FFT_SEGMENTS_USED", "", "-",
                                 "segments averaged in this window's spectrum of the probe"};
constexpr Tatomix_meta meta_removed{"N_VIB_SENSORS_USED", "", "-",
                                    "acceleration channels removed from this spectrum"};

struct Tstatus {
  bool ok = true;
  void operator()(int status) { ok = ok && status == NC_NOERR; }
};

void put_text(Tstatus& status, int group, int var, const char* name, const std::string& text) {
  status(nc_put_att_text(group, var, name, text.size(), text.data()));
}

// Defines a variable with its attributes; chunked and deflated when `chunk` is given.
int define(Tstatus& status, int group, const Tatomix_meta& m, nc_type type,
           std::initializer_list<int> dims, const std::size_t* chunk = nullptr) {
  int id = -1;
  const std::vector<int> d(dims);
  status(nc_def_var(group, m.name, type, static_cast<int>(d.size()), d.data(), &id));
  if (!status.ok) return id;
  if (chunk != nullptr) {
    status(nc_def_var_chunking(group, id, NC_CHUNKED, chunk));
    status(nc_def_var_deflate(group, id, 1, 1, 1));
  }
  if (type == NC_DOUBLE) status(nc_def_var_fill(group, id, 0, &missing_value));
  if (type == NC_INT) status(nc_def_var_fill(group, id, 0, &int_fill));
  if (*m.standard_name != '\0') put_text(status, group, id, "standard_name", m.standard_name);
  put_text(status, group, id, "units", m.units);
  put_text(status, group, id, "long_name", m.long_name);
  if (std::string(m.name) == "TIME") put_text(status, group, id, "calendar", "standard");
  return id;
}

double clean(double v) { return v == missing_value || !std::isfinite(v) ? missing_value : v; }

// A (TIME[, width]) variable of the fast series, written a chunk of rows at a time.
void put_series(Tstatus& status, int group, int var, int rows,
                const std::vector<const double*>& columns, double scale = 1.0,
                double offset = 0.0) {
  const std::size_t width = columns.size();
  std::vector<double> block(static_cast<std::size_t>(atomix_chunk_rows) * width);
  for (int first = 0; first < rows && status.ok; first += atomix_chunk_rows) {
    const int count = std::min(atomix_chunk_rows, rows - first);
    for (int r = 0; r < count; ++r) {
      for (std::size_t c = 0; c < width; ++c) {
        const double v = clean(columns[c][first + r]);
        block[r * width + c] = v == missing_value ? v : offset + v * scale;
      }
    }
    const std::size_t start[2] = {static_cast<std::size_t>(first), 0};
    const std::size_t size[2] = {static_cast<std::size_t>(count), width};
    status(nc_put_vara_double(group, var, start, size, block.data()));
  }
}

// A whole variable from v (C order of its dimensions), a slab of its first dimension at a time
// so that no copy of v is made.
void put_doubles(Tstatus& status, int group, int var, const std::vector<double>& v) {
  if (!status.ok || v.empty()) return;
  int ndims = 0;
  int dims[NC_MAX_VAR_DIMS] = {};
  status(nc_inq_varndims(group, var, &ndims));
  status(nc_inq_vardimid(group, var, dims));
  std::size_t length[NC_MAX_VAR_DIMS] = {}, start[NC_MAX_VAR_DIMS] = {}, size[NC_MAX_VAR_DIMS] = {};
  for (int i = 0; i < ndims && status.ok; ++i) status(nc_inq_dimlen(group, dims[i], &length[i]));
  if (!status.ok || ndims < 1 || length[0] == 0) return;
  for (int i = 1; i < ndims; ++i) size[i] = length[i];
  const std::size_t inner = v.size() / length[0];
  const std::size_t step =
      std::max<std::size_t>(1, atomix_chunk_rows / std::max<std::size_t>(inner, 1));
  std::vector<double> block;
  for (std::size_t first = 0; first < length[0] && status.ok; first += step) {
    const std::size_t count = std::min(step, length[0] - first);
    block.assign(v.begin() + static_cast<std::ptrdiff_t>(first * inner),
                 v.begin() + static_cast<std::ptrdiff_t>((first + count) * inner));
    for (double& x : block) x = clean(x);
    start[0] = first;
    size[0] = count;
    status(nc_put_vara_double(group, var, start, size, block.data()));
  }
}

void put_ints(Tstatus& status, int group, int var, const std::vector<int>& v) {
  if (status.ok && !v.empty()) status(nc_put_var_int(group, var, v.data()));
}

int group_of(Tstatus& status, int file, const char* name) {
  int id = -1;
  if (nc_inq_grp_ncid(file, name, &id) != NC_NOERR) status(nc_def_grp(file, name, &id));
  return id;
}

int dimension(Tstatus& status, int file, const char* name, std::size_t length) {
  int id = -1;
  if (nc_inq_dimid(file, name, &id) != NC_NOERR) status(nc_def_dim(file, name, length, &id));
  return id;
}

}  // namespace

int Tsection_numbering::at(int row) {
  while (first_ < rows_.size() && rows_[first_].second <= row) ++first_;
  int best = 0;
  double best_distance = 0.0;
  for (std::size_t w = first_; w < rows_.size() && rows_[w].first <= row; ++w) {
    if (rows_[w].second <= row) continue;
    const double distance = std::fabs(row + 0.5 - 0.5 * (rows_[w].first + rows_[w].second));
    if (best == 0 || distance < best_distance) {
      best = static_cast<int>(w) + 1;
      best_distance = distance;
    }
  }
  return best;
}

struct Tatomix_writer::Tstate {
  explicit Tstate(const std::string& name) : temp(name) {}
  Tpending_file temp;
  int file = -1;
  int rows = 0;
  bool failed = false;
};

Tatomix_writer::Tatomix_writer(std::string file_name) : file_name_(std::move(file_name)) {}

Tatomix_writer::~Tatomix_writer() {
  if (state_ && state_->file >= 0) {
    const std::lock_guard<std::mutex> guard(netcdf_library_lock());
    nc_abort(state_->file);
  }
}

bool Tatomix_writer::failed(std::string& msg) {
  if (state_) state_->failed = true;
  if (msg.empty()) msg = unwritten_message(file_name_);
  return false;
}

bool Tatomix_writer::open(std::string& msg) {
  if (!check_output_path(file_name_, msg)) return false;
  state_ = std::make_unique<Tstate>(file_name_);
  if (!state_->temp.ok()) return failed(msg);
  const std::lock_guard<std::mutex> guard(netcdf_library_lock());
  if (nc_create(state_->temp.temp_path().c_str(), NC_NETCDF4 | NC_CLOBBER, &state_->file) !=
      NC_NOERR) {
    state_->file = -1;
    return failed(msg);
  }
  return true;
}

bool Tatomix_writer::write_series(const Tatomix_series& s, std::string& msg) {
  if (!state_ || state_->failed) return failed(msg);
  const std::lock_guard<std::mutex> guard(netcdf_library_lock());
  Tstatus status;
  const int file = state_->file;
  state_->rows = s.rows;
  const std::size_t rows = static_cast<std::size_t>(std::max(s.rows, 0));
  const std::size_t probes = s.shear_cleaned.size(), acc = s.acceleration.size();
  const int time = dimension(status, file, "TIME", rows);
  const int n_shear = dimension(status, file, "N_SHEAR_SENSORS", probes);
  const bool si = s.acc_units == "m s-2";
  const int n_acc =
      acc > 0 ? dimension(status, file, si ? "N_ACC_SENSORS" : "N_VIB_SENSORS", acc) : -1;
  const std::size_t chunk_rows = std::clamp<std::size_t>(rows, 1, atomix_chunk_rows);
  const std::size_t chunk1[1] = {chunk_rows};
  const std::size_t chunk_shear[2] = {chunk_rows, std::max<std::size_t>(probes, 1)};
  const std::size_t chunk_acc[2] = {chunk_rows, std::max<std::size_t>(acc, 1)};
  for (const char* name : {"L1_converted", "L2_cleaned"}) {
    if (!status.ok) break;
    const bool l1 = std::string(name) == "L1_converted";
    const int g = group_of(status, file, name);
    const int t = define(status, g, meta_time, NC_DOUBLE, {time}, chunk1);
    const int sh = define(status, g, meta_shear, NC_DOUBLE, {time, n_shear}, chunk_shear);
    const int v = s.speed ? define(status, g, meta_speed, NC_DOUBLE, {time}, chunk1) : -1;
    const int p = l1 && s.pressure ? define(status, g, meta_pres, NC_DOUBLE, {time}, chunk1) : -1;
    const int T =
        l1 && s.temperature ? define(status, g, meta_temp, NC_DOUBLE, {time}, chunk1) : -1;
    int a = -1;
    if (acc > 0) {
      a = define(status, g, si ? meta_acc : meta_vib, NC_DOUBLE, {time, n_acc}, chunk_acc);
      if (!si && status.ok)
        put_text(status, g, a, "units", s.acc_units.empty() ? "-" : s.acc_units);
    }
    if (!status.ok) break;
    put_series(status, g, t, s.rows, {s.seconds}, 1.0 / 86400.0, s.start_days);
    put_series(status, g, sh, s.rows, l1 ? s.shear_converted : s.shear_cleaned);
    if (v >= 0) put_series(status, g, v, s.rows, {s.speed});
    if (p >= 0) put_series(status, g, p, s.rows, {s.pressure});
    if (T >= 0) put_series(status, g, T, s.rows, {s.temperature});
    if (a >= 0) put_series(status, g, a, s.rows, s.acceleration);
  }
  return status.ok || failed(msg);
}

bool Tatomix_writer::write_estimates(const Tatomix_estimates& e, const Tatomix_attributes& attrs,
                                     std::string& msg) {
  if (!state_ || state_->failed) return failed(msg);
  const std::lock_guard<std::mutex> guard(netcdf_library_lock());
  Tstatus status;
  const int file = state_->file;
  for (const auto& [name, text] : attrs.texts)
    put_text(status, file, NC_GLOBAL, name.c_str(), text);
  for (const auto& [name, value] : attrs.numbers)
    status(nc_put_att_double(file, NC_GLOBAL, name.c_str(), NC_DOUBLE, 1, &value));

  // L2: the window of each sample.
  const int l2 = group_of(status, file, "L2_cleaned");
  const int time = dimension(status, file, "TIME", static_cast<std::size_t>(state_->rows));
  const std::size_t chunk1[1] = {std::clamp<std::size_t>(state_->rows, 1, atomix_chunk_rows)};
  const int sections = define(status, l2, meta_section, NC_INT, {time}, chunk1);
  Tsection_numbering numbering(e.window_rows);
  std::vector<int> block(static_cast<std::size_t>(atomix_chunk_rows));
  for (int first = 0; first < state_->rows && status.ok; first += atomix_chunk_rows) {
    const int count = std::min(atomix_chunk_rows, state_->rows - first);
    for (int r = 0; r < count; ++r) block[r] = numbering.at(first + r);
    const std::size_t start = first, size = count;
    status(nc_put_vara_int(l2, sections, &start, &size, block.data()));
  }

  const int windows = dimension(status, file, "TIME_SPECTRA", e.windows);
  const int probes = dimension(status, file, "N_SHEAR_SENSORS", e.probes);
  const int bins = dimension(status, file, "N_WAVENUMBER", e.bins);
  const int global = dimension(status, file, "N_GLOBAL_VALUES", 1);
  std::vector<int> numbers(static_cast<std::size_t>(e.windows));
  for (int w = 0; w < e.windows; ++w) numbers[w] = w + 1;

  const int l3 = group_of(status, file, "L3_spectra");
  if (status.ok) {
    put_doubles(status, l3, define(status, l3, meta_time, NC_DOUBLE, {windows}), e.time);
    put_ints(status, l3, define(status, l3, meta_section, NC_INT, {windows}), numbers);
    put_doubles(status, l3, define(status, l3, meta_pres, NC_DOUBLE, {windows}), e.pressure);
    put_doubles(status, l3, define(status, l3, meta_speed, NC_DOUBLE, {windows}), e.speed);
    put_doubles(status, l3, define(status, l3, meta_kcyc, NC_DOUBLE, {windows, bins}), e.kcyc);
    put_doubles(status, l3, define(status, l3, meta_sh_spec, NC_DOUBLE, {windows, bins, probes}),
                e.sh_spec);
    put_doubles(status, l3, define(status, l3, meta_sh_clean, NC_DOUBLE, {windows, bins, probes}),
                e.sh_spec_clean);
    if (e.acc_channels > 0) {
      int acc_dim = -1;
      const bool si = nc_inq_dimid(file, "N_ACC_SENSORS", &acc_dim) == NC_NOERR;
      if (!si) acc_dim = dimension(status, file, "N_VIB_SENSORS", e.acc_channels);
      put_doubles(status, l3,
                  define(status, l3, si ? meta_acc_spec : meta_vib_spec, NC_DOUBLE,
                         {windows, bins, acc_dim}),
                  e.acc_spec);
    }
    put_ints(status, l3, define(status, l3, meta_segments, NC_INT, {global}), {e.fft_segments});
    put_ints(status, l3, define(status, l3, meta_vib_sensors, NC_INT, {global}), {e.vib_sensors});
    put_doubles(status, l3, define(status, l3, meta_spec_std, NC_DOUBLE, {global}), {e.spec_std});
    put_ints(status, l3, define(status, l3, meta_used, NC_INT, {windows, probes}), e.segments_used);
    put_ints(status, l3, define(status, l3, meta_removed, NC_INT, {windows, probes}),
             e.channels_removed);
  }

  const int l4 = group_of(status, file, "L4_dissipation");
  if (status.ok) {
    put_doubles(status, l4, define(status, l4, meta_time, NC_DOUBLE, {windows}), e.time);
    put_ints(status, l4, define(status, l4, meta_section, NC_INT, {windows}), numbers);
    put_doubles(status, l4, define(status, l4, meta_pres, NC_DOUBLE, {windows}), e.pressure);
    put_doubles(status, l4, define(status, l4, meta_speed, NC_DOUBLE, {windows}), e.speed);
    put_doubles(status, l4, define(status, l4, meta_kvisc, NC_DOUBLE, {windows}), e.kvisc);
    put_doubles(status, l4, define(status, l4, meta_eps_final, NC_DOUBLE, {windows}), e.eps_final);
    for (const auto& [m, v] : {std::pair{&meta_eps, &e.eps},
                               {&meta_eps_std, &e.eps_std},
                               {&meta_fom, &e.fom},
                               {&meta_mad, &e.mad},
                               {&meta_kmax, &e.kmax},
                               {&meta_kmin, &e.kmin},
                               {&meta_var, &e.var_resolved},
                               {&meta_despike_fraction, &e.despike_fraction}})
      put_doubles(status, l4, define(status, l4, *m, NC_DOUBLE, {windows, probes}), *v);
    for (const auto& [m, v] : {std::pair{&meta_flags, &e.flags},
                               {&meta_method, &e.method},
                               {&meta_n_s, &e.n_s},
                               {&meta_despike_passes, &e.despike_passes}})
      put_ints(status, l4, define(status, l4, *m, NC_INT, {windows, probes}), *v);
  }
  return status.ok || failed(msg);
}

bool Tatomix_writer::finish(std::string& msg) {
  if (!state_ || state_->failed) return failed(msg);
  {
    const std::lock_guard<std::mutex> guard(netcdf_library_lock());
    const int status = nc_close(state_->file);
    state_->file = -1;
    if (status != NC_NOERR) return failed(msg);
  }
  return state_->temp.commit() || failed(msg);
}
