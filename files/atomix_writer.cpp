#include "files/atomix_writer.h"

#include <netcdf.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "dataset/opd_data.h"
#include "files/file_io.h"
#include "files/hdf5_chunk_writer.h"
#include "files/netcdf_metadata.h"
#include "files/netcdf_writer.h"

namespace {

constexpr int int_fill = NC_FILL_INT;
static_assert(int_fill == atomix_int_missing);

// The format's variables, one a line: name|standard name|units|long name. Standard names are
// ATOMIX's own where CF has none, in sea-water form (Fer et al. 2024); an empty one is left out.
// Units are UDUNITS-2 strings: the format's "cpm" (cycles per metre) as "cycle m-1" and its "-"
// (dimensionless) as "1", which UDUNITS-2 parses.
constexpr std::string_view variable_table = R"(TIME|time|days since 1950-01-01T00:00:00Z|time
SHEAR|sea_water_velocity_shear|s-1|velocity shear from the shear probes
PSPD_REL|platform_speed_wrt_sea_water|m s-1|profiler speed through the water
PRES|sea_water_pressure|dbar|sea water pressure
TEMP|sea_water_temperature|degree_Celsius|sea water temperature
ACC|platform_acceleration|m s-2|acceleration of the profiler
VIB|platform_vibration|1|vibration of the profiler
SECTION_NUMBER|unique_identifier_for_each_section_of_data_from_timeseries|1|dissipation window number (1, 2, ...); in L2 the window whose centre is nearest the sample, 0 outside every window
EPSI|specific_turbulent_kinetic_energy_dissipation_in_sea_water|W kg-1|dissipation rate per shear probe
EPSI_FINAL|specific_turbulent_kinetic_energy_dissipation_in_sea_water|W kg-1|arithmetic mean of the probes' rates with flag 0
EPSI_STD|expected_standard_deviation_of_the_logarithm_of_the_dissipation_estimate|1|expected standard deviation of ln(EPSI) (Lueck 2022a)
EPSI_FLAGS|dissipation_qc_flags|1|quality flags of the estimate (bits; 255: no estimate)
FOM|figure_of_merit|1|figure of merit
MAD|mean_absolute_deviation|1|mean absolute deviation of ln(spectrum / model)
KMAX|maximum_wavenumber_used_for_estimating_turbulent_kinetic_energy_dissipation|cycle m-1|upper wavenumber limit of the estimate
KMIN|minimum_wavenumber_used_for_estimating_turbulent_kinetic_energy_dissipation|cycle m-1|lowest wavenumber of the estimate
N_S|number_of_spectral_points_used_for_estimating_turbulent_kinetic_energy_dissipation|1|spectral points used
METHOD|method_used_for_estimating_turbulent_kinetic_energy_dissipation|1|0: variance method, 1: inertial subrange fit
VAR_RESOLVED|variance_resolved|1|fraction of the shear variance resolved
DESPIKE_FRACTION_SH|fraction_of_shear_data_modified_by_despiking_algorithm|1|fraction of the window's shear samples the despike replaced
DESPIKE_PASS_COUNT_SH|number_of_despike_passes_for_shear_probes|1|despike passes that replaced spikes in the probe's series
KVISC|kinematic_viscosity_of_water|m2 s-1|kinematic viscosity of sea water (Sharqawy et al. 2010)
KCYC|cyclic_wavenumber|cycle m-1|wavenumber
SH_SPEC|shear_probe_spectrum|s-2 (cycle m-1)-1|shear spectrum before the vibration removal
SH_SPEC_CLEAN|shear_probe_spectrum_clean|s-2 (cycle m-1)-1|shear spectrum the estimate was made from
ACC_SPEC|acceleration_sensor_spectrum|m2 s-4 (cycle m-1)-1|acceleration spectrum
VIB_SPEC|vibration_sensor_spectrum|1|vibration sensor spectrum
N_FFT_SEGMENTS|number_of_fft_segments|1|segments of a window inside the data
N_VIB_SENSORS|number_of_vibration_sensors_used_for_cleaning_spectra|1|acceleration channels removed from the spectra
SPEC_STD|standard_deviation_uncertainty_of_shear_spectrum|1|expected standard deviation of ln of a spectral value (Lueck 2022b)
N_FFT_SEGMENTS_USED||1|segments averaged in this window's spectrum of the probe
N_VIB_SENSORS_USED||1|acceleration channels removed from this spectrum)";

