// Synthetic casts written as MRD files: read back through the MRD reader, file layout, truth file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "dataset/text_rules.h"
#include "files/mrd_header.h"
#include "files/mrd_reader.h"
#include "synth/synthetic_mrd.h"
#include "tests/synth/synth_fixture.h"

namespace {

// Half-minute casts keep the write, read and 16-bit word scans of these tests short.
Tsynthparams params_for(int version, int mode, std::uint64_t seed = 3) {
  Tsynthparams params;
  params.version = version;
  params.mode = mode;
  params.seed = seed;
  params.minutes = 0.5;
  return params;
}

// The caller owns the returned data and must release it with free_opddata.
Topddata read_file(const std::string& file) {
  Topddata data;
  init_opddata(data);
  std::string msg;
  read_mrd(file, data, msg);
  EXPECT_EQ(msg, "");
  return data;
}

// Half the largest step between neighbouring words over the words whose values fall within
// [lo, hi]: how far nearest-word rounding may move a value of that range.
double rounding_bound(const Tsensorconf& sensor, std::int32_t offset, double lo, double hi) {
  // Tries every pair of neighbouring 16-bit words (65535 pairs) through the sensor's calibration
  // and keeps the largest step whose values overlap [lo, hi]. If neighbouring words in that band
  // differ by at most 0.002, the bound is 0.001.
  double largest = 0.0;
  for (int w = 0; w + 1 < 65536; ++w) {
    const double a = convert_raw(sensor, offset, static_cast<std::uint16_t>(w));
    const double b = convert_raw(sensor, offset, static_cast<std::uint16_t>(w + 1));
    // Words whose calibration gives no finite value are left out of the search.
    if (!std::isfinite(a) || !std::isfinite(b)) continue;
    if (std::max(a, b) < lo || std::min(a, b) > hi) continue;
    largest = std::max(largest, std::fabs(b - a));
  }
  return 0.5 * largest;
}

TEST(SyntheticMrd, ReadsBackWithinCalibrationRounding) {
  struct Case {
    int version, mode;
  };
  for (const Case c : {Case{4, 0}, Case{3, 0}, Case{4, 2}, Case{3, 1}}) {
    SCOPED_TRACE("version " + std::to_string(c.version) + ", mode " + std::to_string(c.mode));
    Tsynth_dir dir;
    const std::string file = dir.file("cast.mrd");
    const Tsynthparams params = params_for(c.version, c.mode);
    std::string msg;
    // The file is written from the parameters, and the cast is rebuilt from the same parameters
    // below to serve as the reference, since equal parameters give equal casts.
    write_synthetic_cast(params, file, msg);
    ASSERT_EQ(msg, "");
    const Tsynthcast cast = make_synthetic_cast(params);
    Topddata data = read_file(file);

    Tmrdconf conf;
    init_mrdconf(conf);
    read_mrd_header(file, conf, msg);
    ASSERT_EQ(msg, "");
    EXPECT_EQ(conf.version, c.version);
    // Version 3 files carry a converter offset of 32768, version 4 files none.
    EXPECT_EQ(conf.converteroffset, c.version == 3 ? 32768 : 0);

    ASSERT_EQ(data.names, cast.data.names);
    EXPECT_EQ(data.units, cast.data.units);
    ASSERT_EQ(data.row_count, cast.data.row_count);
    // Start times are day numbers, so half a second is 0.5 / 86400 days.
    EXPECT_NEAR(data.starttime, cast.data.starttime, 0.5 / 86400.0);
    // Position, ship and cruise are compared only for version 4.
    if (c.version == 4) {
      EXPECT_EQ(data.latitude, cast.data.latitude);
      EXPECT_EQ(data.longitude, cast.data.longitude);
      EXPECT_EQ(data.ship, cast.data.ship);
      EXPECT_EQ(data.cruise, cast.data.cruise);
    }
    for (int j = 0; j < data.col_count; ++j) {
      const std::vector<double>& original = cast.data.columns[j].values;
      const std::vector<double>& read = data.columns[j].values;
      const auto [lo, hi] = std::minmax_element(original.begin(), original.end());
      // The bound comes from the column's own calibration over the column's own value range.
      const double bound = rounding_bound(conf.sensors[j], conf.converteroffset, *lo, *hi);
      // The words resolve the signals finely: the hydrography to well below its sensor noise
      // and fine structure, the others in at least 10000 steps over their range.
      const std::string& name = data.names[j];
      // The hydrography has fixed resolution targets; every other column must resolve a
      // ten-thousandth of its range. Twice the bound is the largest word step, which must be finer
      // than that target.
      const double step = name == "press"  ? 0.005
                          : name == "temp" ? 0.001
                          : name == "cond" ? 0.002
                                           : (*hi - *lo) / 10000.0;
      EXPECT_LT(2.0 * bound, step) << name;
      double worst = 0.0;
      for (std::size_t i = 0; i < read.size(); ++i)
        worst = std::max(worst, std::fabs(read[i] - original[i]));
      EXPECT_LE(worst, bound * (1.0 + 1e-9)) << data.names[j];
      // A nonzero error shows that the values were quantised to words, not passed through
      // unchanged.
      EXPECT_GT(worst, 0.0) << data.names[j];  // the values did go through 16-bit words
    }
    free_mrdconf(conf);
    free_opddata(data);
  }
}

TEST(SyntheticMrd, UsesOneCalibrationOfEachKind) {
  const Tsynthcast cast = make_synthetic_cast(params_for(4, 0));
  const std::vector<Tsensorconf> sensors = synthetic_mrd_sensors(cast, 4);
  struct Case {
    const char* name;
    Tcalibration code;
  };
  for (const Case c : {Case{"press", Tcalibration::p}, Case{"temp", Tcalibration::shh},
                       Case{"cond", Tcalibration::nfc}, Case{"she1", Tcalibration::rr2},
                       Case{"fluo", Tcalibration::nle}, Case{"acc", Tcalibration::nlm}}) {
    const auto found = std::find_if(sensors.begin(), sensors.end(),
                                    [&](const Tsensorconf& s) { return s.name == c.name; });
    ASSERT_NE(found, sensors.end()) << c.name;
    EXPECT_EQ(found->caltype, c.code) << c.name;
  }
}

TEST(SyntheticMrd, Version4Layout) {
  const Tsynthparams params = params_for(4, 2);
  const Tsynthcast cast = make_synthetic_cast(params);
  const std::string content = synthetic_mrd_content(cast, params);
  const std::string end = "EndOfHeader\r\n";
  const std::size_t header = content.find(end);
  ASSERT_NE(header, std::string::npos);
  // Version 4 data begins one byte after "EndOfHeader\r\n". Each record is one marker byte, two
  // bytes per column and two more bytes: with the 11 columns of mode 2 that is 1 + 22 + 2 = 25
  // bytes.
  const std::size_t data_start = header + end.size() + 1;  // one byte after the header is skipped
  const std::size_t n = static_cast<std::size_t>(cast.data.col_count);
  const std::size_t record = 1 + 2 * n + 2;
  ASSERT_EQ(content.size(), data_start + record * static_cast<std::size_t>(cast.data.row_count));
  // Every 1000th record must start with the marker byte 0x01, so a misaligned record length shows
  // up as a wrong byte.
  for (std::size_t r = 0; r < static_cast<std::size_t>(cast.data.row_count); r += 1000)
    ASSERT_EQ(content[data_start + r * record], '\x01') << "record " << r;
  const std::vector<std::string> lines = split_lines(content.substr(0, header));
  for (const char* line : {"m,probe1,profiler", "m,samplingrate1,1024", "m,ship,Synthetic"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  // One header line starting with "s,1," per column.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("s,1,", 0) == 0; }),
            static_cast<long>(n));
}

TEST(SyntheticMrd, Version3Layout) {
  const Tsynthparams params = params_for(3, 0);
  const Tsynthcast cast = make_synthetic_cast(params);
  const std::string content = synthetic_mrd_content(cast, params);
  // A version 3 header ends at the first Ctrl-Z byte; the data starts right after it.
  const std::size_t ctrl_z = content.find('\x1A');
  ASSERT_NE(ctrl_z, std::string::npos);
  const std::vector<std::string> lines = split_lines(content.substr(0, ctrl_z));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], "Date 14.03.2024 10:15:00");
  EXPECT_EQ(lower_ascii(lines[0]).find("_no"), std::string::npos);  // converter offset 32768
  // Ten sensors: a type-7 and a type-8 record per sample, the last sample twice.
  ASSERT_EQ(cast.data.col_count, 10);
  const std::size_t data_start = ctrl_z + 1;
  // Each sample takes a type-7 and a type-8 record of 17 bytes each, 34 in all, and the last
  // sample is written twice, hence one sample more than the row count.
  const std::size_t samples = static_cast<std::size_t>(cast.data.row_count) + 1;
  ASSERT_EQ(content.size(), data_start + samples * 2 * 17);
  for (std::size_t s = 0; s < samples; s += 997) {
    ASSERT_EQ(content[data_start + s * 34], '\x07');
    ASSERT_EQ(content[data_start + s * 34 + 17], '\x08');
  }
  // The repeated last sample: the final 34 bytes equal the 34 before them.
  EXPECT_EQ(content.substr(content.size() - 34), content.substr(content.size() - 68, 34));
}

