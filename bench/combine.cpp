// quenor-cli combine's cost: profiles of 500 bins (14 columns, as a quick-estimate result
// holds) combined into one cruise file, the way the command does it (read every result, put
// the profiles on one grid, write the file through a temporary and a rename).
//
// Each case runs in a child process, so that its peak memory (maximum resident set) is its
// own: wall time (and the part of it spent writing the cruise file), processor time of all
// its threads and of the processes it reads NetCDF results with (which a loaded machine
// disturbs less than wall time), peak memory (of the largest of those processes) and the
// cruise file's size for 100, 300 and 1,000 NetCDF results (goal: 1,000 profiles under 2 s,
// memory growing linearly with the output), the 1,000 read in one process ("NetCDF/1", the
// way fewer than 16 are read), then 100 results of each output type to show what reading each
// type costs, 1,000 TOB results, and the growth of a cruise file of 999 profiles by one result.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/cruise_combine.h"
#include "app/plot/netcdf_result.h"
#include "app/plot/profile_source.h"
#include "files/ascii_writer.h"
#include "files/mat_writer.h"
#include "files/netcdf_writer.h"
#include "files/tob_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int bins = 500;

void fail(const std::string& msg) {
  std::fprintf(stderr, "bench: %s\n", msg.c_str());
  std::exit(1);
}

// One binned result: 500 bins of 0.5 dbar, log10 rates, a start one hour after the previous.
Topddata result_of(int index) {
  Topddata d;
  init_opddata(d);
  d.starttime = 45365.0 + index / 24.0;
  d.latitude = 54.0 + index * 1e-3;
  d.longitude = 10.0;
  d.info_lines = {"## Quenor 1.05: press_av, data averaged over interval = 0.5"};
  append_lines(d, bins);
  auto column = [&](const char* name, const char* unit, auto value) {
    std::vector<double> v(bins);
    for (int b = 0; b < bins; ++b) v[b] = value(b);
    insert_column(d, d.col_count, name, unit, std::move(v));
  };
  column("press", "dbar", [](int b) { return 5.5 + 0.5 * b; });
  column("temp", "\xb0" "C", [&](int b) { return 18.0 - 0.01 * b + 1e-3 * index; });
  column("cond", "mS/cm", [](int b) { return 45.0 - 0.01 * b; });
  column("epsilon1", "log(W/kg)", [](int b) { return -9.0 + std::sin(0.1 * b); });
  column("epsilon2", "log(W/kg)", [](int b) { return -9.1 + std::sin(0.1 * b); });
  column("acc", "m/s\xb2", [](int b) { return 1e-3 * (b % 7); });
  column("vel", "m/s", [](int) { return 0.7; });
  column("Time", "s", [](int b) { return 8.0 + 0.7 * b; });
  column("peps", "log(W/kg)", [](int) { return -11.5; });
  column("epsilon", "log(W/kg)", [](int b) { return -9.05 + std::sin(0.1 * b); });
  column("Sal", "psu", [](int) { return 34.3; });
  column("sig_t", "kg/m\xb3", [](int b) { return 24.7 + 1e-3 * b; });
  column("dens", "kg/m\xb3", [](int b) { return 1024.7 + 1e-3 * b; });
  column("BVF", "1/s\xb2", [](int) { return 1e-5; });
  return d;
}

struct Tformat {
  const char* name;
  const char* extension;
  void (*write)(const std::string&, const Topddata&, std::string&);
};

void write_nc(const std::string& path, const Topddata& data, std::string& msg) {
  write_netcdf(path, data, Tnetcdf_globals{}, msg);
}
void write_dat(const std::string& path, const Topddata& data, std::string& msg) {
  write_ascii(path, data, msg, 2);  // names and units, as a result has them
}

const Tformat formats[] = {{"NetCDF", ".nc", write_nc},
                           {"TOB", ".tob", write_tob},
                           {"ASCII", ".dat", write_dat},
                           {"MAT", ".mat", write_mat}};

std::vector<std::string> write_results(const std::string& dir, const Tformat& format, int count) {
  fs::create_directories(dir);
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/cast%04d_eps%s", i, format.extension);
    paths.push_back(dir + name);
    std::string msg;
    format.write(paths.back(), result_of(i), msg);
    if (!msg.empty()) fail(msg);
  }
  return paths;
}

struct Tmeasure {
  double seconds = 0.0;
  double write_seconds = 0.0;  // of which writing the cruise file
  double cpu_seconds = 0.0;    // user and system time of all the child's threads
  double peak_mb = 0.0;
};