// What a variable of the format says about itself.
struct Tatomix_meta {
  std::string_view name, standard_name, units, long_name;
};

// The table's line of `name`; a name not in the table gives an empty one, which defines no
// variable (nc_def_var refuses the empty name).
Tatomix_meta meta(std::string_view name) {
  std::string_view rest = variable_table;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    std::string_view fields[4];
    for (std::string_view& field : fields) {
      const std::size_t bar = std::min(line.find('|'), line.size());
      field = line.substr(0, bar);
      line.remove_prefix(std::min(bar + 1, line.size()));
    }
    if (fields[0] == name) return {fields[0], fields[1], fields[2], fields[3]};
  }
  return {};
}

struct Tstatus {
  bool ok = true;
  void operator()(int status) { ok = ok && status == NC_NOERR; }
};

void put_text(Tstatus& status, int group, int var, const char* name, std::string_view text) {
  status(nc_put_att_text(group, var, name, text.size(), text.data()));
}

enum class Tcompression { none, deflate };

// Defines variable `name` of the table with its attributes. A chunked variable (`chunk` per
// dimension) gets a chunk cache of one chunk, so that a chunk reaches the file once the next
// one is written instead of staying in memory until the file closes, and is compressed
// (deflate level 1 with shuffle) unless told otherwise.
int define(Tstatus& status, int group, std::string_view name, nc_type type,
           std::initializer_list<int> dims, const std::size_t* chunk = nullptr,
           Tcompression compression = Tcompression::deflate) {
  const Tatomix_meta m = meta(name);
  int id = -1;
  const std::vector<int> d(dims);
  status(nc_def_var(group, std::string(m.name).c_str(), type, static_cast<int>(d.size()), d.data(),
                    &id));
  if (!status.ok) return id;
  if (chunk != nullptr) {
    status(nc_def_var_chunking(group, id, NC_CHUNKED, chunk));
    if (compression == Tcompression::deflate) status(nc_def_var_deflate(group, id, 1, 1, 1));
    std::size_t bytes = type == NC_DOUBLE ? sizeof(double) : sizeof(int);
    for (std::size_t i = 0; i < d.size(); ++i) bytes *= chunk[i];
    status(nc_set_var_chunk_cache(group, id, bytes, 1, 1.0f));
  }
  if (type == NC_DOUBLE) status(nc_def_var_fill(group, id, 0, &missing_value));
  if (type == NC_INT) status(nc_def_var_fill(group, id, 0, &int_fill));
  if (!m.standard_name.empty()) put_text(status, group, id, "standard_name", m.standard_name);
  put_text(status, group, id, "units", m.units);
  put_text(status, group, id, "long_name", m.long_name);
  if (name == "TIME") put_text(status, group, id, "calendar", "standard");
  // The codes of EPSI_FLAGS and METHOD, as the NetCDF results state them (CF flag_masks,
  // flag_values, flag_meanings): every value that occurs, 64 and 255 among them.
  if (const Tcolumn_metadata* entry = find_atomix_metadata(name); entry && entry->flags) {
    const Tflag_meanings& flags = *entry->flags;
    for (const auto& [attribute, list] :
         {std::pair{"flag_masks", flags.masks}, {"flag_values", flags.values}}) {
      const std::vector<int> codes(list.begin(), list.end());
      if (!codes.empty())
        status(nc_put_att_int(group, id, attribute, NC_INT, codes.size(), codes.data()));
    }
    put_text(status, group, id, "flag_meanings", flags.meanings);
  }
  return id;
}

double clean(double v) { return v == missing_value || !std::isfinite(v) ? missing_value : v; }

