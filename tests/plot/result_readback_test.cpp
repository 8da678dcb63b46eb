// Every output type the system writes, read back: the profile, shear and section files of a
// sinking and a towed cast in TOB, ASCII, MAT and NetCDF, and the unprocessed conversions, by
// the figures' reader, `quenor-cli info` and `quenor-cli plot`. The TOB files are the reference
// the other types must agree with.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "app/batch_run.h"
#include "app/plot/profile_source.h"
#include "dataset/text_rules.h"
#include "files/date_time.h"
#include "synth/synthetic_mrd.h"

namespace {

namespace fs = std::filesystem;

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Tcli_run {
  int status = -1;
  std::string out;
  std::string err;
};

Tcli_run run_cli(const std::string& dir, const std::string& args) {
  const std::string command = "cd '" + dir + "' && '" + std::string(QUENOR_CLI) + "' " + args +
                              " >cli.out 2>cli.err </dev/null";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(dir + "/cli.out"),
          read_text(dir + "/cli.err")};
}

// The casts: name, deployment mode.
struct Tcast {
  const char* name;
  int mode;
};
constexpr Tcast casts[] = {{"down", 0}, {"tow", 2}};
constexpr const char* extensions[] = {".tob", ".dat", ".mat", ".nc"};
constexpr const char* kinds[] = {"_eps", "_shear", "_sections"};

Tsettings cast_settings(int mode) {
  Tsettings s;
  default_settings(s);
  s.sname_shear = "she1,she2";
  s.shear_sensi = "0.003,0.003";
  s.eps_method = 1;
  s.out_shear = true;
  s.vert_mode = mode;
  if (mode == 2) s.sname_vel = "vel";
  return s;
}

Topddata read_back(const std::string& path) {
  Topddata data;
  init_opddata(data);
  std::string msg;
  EXPECT_TRUE(read_any_data_file(path, data, msg)) << path << ": " << msg;
  return data;
}

bool is_log_unit(const std::string& unit) { return unit.starts_with("log("); }

// The cell as a plain number (a log10 rate as the rate), for files that store it either way;
// `unit` says which (MAT results keep no units when some column has none).
double plain_value(const Topddata& data, int col, int row, const std::string& unit) {
  const double v = data.columns[col].values[row];
  if (v == missing_value) return v;
  return is_log_unit(unit) ? std::pow(10.0, v) : v;
}

// The start a result of this stem records: TOB and ASCII results carry none, the MAT-file does.
double recorded_start(const std::string& mat_file) { return read_back(mat_file).starttime; }

class ResultReadback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "quenor-readback-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    for (const Tcast& cast : casts) {
      Tsynthparams params;
      params.minutes = 0.5;
      params.mode = cast.mode;
      std::string msg;
      write_synthetic_cast(params, dir + "/" + cast.name + ".mrd", msg);
      ASSERT_EQ(msg, "");
      for (int type = 1; type <= 4; ++type) {
        Tsettings s = cast_settings(cast.mode);
        s.out_type = type;
        const std::string out = dir + "/out" + std::to_string(type) + "/";
        fs::create_directories(out);
        Tbatch_callbacks callbacks;
        callbacks.choose_output_directory = [&](const Tsettings&, const std::string&,
                                                std::string& save) {
          save = out;
          return true;
        };
        std::string error;
        callbacks.show_file_error = [&](const std::string&, const std::string& m) { error = m; };
        processdata(s, {dir + "/" + cast.name + ".mrd"}, callbacks, 1);
        ASSERT_EQ(error, "");
      }
    }
    for (const char* to : {"tob", "dat", "mat", "nc"}) {
      const Tcli_run run = run_cli(dir, std::string("convert --to ") + to + " -o conv down.mrd");
      ASSERT_EQ(run.status, 0) << run.err;
    }
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }

  static std::string result(int type, const std::string& stem) {
    return dir + "/out" + std::to_string(type) + "/" + stem + extensions[type - 1];
  }

  static inline std::string dir;
};

// Each type holds the TOB file's columns (MAT-files name them in lower case), rows, start time
// and cells.
TEST_F(ResultReadback, EveryTypeReadsBackAsItsTobFile) {
  struct Tpair {
    std::string file, reference, mat;  // the file, its TOB file and its MAT-file
  };
  std::vector<Tpair> pairs;
  for (const Tcast& cast : casts) {
    for (const char* kind : kinds) {
      const std::string stem = std::string(cast.name) + kind;
      for (int type = 2; type <= 4; ++type)
        pairs.push_back({result(type, stem), result(1, stem), result(3, stem)});
    }
  }
  for (const char* ext : {".dat", ".mat", ".nc"})
    pairs.push_back({dir + "/conv/down" + ext, dir + "/conv/down.tob", dir + "/conv/down.mat"});
  for (const auto& [file, reference, mat] : pairs) {
    SCOPED_TRACE(file);
    const Topddata tob = read_back(reference);
    const Topddata other = read_back(file);
    ASSERT_GT(tob.row_count, 3);
    ASSERT_EQ(other.row_count, tob.row_count);
    // The MAT and NetCDF files record the recording's start (the synthetic cast's 10:15:00).
    if (!file.ends_with(".dat")) {
      EXPECT_EQ(format_iso_date_time(other.starttime), "2024-03-14T10:15:00");
      EXPECT_NEAR(other.starttime, recorded_start(mat), 0.5 / 86400.0);
    }
    EXPECT_EQ(other.col_count, tob.col_count);
    for (int c = 0; c < tob.col_count; ++c) {
      const int k = find_column(other, tob.names[c]);
      ASSERT_GE(k, 0) << tob.names[c];
      if (tob.columns[c].kind != column_numeric) continue;
      for (int r = 0; r < tob.row_count; ++r) {
        const double expected = plain_value(tob, c, r, tob.units[c]);
        const double got =
            plain_value(other, k, r, other.units[k].empty() ? tob.units[c] : other.units[k]);
        if (expected == missing_value) {
          EXPECT_EQ(got, missing_value) << tob.names[c] << " row " << r;
        } else {
          // TOB cells hold 12 significant digits, ASCII cells fewer.
          EXPECT_NEAR(got, expected, 1e-5 * std::max(std::fabs(expected), 1e-12) + 1e-9)
              << tob.names[c] << " row " << r;
        }
      }
    }
  }
}