TEST(SyntheticMrd, SameParametersSameBytes) {
  for (int version : {3, 4}) {
    const Tsynthparams params = params_for(version, 0, 21);
    Tsynthparams other = params;
    other.seed = 22;
    const std::string a = synthetic_mrd_content(make_synthetic_cast(params), params);
    // Two separate builds from equal parameters must give identical bytes for both versions, while
    // seed 22 must change them.
    const std::string b = synthetic_mrd_content(make_synthetic_cast(params), params);
    const std::string c = synthetic_mrd_content(make_synthetic_cast(other), other);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
  }
}

TEST(SyntheticMrd, TruthFileListsEveryLevel) {
  for (int mode : {0, 2}) {
    Tsynth_dir dir;
    const Tsynthparams params = params_for(4, mode);
    std::string msg;
    // The truth file is written beside the cast, with the extension replaced by "_truth.csv".
    write_synthetic_cast(params, dir.file("cast.MRD"), msg);
    ASSERT_EQ(msg, "");
    const Tsynthcast cast = make_synthetic_cast(params);
    const std::string text = read_bytes(dir.file("cast_truth.csv"));
    EXPECT_EQ(text, synthetic_truth_content(cast));
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // Equal counts of line feeds and carriage returns, together with the final "\r\n", show CRLF
    // line endings throughout.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
              std::count(text.begin(), text.end(), '\r'));
    const std::vector<std::string> lines = split_lines(text);
    // One header line plus one line per truth level.
    ASSERT_EQ(lines.size(), cast.coordinate.size() + 1);
    EXPECT_EQ(lines[0], mode == 2 ? "distance,epsilon" : "pressure,epsilon");
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::vector<std::string> fields = split_comma_text(lines[i]);
      ASSERT_EQ(fields.size(), 2u);
      double c = 0.0, e = 0.0;
      ASSERT_TRUE(parse_number(fields[0], c));
      ASSERT_TRUE(parse_number(fields[1], e));
      ASSERT_NEAR(c, cast.coordinate[i - 1], 1e-9);
      // The written rate must round-trip to a relative 1e-13.
      ASSERT_NEAR(e / cast.epsilon[i - 1], 1.0, 1e-13);
    }
  }
}