// A (TIME[, width]) variable of the fast series at `path`, its chunks filled from `columns`.
Tchunked_variable series_variable(std::string path, std::size_t rows, std::size_t chunk_rows,
                                  std::vector<const double*> columns, double scale = 1.0,
                                  double offset = 0.0) {
  Tchunked_variable v;
  v.paths = {std::move(path)};
  v.rows = rows;
  v.width = columns.size();
  v.chunk_rows = chunk_rows;
  v.fill = [columns = std::move(columns), scale, offset, chunk_rows](
               std::size_t first, std::size_t count, void* chunk) {
    const std::size_t width = columns.size();
    double* out = static_cast<double*>(chunk);
    for (std::size_t r = 0; r < count; ++r) {
      for (std::size_t c = 0; c < width; ++c) {
        const double v = clean(columns[c][first + r]);
        out[r * width + c] = v == missing_value ? v : offset + v * scale;
      }
    }
    // Rows past the variable's end read as the fill value, as HDF5 fills a chunk it starts.
    std::fill(out + count * width, out + chunk_rows * width, missing_value);
  };
  return v;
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
  // L3's spectra as start_spectra defined them (-1: not defined), with their sizes.
  int l3 = -1, kcyc = -1, sh_spec = -1, sh_spec_clean = -1, acc_spec = -1;
  int windows = 0, probes = 0, bins = 0, acc_channels = 0;
  // The spectra gathered a block of windows at a time (those of one SH_SPEC chunk), so that a
  // block reaches the library in one call per variable rather than one per window.
  struct Tblock {
    std::size_t first = 0, windows = 1;  // windows [first, first + windows)
    std::vector<unsigned char> present;  // per window of the block
    std::vector<double> values[4];       // KCYC, SH_SPEC, SH_SPEC_CLEAN, ACC_SPEC
  } block;
  int spectra_var(int v) const {
    return v == 0 ? kcyc : v == 1 ? sh_spec : v == 2 ? sh_spec_clean : acc_spec;
  }
  std::size_t spectra_width(int v) const {
    return static_cast<std::size_t>(v == 0 ? 1 : v == 3 ? acc_channels : probes);
  }
  // Writes the block's runs of windows handed over (the others are left as they are).
  void flush_spectra(Tstatus& status);
};

void Tatomix_writer::Tstate::flush_spectra(Tstatus& status) {
  const std::size_t n = block.present.size();
  const std::size_t points = static_cast<std::size_t>(bins);
  std::vector<double> slab;
  for (std::size_t a = 0; a < n && status.ok;) {
    if (!block.present[a]) {
      ++a;
      continue;
    }
    std::size_t b = a;
    while (b < n && block.present[b]) ++b;
    const std::size_t run = b - a;
    for (int v = 0; v < 4 && status.ok; ++v) {
      if (spectra_var(v) < 0) continue;
      // Gathered [window][bin][channel]; stored (channel, bin, window) as the benchmark files.
      const std::size_t width = spectra_width(v);
      const double* from = block.values[v].data() + a * points * width;
      slab.resize(run * points * width);
      for (std::size_t c = 0; c < width; ++c)
        for (std::size_t k = 0; k < points; ++k)
          for (std::size_t w = 0; w < run; ++w)
            slab[(c * points + k) * run + w] = from[(w * points + k) * width + c];
      const bool plane = v == 0;  // KCYC is (N_WAVENUMBER, TIME_SPECTRA)
      const std::size_t start3[3] = {0, 0, block.first + a};
      const std::size_t size3[3] = {width, points, run};
      status(nc_put_vara_double(l3, spectra_var(v), plane ? start3 + 1 : start3,
                                plane ? size3 + 1 : size3, slab.data()));
    }
    a = b;
  }
  std::fill(block.present.begin(), block.present.end(), 0);
}

Tatomix_writer::Tatomix_writer(std::string file_name) : file_name_(std::move(file_name)) {}

Tatomix_writer::~Tatomix_writer() {
  if (state_ && state_->file >= 0) {
    const std::lock_guard<std::mutex> guard(netcdf_library_lock());
    abandon_netcdf_file(state_->file);
  }
}