// Runs the combine in a child; its wall time comes back through a pipe, its peak memory from
// the kernel's accounting of the child.
Tmeasure measure(const std::vector<std::string>& inputs, const std::string& output,
                 std::size_t netcdf_processes = 0) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) fail("no pipe");
  const pid_t child = ::fork();
  if (child < 0) fail("no fork");
  if (child == 0) {
    Tcombine_request request;
    request.output = output;
    request.inputs = inputs;
    request.action = "bench";
    request.read_result = read_any_data_file;
    request.read_open_netcdf_result = read_open_netcdf_result;
    request.netcdf_processes = netcdf_processes;
    // combine_results in its two steps, each timed.
    const auto start = std::chrono::steady_clock::now();
    Tcruise cruise;
    const Tcombine_outcome outcome = combine_profiles(request, cruise);
    const auto read = std::chrono::steady_clock::now();
    std::string msg;
    if (outcome.status != Tcombine_status::written || !write_cruise_file(output, cruise, msg)) {
      for (const std::string& m : outcome.messages) std::fprintf(stderr, "%s\n", m.c_str());
      std::fprintf(stderr, "%s\n", msg.c_str());
      ::_exit(1);
    }
    const auto end = std::chrono::steady_clock::now();
    const double seconds[2] = {std::chrono::duration<double>(end - start).count(),
                               std::chrono::duration<double>(end - read).count()};
    if (::write(pipe_ends[1], seconds, sizeof seconds) != sizeof seconds) ::_exit(1);
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  Tmeasure m;
  double seconds[2] = {};
  if (::read(pipe_ends[0], seconds, sizeof seconds) != sizeof seconds) fail("combine failed");
  m.seconds = seconds[0];
  m.write_seconds = seconds[1];
  ::close(pipe_ends[0]);
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("combine failed");
  m.peak_mb = usage.ru_maxrss / 1024.0;
  auto seconds_of = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
  };
  m.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
  return m;
}

void print_row(const char* type, std::size_t inputs, const Tmeasure& m, const std::string& output) {
  const double output_mb = static_cast<double>(fs::file_size(output)) / 1e6;
  std::printf("%-8s %8zu %6d %9.3f %8.3f %7.3f %10.2f %10.1f %11.1f\n", type, inputs, bins,
              m.seconds, m.write_seconds, m.cpu_seconds,
              1e3 * m.seconds / static_cast<double>(inputs), m.peak_mb, output_mb);
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "quenor-combine-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) fail("no temporary directory");
  const std::string dir = pattern;
  std::printf("combine: profiles of %d bins, 14 columns; median of 3 runs each\n", bins);
  std::printf("%-8s %8s %6s %9s %8s %7s %10s %10s %11s\n", "input", "profiles", "bins",
              "wall s", "write s", "cpu s", "ms/profile", "peak MB", "output MB");
  auto median_of_3 = [](const std::vector<std::string>& inputs, const std::string& output,
                        std::size_t netcdf_processes = 0) {
    std::vector<Tmeasure> runs;
    for (int r = 0; r < 3; ++r) runs.push_back(measure(inputs, output, netcdf_processes));
    std::sort(runs.begin(), runs.end(),
              [](const Tmeasure& a, const Tmeasure& b) { return a.seconds < b.seconds; });
    return runs[1];
  };
  const std::vector<std::string> netcdf = write_results(dir + "/nc", formats[0], 1000);
  for (std::size_t count : {100u, 300u, 1000u}) {
    const std::vector<std::string> inputs(netcdf.begin(), netcdf.begin() + count);
    const std::string output = dir + "/cruise.nc";
    print_row("NetCDF", count, median_of_3(inputs, output), output);
  }
  // The same 1,000 read in this process alone, one file at a time under the library lock.
  print_row("NetCDF/1", 1000, median_of_3(netcdf, dir + "/cruise.nc", 1), dir + "/cruise.nc");
  for (const Tformat& format : formats) {
    const std::vector<std::string> inputs =
        format.write == write_nc ? std::vector<std::string>(netcdf.begin(), netcdf.begin() + 100)
                                 : write_results(dir + "/" + format.name, format, 100);
    const std::string output = dir + "/cruise_" + format.name + ".nc";
    print_row(format.name, inputs.size(), median_of_3(inputs, output), output);
  }
  // The goal's size again with results other than NetCDF, whose reading is shared among threads.
  const std::vector<std::string> tob = write_results(dir + "/TOB1000", formats[1], 1000);
  print_row("TOB", tob.size(), median_of_3(tob, dir + "/cruise_tob.nc"), dir + "/cruise_tob.nc");
  // Growth: a cruise of 999 profiles and one more result, written over the cruise file.
  const std::string grown = dir + "/grown.nc";
  measure(std::vector<std::string>(netcdf.begin(), netcdf.end() - 1), grown);
  const Tmeasure growth = measure({grown, netcdf.back()}, grown);
  print_row("grow+1", 1000, growth, grown);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}