TEST(SyntheticMrd, TruthFileNameSitsBesideTheCast) {
  struct Case {
    const char* mrd;
    const char* truth;
  };
  // An ".mrd" extension in any letter case is replaced; any other name keeps its extension and
  // gets "_truth.csv" appended. A directory named like an MRD file is left untouched.
  for (const Case c :
       {Case{"out/cast.mrd", "out/cast_truth.csv"}, Case{"out/CAST.MRD", "out/CAST_truth.csv"},
        Case{"out/cast", "out/cast_truth.csv"}, Case{"a.mrd/cast.dat", "a.mrd/cast.dat_truth.csv"},
        Case{"./x.Mrd", "./x_truth.csv"}}) {
    EXPECT_EQ(truth_file_name(c.mrd), c.truth) << c.mrd;
  }
}

TEST(SyntheticMrd, FailedWritesLeaveNoFiles) {
  Tsynth_dir dir;
  std::string msg;
  const std::string missing = dir.file("no/such/dir/cast.mrd");
  write_synthetic_cast(params_for(4, 0), missing, msg);
  // A missing output directory gives a two-line message, CRLF-separated, naming the directory and
  // the file.
  EXPECT_EQ(msg, "output path \"" + dir.file("no/such/dir") +
                     "\" does not exist!\r\noutput file \"" + missing + "\" was not written!");

  Tsynthparams bad = params_for(4, 0);
  bad.speed = 9.0;
  msg.clear();
  write_synthetic_cast(bad, dir.file("cast.mrd"), msg);
  // Invalid parameters stop the write with the range message before any file is made.
  EXPECT_EQ(msg, "speed must be 0.1 to 3 m/s");
  // After both failed writes the directory holds nothing, neither a cast nor a truth file.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