bool Tatomix_writer::failed(std::string& msg) {
  if (state_) state_->failed = true;
  if (msg.empty()) msg = unwritten_message(file_name_, errno);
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
  const std::size_t rows = static_cast<std::size_t>(std::max(s.rows, 0));
  const std::size_t chunk_rows = std::clamp<std::size_t>(rows, 1, atomix_chunk_rows);
  std::vector<Tchunked_variable> variables;
  // What each variable's values come from: columns, scale, offset.
  std::vector<std::tuple<std::vector<const double*>, double, double>> sources;
  {
    const std::lock_guard<std::mutex> guard(netcdf_library_lock());
    Tstatus status;
    const int file = state_->file;
    state_->rows = s.rows;
    const std::size_t probes = s.shear_cleaned.size(), acc = s.acceleration.size();
    const int time = dimension(status, file, "TIME", rows);
    const int n_shear = dimension(status, file, "N_SHEAR_SENSORS", probes);
    const bool si = s.acc_units == "m s-2";
    const int n_acc =
        acc > 0 ? dimension(status, file, si ? "N_ACC_SENSORS" : "N_VIB_SENSORS", acc) : -1;
    const std::size_t chunk1[1] = {chunk_rows};
    const std::size_t chunk_shear[2] = {chunk_rows, std::max<std::size_t>(probes, 1)};
    const std::size_t chunk_acc[2] = {chunk_rows, std::max<std::size_t>(acc, 1)};
    for (const std::string group : {"L1_converted", "L2_cleaned"}) {
      if (!status.ok) break;
      const bool l1 = group == "L1_converted";
      const int g = group_of(status, file, group.c_str());
      // L2's series that are L1's too (TIME, PSPD_REL, ACC; SHEAR when the despike changed
      // nothing) are encoded once for both groups.
      auto add = [&](std::string_view name, std::initializer_list<int> dims,
                     const std::size_t* chunk, std::vector<const double*> columns,
                     double scale = 1.0, double offset = 0.0) {
        const int id = define(status, g, name, NC_DOUBLE, dims, chunk);
        std::string path = "/" + group + "/" + std::string(name);
        if (!status.ok || columns.empty()) return id;
        for (std::size_t i = 0; i < variables.size(); ++i) {
          if (sources[i] == std::tuple{columns, scale, offset}) {
            variables[i].paths.push_back(std::move(path));
            return id;
          }
        }
        sources.emplace_back(columns, scale, offset);
        variables.push_back(
            series_variable(std::move(path), rows, chunk_rows, std::move(columns), scale, offset));
        return id;
      };
      add("TIME", {time}, chunk1, {s.seconds}, 1.0 / 86400.0, s.start_days);
      add("SHEAR", {time, n_shear}, chunk_shear, l1 ? s.shear_converted : s.shear_cleaned);
      if (s.speed) add("PSPD_REL", {time}, chunk1, {s.speed});
      if (l1 && s.pressure) add("PRES", {time}, chunk1, {s.pressure});
      if (l1 && s.temperature) add("TEMP", {time}, chunk1, {s.temperature});
      if (acc > 0) {
        const int a = add(si ? "ACC" : "VIB", {time, n_acc}, chunk_acc, s.acceleration);
        if (!si && status.ok)
          put_text(status, g, a, "units", s.acc_units.empty() ? "1" : s.acc_units);
      }
    }
    // Ending the definitions makes the datasets that the chunks are written into.
    if (status.ok) status(nc_enddef(file));
    if (!status.ok) return failed(msg);
  }
  return write_chunked_variables(state_->temp.temp_path(), variables, netcdf_library_lock()) ||
         failed(msg);
}