// `quenor-cli info` lists every file with its rows and start; the program's own NetCDF and MAT
// files included.
TEST_F(ResultReadback, InfoListsEveryType) {
  for (const Tcast& cast : casts) {
    for (const char* kind : kinds) {
      const std::string stem = std::string(cast.name) + kind;
      const Topddata tob = read_back(result(1, stem));
      for (int type = 1; type <= 4; ++type) {
        const std::string file = result(type, stem);
        SCOPED_TRACE(file);
        // ASCII results carry no start time; TOB results carry the recording's header lines
        // ("m,starttime,..." of an MRD version-4 input), the MAT and NetCDF files a start.
        const std::string expected_tail =
            "rows: " + std::to_string(tob.row_count) + "\nstart: " +
            (type == 2 ? std::string("none") : std::string("2024-03-14T10:15:00")) + "\n";
        const Tcli_run run = run_cli(dir, "info '" + file + "'");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.out.starts_with(file + "\n  1:  ")) << run.out;
        EXPECT_TRUE(run.out.ends_with(expected_tail)) << run.out;
        // One line per column between the path and the row count.
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), tob.col_count + 3);
      }
    }
  }
  const Tcli_run nc = run_cli(dir, "info out4/down_sections.nc");
  EXPECT_NE(nc.out.find(":  eps1  [W kg-1]\n"), std::string::npos) << nc.out;
  EXPECT_NE(nc.out.find(":  flags2  [1]\n"), std::string::npos) << nc.out;
}

// The profile figure of every result type: profiles equal the TOB's; a section file's linear
// rates are drawn as their log10; a towed result is drawn against its distance with the
// settings of a sinking cast.
TEST_F(ResultReadback, ProfileFigureOfEveryResultType) {
  Tsettings plain;
  default_settings(plain);
  for (const Tcast& cast : casts) {
    for (const char* kind : {"_eps", "_sections"}) {
      const std::string stem = std::string(cast.name) + kind;
      const Topddata tob = read_back(result(1, stem));
      for (int type = 1; type <= 4; ++type) {
        const std::string file = result(type, stem);
        SCOPED_TRACE(file);
        Tprofile profile;
        std::string msg;
        ASSERT_TRUE(load_profile(file, plain, profile, msg)) << msg;
        // Only the towed profile has the distance column (section files keep the pressure).
        const bool towed = cast.mode == 2 && std::string(kind) == "_eps";
        EXPECT_EQ(profile.towed, towed);
        EXPECT_TRUE(same_text(profile.coord_name, towed ? "Dist" : "press"));
        if (towed) {
          const int dist = find_column(tob, "Dist");
          for (int r = 0; r < tob.row_count; ++r) {
            EXPECT_NEAR(profile.coord[r], tob.columns[dist].values[r], 1e-6) << r;
          }
        }
        ASSERT_EQ(profile.coord.size(), static_cast<std::size_t>(tob.row_count));
        const Tprofile_panel& rates = profile.panels.front();
        ASSERT_EQ(rates.curves.size(), 3u) << "two probes and the combined rate";
        const int combined = find_column(tob, "epsilon");
        int drawn = 0;
        for (int r = 0; r < tob.row_count; ++r) {
          const double v = tob.columns[combined].values[r];
          const double curve = rates.curves.back().values[r];
          if (v == missing_value) {
            EXPECT_TRUE(std::isnan(curve)) << r;
            continue;
          }
          const double expected = is_log_unit(tob.units[combined]) ? v : std::log10(v);
          EXPECT_NEAR(curve, expected, 1e-6) << r;
          EXPECT_LT(curve, -4.0) << "a rate in W/kg, drawn as log10";
          ++drawn;
        }
        EXPECT_GT(drawn, 0);
      }
    }
  }
}

// `quenor-cli plot` draws every result file the run wrote (and the conversions) with the
// settings of a sinking cast.
TEST_F(ResultReadback, PlotDrawsEveryType) {
  for (int type = 1; type <= 4; ++type) {
    std::string files;
    std::vector<std::string> pictures;
    for (const Tcast& cast : casts) {
      for (const char* kind : kinds) {
        const std::string stem = std::string(cast.name) + kind;
        files += " '" + result(type, stem) + "'";
        pictures.push_back(dir + "/pictures" + std::to_string(type) + "/" + stem + "_profile.png");
      }
    }
    files += std::string(" conv/down") + extensions[type - 1];
    pictures.push_back(dir + "/pictures" + std::to_string(type) + "/down_profile.png");
    std::ofstream(dir + "/plot.reg", std::ios::binary) << "REGEDIT4\r\n";
    const Tcli_run run = run_cli(
        dir, "plot --store plot.reg --size 400x300 -o pictures" + std::to_string(type) + files);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string& picture : pictures) {
      EXPECT_FALSE(QImage(QString::fromStdString(picture)).isNull()) << picture;
    }
  }
}

}  // namespace