void Tatomix_writer::start_spectra(int windows, int probes, int bins, int acc_channels) {
  if (!state_ || state_->failed) return;
  const std::lock_guard<std::mutex> guard(netcdf_library_lock());
  Tstatus status;
  Tstate& st = *state_;
  const int file = st.file;
  st.windows = windows;
  st.probes = probes;
  st.bins = bins;
  st.acc_channels = acc_channels;
  const int time = dimension(status, file, "TIME_SPECTRA", windows);
  const int n_bins = dimension(status, file, "N_WAVENUMBER", bins);
  const int n_probes = dimension(status, file, "N_SHEAR_SENSORS", probes);
  st.l3 = group_of(status, file, "L3_spectra");
  // Chunks of whole windows, about atomix_chunk_rows values each.
  auto chunk_of = [&](int width) {
    const std::size_t per_window = static_cast<std::size_t>(std::max(bins, 1)) * std::max(width, 1);
    return std::clamp<std::size_t>(atomix_chunk_rows / per_window, 1, std::max(windows, 1));
  };
  // The dimensions in the benchmark files' order (C order, windows last), e.g.
  // SH_SPEC(N_SHEAR_SENSORS, N_WAVENUMBER, TIME_SPECTRA).
  const std::size_t points = static_cast<std::size_t>(std::max(bins, 1));
  const std::size_t chunk_windows = chunk_of(probes);
  const std::size_t chunk_k[2] = {points, chunk_windows};
  const std::size_t chunk_sh[3] = {static_cast<std::size_t>(std::max(probes, 1)), points,
                                   chunk_windows};
  // Spectra are noise-like: deflate would take more time than the space it saves.
  const Tcompression raw = Tcompression::none;
  st.kcyc = define(status, st.l3, "KCYC", NC_DOUBLE, {n_bins, time}, chunk_k, raw);
  st.sh_spec = define(status, st.l3, "SH_SPEC", NC_DOUBLE, {n_probes, n_bins, time}, chunk_sh, raw);
  st.sh_spec_clean =
      define(status, st.l3, "SH_SPEC_CLEAN", NC_DOUBLE, {n_probes, n_bins, time}, chunk_sh, raw);
  if (acc_channels > 0 && status.ok) {
    int acc_dim = -1;
    const bool si = nc_inq_dimid(file, "N_ACC_SENSORS", &acc_dim) == NC_NOERR;
    if (!si) acc_dim = dimension(status, file, "N_VIB_SENSORS", acc_channels);
    const std::size_t chunk_acc[3] = {static_cast<std::size_t>(acc_channels), points,
                                      chunk_windows};
    st.acc_spec = define(status, st.l3, si ? "ACC_SPEC" : "VIB_SPEC", NC_DOUBLE,
                         {acc_dim, n_bins, time}, chunk_acc, raw);
  }
  st.block.windows = chunk_windows;
  st.block.present.assign(st.block.windows, 0);
  for (int v = 0; v < 4; ++v)
    st.block.values[v].assign(st.block.windows * bins * st.spectra_width(v), missing_value);
  if (!status.ok) st.failed = true;
}

void Tatomix_writer::write_window_spectra(int window, const double* k, const double* sh_spec,
                                          const double* sh_spec_clean, const double* acc_spec) {
  if (!state_ || state_->failed || state_->l3 < 0) return;
  Tstate& st = *state_;
  Tstate::Tblock& block = st.block;
  const auto w = static_cast<std::size_t>(window);
  if (w < block.first || w >= block.first + block.windows) {
    Tstatus status;
    {
      const std::lock_guard<std::mutex> guard(netcdf_library_lock());
      st.flush_spectra(status);
    }
    if (!status.ok) st.failed = true;
    block.first = w - w % block.windows;
  }
  const std::size_t at = w - block.first;
  const double* values[4] = {k, sh_spec, sh_spec_clean, acc_spec};
  for (int v = 0; v < 4; ++v) {
    if (st.spectra_var(v) < 0) continue;
    const std::size_t count = static_cast<std::size_t>(st.bins) * st.spectra_width(v);
    double* to = block.values[v].data() + at * count;
    for (std::size_t i = 0; i < count; ++i) to[i] = values[v] ? clean(values[v][i]) : missing_value;
  }
  block.present[at] = 1;
}

bool Tatomix_writer::write_estimates(const Tatomix_estimates& e, const Tatomix_attributes& attrs,
                                     std::string& msg) {
  // Without start_spectra level 3 would lack its spectra.
  if (!state_ || state_->failed || state_->l3 < 0) return failed(msg);
  // L2: the window of each sample, chunks made like the series'.
  const std::size_t rows = static_cast<std::size_t>(std::max(state_->rows, 0));
  const std::size_t chunk_rows = std::clamp<std::size_t>(rows, 1, atomix_chunk_rows);
  {
    const std::lock_guard<std::mutex> guard(netcdf_library_lock());
    Tstatus status;
    state_->flush_spectra(status);
    const int l2 = group_of(status, state_->file, "L2_cleaned");
    const int time = dimension(status, state_->file, "TIME", rows);
    const std::size_t chunk1[1] = {chunk_rows};
    define(status, l2, "SECTION_NUMBER", NC_INT, {time}, chunk1);
    if (status.ok) status(nc_enddef(state_->file));
    if (!status.ok) return failed(msg);
  }
  Tchunked_variable sections{{"/L2_cleaned/SECTION_NUMBER"}, rows, 1, sizeof(int), chunk_rows, {}};
  sections.fill = [&e, chunk_rows](std::size_t first, std::size_t count, void* chunk) {
    int* out = static_cast<int*>(chunk);
    Tsection_numbering numbering(e.window_rows);
    for (std::size_t r = 0; r < count; ++r) out[r] = numbering.at(static_cast<int>(first + r));
    std::fill(out + count, out + chunk_rows, int_fill);
  };
  if (!write_chunked_variables(state_->temp.temp_path(), {sections}, netcdf_library_lock()))
    return failed(msg);

  const std::lock_guard<std::mutex> guard(netcdf_library_lock());
  Tstatus status;
  const int file = state_->file;
  for (const auto& [name, text] : attrs.texts)
    put_text(status, file, NC_GLOBAL, name.c_str(), text);
  for (const auto& [name, value] : attrs.numbers)
    status(nc_put_att_double(file, NC_GLOBAL, name.c_str(), NC_DOUBLE, 1, &value));

  const int windows = dimension(status, file, "TIME_SPECTRA", e.windows);
  const int probes = dimension(status, file, "N_SHEAR_SENSORS", e.probes);
  const int global = dimension(status, file, "N_GLOBAL_VALUES", 1);
  std::vector<int> numbers(static_cast<std::size_t>(e.windows));
  for (int w = 0; w < e.windows; ++w) numbers[w] = w + 1;
  // What L3 and L4 both hold per window.
  auto window_variables = [&](int g) {
    put_doubles(status, g, define(status, g, "TIME", NC_DOUBLE, {windows}), e.time);
    put_ints(status, g, define(status, g, "SECTION_NUMBER", NC_INT, {windows}), numbers);
    put_doubles(status, g, define(status, g, "PRES", NC_DOUBLE, {windows}), e.pressure);
    put_doubles(status, g, define(status, g, "PSPD_REL", NC_DOUBLE, {windows}), e.speed);
  };

  // [window][probe] arrays stored (N_SHEAR_SENSORS, TIME_SPECTRA) as the benchmark files.
  const auto by_probe = [&e](const auto& v) {
    std::remove_cvref_t<decltype(v)> out(v.size());
    const std::size_t windows = static_cast<std::size_t>(e.windows);
    const std::size_t probes = static_cast<std::size_t>(e.probes);
    for (std::size_t w = 0; w < windows && v.size() == windows * probes; ++w)
      for (std::size_t p = 0; p < probes; ++p) out[p * windows + w] = v[w * probes + p];
    return out;
  };
  const int l3 = group_of(status, file, "L3_spectra");
  if (status.ok) {
    window_variables(l3);
    put_ints(status, l3, define(status, l3, "N_FFT_SEGMENTS", NC_INT, {global}), {e.fft_segments});
    put_ints(status, l3, define(status, l3, "N_VIB_SENSORS", NC_INT, {global}), {e.vib_sensors});
    put_doubles(status, l3, define(status, l3, "SPEC_STD", NC_DOUBLE, {global}), {e.spec_std});
    put_ints(status, l3, define(status, l3, "N_FFT_SEGMENTS_USED", NC_INT, {probes, windows}),
             by_probe(e.segments_used));
    put_ints(status, l3, define(status, l3, "N_VIB_SENSORS_USED", NC_INT, {probes, windows}),
             by_probe(e.channels_removed));
  }

  const int l4 = group_of(status, file, "L4_dissipation");
  if (status.ok) {
    window_variables(l4);
    put_doubles(status, l4, define(status, l4, "KVISC", NC_DOUBLE, {windows}), e.kvisc);
    put_doubles(status, l4, define(status, l4, "EPSI_FINAL", NC_DOUBLE, {windows}), e.eps_final);
    for (const auto& [name, v] : {std::pair{"EPSI", &e.eps},
                                  {"EPSI_STD", &e.eps_std},
                                  {"FOM", &e.fom},
                                  {"MAD", &e.mad},
                                  {"KMAX", &e.kmax},
                                  {"KMIN", &e.kmin},
                                  {"VAR_RESOLVED", &e.var_resolved},
                                  {"DESPIKE_FRACTION_SH", &e.despike_fraction}})
      put_doubles(status, l4, define(status, l4, name, NC_DOUBLE, {probes, windows}),
                  by_probe(*v));
    for (const auto& [name, v] : {std::pair{"EPSI_FLAGS", &e.flags},
                                  {"METHOD", &e.method},
                                  {"N_S", &e.n_s},
                                  {"DESPIKE_PASS_COUNT_SH", &e.despike_passes}})
      put_ints(status, l4, define(status, l4, name, NC_INT, {probes, windows}), by_probe(*v));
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
