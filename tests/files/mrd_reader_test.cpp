/*
 * Tests the MRD reader, the header parser and the raw-value conversion, using files built in
 * memory with mrd_fixture and written to a temporary directory. read_file runs read_mrd on a
 * freshly initialised dataset, and read_header runs read_mrd_header alone on a fresh Tmrdconf.
 * Version-3 files are header lines, a Ctrl-Z run and 17-byte records whose type byte picks the
 * block slots their words fill. Version-4 files declare probes and sensors in m and s lines, and
 * their records vary in length and are addressed by probe number. The tests cover header failures,
 * slot and probe assignment, row counting, partial reads of listed columns, every calibration
 * formula, table-based conversion of long casts, and truncated or malformed files.
 */
#include "files/mrd_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <string>
#include <vector>

#include "dataset/opd_data.h"
#include "files/date_time.h"
#include "files/mrd_header.h"
#include "tests/files/mrd_fixture.h"
#include "tests/files/tob_fixture.h"

using namespace mrd_fixture;

namespace {

// Writes `content` as the file `name` in `dir`; returns its path.
std::string put_file(const Ttemp_dir& dir, const std::string& name, std::string_view content) {
  // The file lives only as long as `dir`, so callers must finish reading it before the directory
  // object goes away.
  const std::string path = dir.file(name);
  write_text(path, std::string(content));
  return path;
}

struct Tread_result {
  Topddata data;
  std::string msg;
};

Tread_result read_file(const std::string& path) {
  Tread_result result;
  init_opddata(result.data);
  read_mrd(path, result.data, result.msg);
  return result;
}

// The temporary directory and its file are removed on return, after the read has finished.
Tread_result read_content(std::string_view content, const std::string& name = "cast.mrd") {
  const Ttemp_dir dir;
  return read_file(put_file(dir, name, content));
}

// Parses only the header; the directory is removed once the configuration has been returned.
Tmrdconf read_header(std::string_view content, std::string& msg) {
  const Ttemp_dir dir;
  const std::string path = put_file(dir, "cast.mrd", content);
  Tmrdconf conf;
  init_mrdconf(conf);
  read_mrd_header(path, conf, msg);
  return conf;
}

// Adds the encoded date and the time of day, which is the form starttime is compared in; an encode
// failure fails the calling test.
double date_time(int year, int month, int day, int h, int m, int s) {
  double date = 0.0;
  double time = 0.0;
  EXPECT_TRUE(encode_date(year, month, day, date));
  EXPECT_TRUE(encode_time(h, m, s, time));
  return date + time;
}

// The third line holds the start time as day.month.year hour:minute:second.
const std::vector<std::string> v3_header_start = {"profiler cast 7", "instrument MSS",
                                                  "12.05.2003 14:33:12"};

// A version-3 header: the three leading lines, then the given sensor lines.
std::vector<std::string> v3_lines(std::vector<std::string> sensors,
                                  std::string first = "profiler cast 7") {
  // Replacing the first line changes the converter offset: in these tests, first lines containing
  // _no give offset 0 and others give 32768.
  std::vector<std::string> lines = v3_header_start;
  lines[0] = std::move(first);
  lines.insert(lines.end(), sensors.begin(), sensors.end());
  return lines;
}

// n ordinary sensors "s1".."sn" with calibration "p" and c1 = 1 (value = word - offset).
std::vector<std::string> ordinary_sensors(int n) {
  // Sensor i uses channel i, below 100, so its block comes from its position among the ordinary
  // sensors.
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i)
    lines.push_back(mrd3_sensor(i, "T", "p", "s" + std::to_string(i), "u"));
  return lines;
}

}  // namespace

// ---------------------------------------------------------------- header failures

TEST(MrdHeader, FilesWithoutUsableHeaderGiveTheirMessage) {
  struct Tcase {
    const char* what;
    std::string content;
    const char* message_tail;
  };
  // Files under 11 bytes fail before any version check, and an 11-byte file without Ctrl-Z fails
  // for the missing byte 1A. A line EndOfHeader followed by LF alone is not accepted as the end of
  // the header.
  const std::vector<Tcase> cases = {
      {"empty file", "", " does not contain data"},
      {"10 bytes", "0123456789", " does not contain data"},
      {"11 bytes, version 3 without Ctrl-Z", "0123456789A",
       " not found (not an MRD file: no end of header (byte 1A))"},
      {"version 3, nothing after the Ctrl-Z run", "header\r\n\x1A\x1A\x1A",
       " not found (no data records)"},
      {"version 4 without end of header", "MRD4 file\r\nm,ship,x\r\nEndOfHeader\n\x01",
       " not found (not an MRD file: no \"EndOfHeader\" line)"},
      {"version 4 ending right after end of header", "MRD4 file\r\nEndOfHeader\r\n",
       " not found (no data records)"},
  };
  // Every failure must leave the dataset as init_opddata made it, with no columns, rows or info
  // lines.
  for (const Tcase& c : cases) {
    const Ttemp_dir dir;
    const std::string path = put_file(dir, "cast.mrd", c.content);
    const Tread_result r = read_file(path);
    EXPECT_EQ(r.msg, "input file: " + path + c.message_tail) << c.what;
    EXPECT_EQ(r.data.col_count, 0) << c.what;
    EXPECT_EQ(r.data.row_count, 0) << c.what;
    EXPECT_TRUE(r.data.info_lines.empty()) << c.what;
  }
}

TEST(MrdHeader, MissingFileOrDirectoryCannotBeRead) {
  const Ttemp_dir dir;
  // A device is no file either: an endless one must not keep the reader busy.
  // The reason follows the message, unless the file is simply absent.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {dir.file("absent.mrd"), ""},
      {dir.path, " (is a directory)"},
      {"/dev/zero", " (is not a regular file)"}};
  for (const auto& [path, reason] : cases) {
    const Tread_result r = read_file(path);
    // The reason is appended after the common text; an absent file gets none.
    EXPECT_EQ(r.msg, "input file: " + path + " file not found or file reading error" + reason);
  }
}

TEST(MrdHeader, VersionFollowsMrd4InTheFirstElevenBytes) {
  struct Tcase {
    std::string start;
    int version;
  };
  // "mrd4" counts in any letter case anywhere within the first eleven bytes. In "1234567mRd4" it
  // ends at byte 11; in "12345678mrd4" it ends at byte 12, one too late.
  const std::vector<Tcase> cases = {
      {"MRD4", 4}, {"xx mrd4", 4}, {"1234567mRd4", 4}, {"12345678mrd4", 3}, {"mrd3", 3}};
  for (const Tcase& c : cases) {
    std::string msg;
    // mrd4_file always appends the skipped byte, so an empty data part still passes the header
    // read, unlike the file that ends right after its end-of-header line.
    const std::string content = c.version == 4
                                    ? mrd4_file({c.start}, "")
                                    : mrd3_file({c.start + "xxxxxxxxxxx"}, mrd3_record(0));
    const Tmrdconf conf = read_header(content, msg);
    EXPECT_EQ(msg, "") << c.start;
    EXPECT_EQ(conf.version, c.version) << c.start;
  }
}

// ---------------------------------------------------------------- version-3 header

TEST(Mrd3Header, ConverterOffsetFollowsTheFirstLine) {
  struct Tcase {
    std::string first;
    int offset;
  };
  // The cases expect 0 when the first line contains cast_no in any letter case. The split "cast_n
  // o" and a plain line give 32768.
  for (const Tcase& c : std::vector<Tcase>{
           {"cast_no 7", 0}, {"CAST_NO", 0}, {"cast_n o", 32768}, {"plain", 32768}}) {
    std::string msg;
    const Tmrdconf conf =
        read_header(mrd3_file(v3_lines(ordinary_sensors(1), c.first), mrd3_record(7)), msg);
    EXPECT_EQ(msg, "");
    EXPECT_EQ(conf.converteroffset, c.offset) << c.first;
  }
}

TEST(Mrd3Header, DataStartFollowsTheCtrlZRunAndSamplesAreCounted) {
  const std::vector<std::string> lines = v3_lines(ordinary_sensors(2));
  // Types 8 and 3 are not samples, so only the three type-7 records before the type-0 record
  // count. The type-7 record after it and the 2-byte stub are not counted.
  const std::string records = mrd3_record(7) + mrd3_record(8) + mrd3_record(7) + mrd3_record(3) +
                              mrd3_record(7) + mrd3_record(0) + mrd3_record(7) + "\x07\x01";
  std::string msg;
  const Tmrdconf conf = read_header(mrd3_file(lines, records, 3), msg);
  EXPECT_EQ(msg, "");
  // data_start is the offset just past the three Ctrl-Z bytes.
  EXPECT_EQ(conf.data_start, static_cast<int>(header_text(lines).size()) + 3);
  EXPECT_EQ(conf.record_count, 3);  // the type-0 record ends the count
  // header_text holds the lines without their CR LF.
  EXPECT_EQ(conf.header_text, lines);
}

TEST(Mrd3Header, SensorLinesAndTheirBlockTypes) {
  // A line is dropped when field 3 or the channel is not a positive integer, or when it has only
  // 11 fields; a coefficient that is not a number becomes 0 without rejecting the line.
  std::vector<std::string> sensors = {
      mrd3_sensor(1307, "T", "p", "press", "dbar"),  // block 7, stored channel 13
      mrd3_sensor(5, "GpsLat", "p", "lat", "deg"),   // gps: block 3
      mrd3_sensor(214, "gps", "p", "hi", "x"),       // channel >= 100 wins over the tag
      "1,T,0,p,zero,x,0,1,0,0,0,0",                  // field 3 not > 0: no sensor
      "1,T,1,p,short,x,0,1,0,0,0",                   // 11 fields: no sensor
      "-2,T,1,p,negative,x,0,1,0,0,0,0",             // channel not > 0: no sensor
      "x,T,1,p,text,x,0,1,0,0,0,0",                  // channel not an integer: no sensor
      "3,T,4,p,coeffs,x,a,2.5,b,,1e3,-4",            // coefficients that are no number give 0
  };
  // 48 more ordinary sensors push the block number past 12.
  std::vector<std::string> more = ordinary_sensors(48);
  sensors.insert(sensors.end(), more.begin(), more.end());
  std::string msg;
  const Tmrdconf conf = read_header(mrd3_file(v3_lines(sensors), mrd3_record(7)), msg);
  ASSERT_EQ(msg, "");
  // The four rejected lines leave three sensors placed by tag or channel, "coeffs" and the 48
  // ordinary ones.
  ASSERT_EQ(conf.sensors.size(), 4u + 48u);
  EXPECT_EQ(conf.sensors[0].block, 7);
  // Channel 1307 splits into block 7, its last two digits, and stored channel 13, the rest. 214
  // likewise becomes block 14 and channel 2, even though the tag says gps.
  EXPECT_EQ(conf.sensors[0].channel, 13);
  EXPECT_EQ(conf.sensors[1].block, 3);
  EXPECT_EQ(conf.sensors[1].channel, 5);
  EXPECT_EQ(conf.sensors[2].block, 14);
  EXPECT_EQ(conf.sensors[2].channel, 2);
  const Tsensorconf& c = conf.sensors[3];
  EXPECT_EQ(c.name, "coeffs");
  EXPECT_EQ(c.param, 4);
  EXPECT_EQ(c.block, 7);  // first ordinary sensor
  EXPECT_EQ(c.coef, (std::array<double, 6>{0.0, 2.5, 0.0, 0.0, 1000.0, -4.0}));
  // Ordinary sensors: "coeffs" is number 0, s1..s48 are 1..48: k div 8 picks the block.
  const std::vector<std::pair<int, int>> expected_blocks = {
      {1, 7}, {7, 7}, {8, 8}, {15, 8}, {16, 9}, {31, 10}, {32, 11}, {40, 12}, {47, 12}, {48, 13}};
  // The block is 7 + k div 8: k = 15 gives 8, k = 31 gives 3 + 7 = 10 and k = 48 gives 13.
  for (auto [k, block] : expected_blocks)
    EXPECT_EQ(conf.sensors[3 + k].block, block) << "ordinary " << k;
}

TEST(Mrd3Header, CoefficientFieldsReadInOrder) {
  std::string msg;
  const Tmrdconf conf =
      read_header(mrd3_file(v3_lines({"3,T,4,p,c,x,1.5,-2,3e2,x,,7"}), mrd3_record(7)), msg);
  ASSERT_EQ(conf.sensors.size(), 1u);
  // Fields map to c0..c5 by position; "x" and the empty field become 0 without shifting the
  // others.
  EXPECT_EQ(conf.sensors[0].coef, (std::array<double, 6>{1.5, -2.0, 300.0, 0.0, 0.0, 7.0}));
}

TEST(Mrd3Header, CalibrationKeywords) {
  using C = Tcalibration;
  // Matching ignores letter case, quotes and surrounding spaces. An unknown keyword, an empty one,
  // or one with extra characters such as "p2" falls back to poly.
  const std::vector<std::pair<std::string, Tcalibration>> cases = {
      {"p", C::p},       {"nlm", C::nlm},   {"NLE", C::nle},   {"rr2", C::rr2}, {"Rr4", C::rr4},
      {"nfc", C::nfc},   {"o2", C::o2},     {"vo2", C::vo2},   {"shh", C::shh}, {"SHH", C::shh},
      {"\" p \"", C::p}, {"poly", C::poly}, {"\"\"", C::poly}, {"p2", C::poly}};
  std::vector<std::string> sensors;
  for (const auto& [keyword, code] : cases)
    sensors.push_back(mrd3_sensor(1, "T", keyword, "x", "u"));
  std::string msg;
  const Tmrdconf conf = read_header(mrd3_file(v3_lines(sensors), mrd3_record(7)), msg);
  // Every line is kept, whatever its keyword.
  ASSERT_EQ(conf.sensors.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(conf.sensors[i].caltype, cases[i].second) << cases[i].first;
}

TEST(Mrd3Header, BlockSlotsFillInHeaderOrderAndSlot16IsOverwritten) {
  // 17 sensors of block type 7 given by channel (x07), then one of block 3 and one of 11.
  std::vector<std::string> sensors;
  // Channels 107, 207, … 1707 all put their sensor in block 7, by the last two digits, in header
  // order.
  for (int i = 1; i <= 17; ++i)
    sensors.push_back(mrd3_sensor(100 * i + 7, "T", "p", "b" + std::to_string(i), "u"));
  sensors.push_back(mrd3_sensor(103, "T", "p", "three", "u"));
  sensors.push_back(mrd3_sensor(111, "T", "p", "eleven", "u"));
  std::string msg;
  const Tmrdconf conf = read_header(mrd3_file(v3_lines(sensors), mrd3_record(7)), msg);
  ASSERT_EQ(msg, "");
  // Each slot holds the 1-based header position of its sensor. Slot 15 first takes sensor 16, then
  // sensor 17 overwrites it.
  for (int slot = 0; slot < 15; ++slot) EXPECT_EQ(conf.block_slots[7][slot], slot + 1);
  EXPECT_EQ(conf.block_slots[7][15], 17);
  // Channel 103 puts sensor 18 into the first slot of block 3.
  EXPECT_EQ(conf.block_slots[3][0], 18);
  // Block 11 gets no slot even when a channel names it; blocks 12 and 8 had no sensors. A zero
  // marks an empty slot.
  for (const auto& slots : {conf.block_slots[11], conf.block_slots[12], conf.block_slots[8]})
    for (std::uint16_t s : slots) EXPECT_EQ(s, 0);
}

// ---------------------------------------------------------------- version-3 data

TEST(Mrd3Data, SamplesBecomeRowsAndTheLastIsDropped) {
  struct Tcase {
    int samples;
    int rows;
  };
  // One sample gives one row, but from two samples on the last is dropped, so 5 samples give 4
  // rows.
  for (const Tcase& c : std::vector<Tcase>{{0, 0}, {1, 1}, {2, 1}, {5, 4}}) {
    std::string records = mrd3_record(3);  // a gps record, never a sample
    for (int i = 0; i < c.samples; ++i)
      records += mrd3_record(7, {static_cast<std::uint16_t>(32768 + 10 * i)});
    const Tread_result r = read_content(mrd3_file(v3_lines(ordinary_sensors(1)), records));
    ASSERT_EQ(r.msg, "") << c.samples;
    ASSERT_EQ(r.data.row_count, c.rows) << c.samples;
    for (int i = 0; i < c.rows; ++i) EXPECT_EQ(r.data.columns[0].values[i], 10.0 * i);
  }
}

TEST(Mrd3Data, WordsGoToTheSlotsOfTheirRecordType) {
  // 10 ordinary sensors (s1..s8 in type 7, s9..s10 in type 8), a gps sensor and a sensor
  // whose channel puts it into type 13; offset 0 so values are the raw words.
  std::vector<std::string> sensors = ordinary_sensors(10);
  sensors.push_back(mrd3_sensor(4, "gps", "p", "gps", "deg"));
  sensors.push_back(mrd3_sensor(113, "T", "p", "t13", "u"));
  // Each type-7 record starts a row, and the records after it fill that row's other slots until
  // the next type-7 record; records before the first one are discarded.
  const std::string records = mrd3_record(8, {900, 901}) +  // before the first sample: ignored
                              mrd3_record(7, {1, 2, 3, 4, 5, 6, 7, 8}) +
                              mrd3_record(8, {9, 10, 11}) + mrd3_record(3, {77}) +
                              mrd3_record(13, {13}) + mrd3_record(4, {44}) +
                              mrd3_record(7, {21, 22, 23, 24, 25, 26, 27, 28}) + mrd3_record(7);
  const Tread_result r = read_content(mrd3_file(v3_lines(sensors, "raw_no"), records));
  ASSERT_EQ(r.msg, "");
  ASSERT_EQ(r.data.col_count, 12);
  // Three type-7 records, the last one empty, give two rows.
  ASSERT_EQ(r.data.row_count, 2);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(r.data.columns[k].values[0], k + 1.0);
    EXPECT_EQ(r.data.columns[k].values[1], k + 21.0);
  }
  // Type 8 carries s9 and s10; its third word has no sensor.
  EXPECT_EQ(r.data.columns[8].values[0], 9.0);
  EXPECT_EQ(r.data.columns[9].values[0], 10.0);
  // Row 1 got no type-8 record, so s9 stays missing there.
  EXPECT_EQ(r.data.columns[8].values[1], missing_value);
  EXPECT_EQ(r.data.columns[10].values[0], missing_value);  // gps words are not decoded
  EXPECT_EQ(r.data.columns[10].values[1], missing_value);
  // The type-13 word lands in t13. The type-4 record fills nothing, since no sensor has block 4.
  EXPECT_EQ(r.data.columns[11].values[0], 13.0);
  EXPECT_EQ(r.data.names[11], "t13");
  EXPECT_EQ(r.data.units[10], "deg");
}

TEST(Mrd3Data, SensorsOfBlockTypesWithoutSlotsStayMissing) {
  // Sensors 33..48 land in types 11 and 12, which have no slots.
  const std::string records = mrd3_record(7, {1}) + mrd3_record(11, {5, 5, 5}) +
                              mrd3_record(12, {6, 6}) + mrd3_record(7, {2});
  const Tread_result r = read_content(mrd3_file(v3_lines(ordinary_sensors(48), "x_no"), records));
  ASSERT_EQ(r.msg, "");
  ASSERT_EQ(r.data.row_count, 1);
  EXPECT_EQ(r.data.columns[0].values[0], 1.0);
  // The words 5 and 6 in those records reach no column.
  for (int col = 32; col < 48; ++col)
    EXPECT_EQ(r.data.columns[col].values[0], missing_value) << col;
}

TEST(Mrd3Data, TypeZeroEndsTheCountButLaterSamplesOverwriteTheLastRow) {
  const std::vector<std::string> lines = v3_lines(ordinary_sensors(1), "x_no");
  {
    const Tread_result r =
        read_content(mrd3_file(lines, mrd3_record(0) + mrd3_record(7, {5}) + mrd3_record(7, {6})));
    ASSERT_EQ(r.msg, "");
    // A leading type-0 record counts nothing, so the later samples give no rows, while the column
    // still exists.
    EXPECT_EQ(r.data.row_count, 0);
    EXPECT_EQ(r.data.col_count, 1);
  }
  {
    const std::string records = mrd3_record(7, {1}) + mrd3_record(7, {2}) + mrd3_record(7, {3}) +
                                mrd3_record(0) + mrd3_record(7, {4}) + mrd3_record(7, {5});
    const Tread_result r = read_content(mrd3_file(lines, records));
    ASSERT_EQ(r.msg, "");
    // Three counted rows, the last one overwritten by the samples after the type-0 record,
    // then the last row dropped.
    ASSERT_EQ(r.data.row_count, 2);
    EXPECT_EQ(r.data.columns[0].values[0], 1.0);
    EXPECT_EQ(r.data.columns[0].values[1], 2.0);
  }
}

TEST(Mrd3Data, HeaderBecomesInfoLinesAndLineThreeTheStartTime) {
  const std::vector<std::string> lines = v3_lines(ordinary_sensors(1));
  const std::string records = mrd3_record(7) + mrd3_record(7);
  Tread_result r = read_content(mrd3_file(lines, records));
  ASSERT_EQ(r.msg, "");
  EXPECT_EQ(r.data.info_lines, lines);
  // Line three is read as day, month, year and then the time of day.
  EXPECT_DOUBLE_EQ(r.data.starttime, date_time(2003, 5, 12, 14, 33, 12));
  EXPECT_EQ(r.data.latitude, missing_value);
  EXPECT_EQ(r.data.ship, "");

  std::vector<std::string> unreadable = lines;
  unreadable[2] = "no time here";
  r = read_content(mrd3_file(unreadable, records));
  ASSERT_EQ(r.msg, "");
  // An unreadable third line gives 0, not missing_value.
  EXPECT_EQ(r.data.starttime, 0.0);

  // Only two header lines: no start time.
  r = read_content(mrd3_file({"a", mrd3_sensor(1, "T", "p", "x", "u")}, records));
  ASSERT_EQ(r.msg, "");
  EXPECT_EQ(r.data.starttime, missing_value);
}

TEST(Mrd3Data, TruncatedRecordIsIgnored) {
  // A record is 1 + 8 × 2 = 17 bytes. Cutting the third to 16 bytes leaves two whole samples, and
  // the last of those is dropped.
  const std::string records =
      mrd3_record(7, {1}) + mrd3_record(7, {2}) + mrd3_record(7, {3}).substr(0, 16);
  const Tread_result r = read_content(mrd3_file(v3_lines(ordinary_sensors(1), "_no"), records));
  ASSERT_EQ(r.msg, "");
  ASSERT_EQ(r.data.row_count, 1);
  EXPECT_EQ(r.data.columns[0].values[0], 1.0);
}

TEST(Mrd3Data, FailedConversionEndsReadingAndKeepsTheCountedRows) {
  // With c0 = 1 and offset 0, a zero word makes the logarithm fail, as the ConvertRaw tests show.
  std::vector<std::string> sensors = {mrd3_sensor(1, "T", "p", "a", "u"),
                                      mrd3_sensor(2, "T", "shh", "t", "C", "1,0,0,0,0,0")};
  const std::string records =
      mrd3_record(7, {5, 10}) + mrd3_record(7, {6, 0}) + mrd3_record(7, {7, 1});
  const Ttemp_dir dir;
  const std::string path = put_file(dir, "x.mrd", mrd3_file(v3_lines(sensors, "_no"), records));
  const Tread_result r = read_file(path);
  // Version 3 reports this failure as just "reading error".
  EXPECT_EQ(r.msg, "input file: " + path + " reading error");
  // All three records were counted, and no sample is dropped after a failure.
  ASSERT_EQ(r.data.row_count, 3);
  EXPECT_EQ(r.data.columns[0].values[0], 5.0);
  EXPECT_EQ(r.data.columns[0].values[1], 6.0);  // stored before the failing word
  // Reading stopped in row 1, so row 2 was never filled.
  EXPECT_EQ(r.data.columns[0].values[2], missing_value);
  // A failed read leaves no start time, even though line three holds one.
  EXPECT_EQ(r.data.starttime, missing_value);
}

// ---------------------------------------------------------------- version-4 header

TEST(Mrd4Header, ValuesProbesAndSensors) {
  // Keys are matched ignoring letter case, as StartTime shows, and quoted values lose their
  // quotes.
  const std::vector<std::string> lines = {
      "MRD4 profiler",
      "s,1,press,dbar,p,0,0.01",  // before its probe line: still read
      "m,StartTime,37753.60638888889",
      "m,latitude,54.5",
      "m,longitude,x",  // not a number: ignored
      "m,ship,\"Elisabeth Mann Borgese\"",
      "m,cruise,EMB-123",
      "m,samplingrate2,512",  // before probe 2 is declared: sets nothing
      "m,probe1,\"shear probe\"",
      "m,probe2,ctd",
      "m,probe256,too big",
      "m,probe0,too small",
      "m,samplingrate1,1024",
      "m,converteroffset,100",
      "m,depth,77",  // no such key
      "s,2,temp,degC,shh,1,2,3,4,5,6",
      "s,1,sh1,V,nfc,x,1",
      "s,x,ignored,V,p,0",
      "s,1,short,V",  // fewer than six fields: not a sensor line
  };
  std::string msg;
  const Tmrdconf conf = read_header(mrd4_file(lines, ""), msg);
  ASSERT_EQ(msg, "");
  EXPECT_EQ(conf.version, 4);
  EXPECT_DOUBLE_EQ(conf.starttime, 37753.60638888889);
  EXPECT_EQ(conf.latitude, 54.5);
  // A value that is not a number leaves the field missing; depth is not a header key at all.
  EXPECT_EQ(conf.longitude, missing_value);
  EXPECT_EQ(conf.depth, missing_value);
  EXPECT_EQ(conf.ship, "Elisabeth Mann Borgese");
  EXPECT_EQ(conf.cruise, "EMB-123");
  EXPECT_EQ(conf.converteroffset, 100);
  // probe256 and probe0 lie outside 1..255 and are ignored.
  ASSERT_EQ(conf.probes.size(), 2u);
  EXPECT_EQ(conf.probes[0].name, "shear probe");
  EXPECT_EQ(conf.probes[0].samplingrate, 1024.0);
  // samplingrate2 came before probe 2 was declared, so probe 2 keeps rate 0.
  EXPECT_EQ(conf.probes[1].samplingrate, 0.0);
  // probe_index maps a probe number to its position in probes, and to -1 for numbers never
  // declared.
  EXPECT_EQ(conf.probe_index[1], 0);
  EXPECT_EQ(conf.probe_index[2], 1);
  EXPECT_EQ(conf.probe_index[0], -1);
  EXPECT_EQ(conf.probe_index[255], -1);
  ASSERT_EQ(conf.sensors.size(), 3u);
  // press is kept and assigned to probe 1 even though its line comes before m,probe1.
  EXPECT_EQ(conf.sensors[0].name, "press");
  EXPECT_EQ(conf.sensors[0].coef, (std::array<double, 6>{0.0, 0.01, 0.0, 0.0, 0.0, 0.0}));
  EXPECT_EQ(conf.sensors[1].caltype, Tcalibration::shh);
  // In version 4 the channel is the probe number.
  EXPECT_EQ(conf.sensors[1].channel, 2);
  EXPECT_EQ(conf.sensors[1].coef, (std::array<double, 6>{1, 2, 3, 4, 5, 6}));
  // The coefficient "x" reads as 0.
  EXPECT_EQ(conf.sensors[2].coef, (std::array<double, 6>{0.0, 1.0, 0.0, 0.0, 0.0, 0.0}));
  // The indices are sensor positions in header order.
  EXPECT_EQ(conf.probes[0].sensor_index, (std::vector<std::int32_t>{0, 2}));
  EXPECT_EQ(conf.probes[0].sensor_count, 2);
  EXPECT_EQ(conf.probes[1].sensor_index, (std::vector<std::int32_t>{1}));
  std::vector<std::string> header = lines;
  header.push_back("EndOfHeader");
  EXPECT_EQ(conf.header_text, header);
}

TEST(Mrd4Header, DuplicateProbeNumberLeadsToTheSecondProbe) {
  std::string msg;
  const Tmrdconf conf = read_header(
      mrd4_file({"mrd4", "m,probe1,first", "m,probe1,second", "s,1,a,u,p,0,1"}, ""), msg);
  ASSERT_EQ(msg, "");
  ASSERT_EQ(conf.probes.size(), 2u);
  EXPECT_EQ(conf.probes[0].sensor_count, 0);
  EXPECT_EQ(conf.probes[1].sensor_count, 1);
  EXPECT_EQ(conf.probe_index[1], 1);
}

TEST(Mrd4Header, SamplingRateReachesTheProbesDeclaredBeforeIt) {
  std::string msg;
  const Tmrdconf conf = read_header(
      mrd4_file({"mrd4", "m,probe1,A", "m,samplingrate1,100", "m,probe1,B", "m,samplingrate1,200",
                 "m,probe1,C", "m,samplingrate1,fast", "m,probe2,D", "m,samplingrate2,50",
                 "m,samplingrate02,60", "m,samplingrate2,x", "m,samplingrate256,1", "m,probe3,E"},
                ""),
      msg);
  ASSERT_EQ(msg, "");
  std::vector<double> rates;
  for (const Tprobeconf& probe : conf.probes) rates.push_back(probe.samplingrate);
  // The probes are A, B, C (all number 1), D (2) and E (3). Rate 100 reaches A; 200 reaches A and
  // B, which exist by then; "fast" sets nothing, so C keeps 0. For D, 50 is replaced by 60 from
  // samplingrate02, while "x" and 256 set nothing. E comes after every rate.
  EXPECT_EQ(rates, (std::vector<double>{200, 200, 0, 60, 0}));
}

TEST(Mrd4Header, SensorOfAnUndeclaredProbeIsRaised) {
  // Probe 3 is never declared, and 0, 256 and -1 lie outside the numbers a probe can have.
  for (const std::string line : {"s,3,a,u,p,0,1", "s,0,a,u,p,0", "s,256,a,u,p,0", "s,-1,a,u,p,0"}) {
    const Ttemp_dir dir;
    const std::string path =
        put_file(dir, "c.mrd", mrd4_file({"mrd4", "m,probe1,p", line}, mrd4_record(1, {})));
    Topddata data;
    init_opddata(data);
    std::string msg;
    // The number is the text between the first two commas of the line.
    const std::string number = line.substr(2, line.find(',', 2) - 2);
    // This error is thrown instead of going into msg, and the dataset must stay untouched.
    try {
      read_mrd(path, data, msg);
      ADD_FAILURE() << "no error for " << line;
    } catch (const Tmrd_probe_error& e) {
      EXPECT_EQ(std::string(e.what()), "input file: " + path + " sensor line \"" + line +
                                           "\" names undeclared probe " + number);
    }
    EXPECT_EQ(data.col_count, 0);
    EXPECT_TRUE(data.info_lines.empty());
  }
}

TEST(Mrd4Header, AProbeTakesAtMost126Sensors) {
  // Each probe-1 record is 1 + 2n + 2 bytes. Two are written so the second row can be checked.
  for (int n : {126, 127}) {
    std::vector<std::string> lines = {"mrd4", "m,probe1,many"};
    std::vector<std::uint16_t> words;
    for (int i = 0; i < n; ++i) {
      lines.push_back("s,1,c" + std::to_string(i) + ",u,p,0,1");
      words.push_back(static_cast<std::uint16_t>(1000 + i));
    }
    const Ttemp_dir dir;
    const std::string path =
        put_file(dir, "c.mrd", mrd4_file(lines, mrd4_record(1, words) + mrd4_record(1, words)));
    const Tread_result r = read_file(path);
    if (n == 126) {
      ASSERT_EQ(r.msg, "");
      ASSERT_EQ(r.data.col_count, 126);
      ASSERT_EQ(r.data.row_count, 2);
      for (int i = 0; i < n; ++i) EXPECT_EQ(r.data.columns[i].values[1], 1000.0 + i);
    } else {
      // With 127 sensors no columns are made at all.
      EXPECT_EQ(r.msg, "input file: " + path + " probe 1 has more than 126 sensors");
      EXPECT_EQ(r.data.col_count, 0);
    }
  }
}

TEST(Mrd4Header, RowEstimateIsTheDataBytesOverTwiceTheLargestSensorCount) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string data;
    std::int32_t rows;
  };
  std::vector<std::string> eight = {"mrd4", "m,probe1,p"};
  for (int i = 0; i < 8; ++i) eight.push_back("s,1,c" + std::to_string(i) + ",u,p,0,1");
  std::string probe2_records;
  for (int i = 0; i < 100; ++i) probe2_records += mrd4_record(2, {1, 2});  // 7 bytes each
  // The estimate is the data bytes divided by twice the largest sensor count of any probe: 950 div
  // 16 = 59 and 700 div 4 = 175. No sensors, or fewer bytes than one row, gives 0.
  const std::vector<Case> cases = {
      // 50 records of 19 bytes over 16 bytes per row.
      {"probe 1 with 8 sensors", eight, std::string(50 * 19, 'x'), 59},
      // No probe-1 record is needed for the estimate: 700 bytes over 4.
      {"probe 2 only", {"mrd4", "m,probe2,ctd", "s,2,a,u,p,0", "s,2,b,u,p,0"}, probe2_records, 175},
      {"no sensors", {"mrd4", "m,probe1,p"}, std::string(400, 'x'), 0},
      {"fewer data bytes than a row",
       {"mrd4", "m,probe1,p", "s,1,a,u,p,0", "s,1,b,u,p,0"},
       "abc",
       0},
  };
  for (const Case& c : cases) {
    std::string msg;
    const Tmrdconf conf = read_header(mrd4_file(c.lines, c.data), msg);
    ASSERT_EQ(msg, "") << c.what;
    EXPECT_EQ(conf.record_count, c.rows) << c.what;
  }
}

// ---------------------------------------------------------------- version-4 data

TEST(Mrd4Data, RecordsOfAllProbesFillTheRowThatProbeOneCompletes) {
  const std::vector<std::string> lines = {"MRD4",
                                          "m,probe1,fast",
                                          "m,probe2,slow",
                                          "m,starttime,40000.5",
                                          "m,ship,Alkor",
                                          "s,2,temp,degC,p,0,1",
                                          "s,1,press,dbar,p,0,0.5",
                                          "s,1,sh1,V,p,-100,1",
                                          "s,2,cond,mS/cm,p,0,2"};
  // Probe-2 records fill the row that the next complete probe-1 record finishes. The text line and
  // the lone CR LF between records are skipped.
  const std::string data = mrd4_record(2, {10, 20}) + mrd4_record(1, {100, 200}) +
                           "text line between records\r\n" + mrd4_record(1, {102, 202}) + "\r\n" +
                           mrd4_record(2, {11, 21}) + mrd4_record(1, {104, 204}) +
                           mrd4_record(2, {12, 22}) + mrd4_record(1, {106, 206}).substr(0, 4);
  const Tread_result r = read_content(mrd4_file(lines, data));
  ASSERT_EQ(r.msg, "");
  // Columns follow the order of the sensor lines, not the probe order.
  EXPECT_EQ(r.data.names, (std::vector<std::string>{"temp", "press", "sh1", "cond"}));
  EXPECT_EQ(r.data.units, (std::vector<std::string>{"degC", "dbar", "V", "mS/cm"}));
  std::vector<std::string> header = lines;
  header.push_back("EndOfHeader");
  EXPECT_EQ(r.data.info_lines, header);
  EXPECT_EQ(r.data.starttime, 40000.5);
  EXPECT_EQ(r.data.ship, "Alkor");
  EXPECT_EQ(r.data.depth, missing_value);
  EXPECT_EQ(r.data.latitude, missing_value);
  ASSERT_EQ(r.data.row_count, 3);  // the fourth probe-1 record is cut short
  // press = 0.5 × word, sh1 = word − 100 and cond = 2 × word. temp and cond miss row 1 because no
  // probe-2 record came before the second probe-1 record, and the probe-2 record {12, 22} belongs
  // to the cut-short fourth row and is lost.
  const std::vector<std::vector<double>> expected = {
      {10, missing_value, 11}, {50, 51, 52}, {100, 102, 104}, {40, missing_value, 42}};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(r.data.columns[c].values, expected[c]) << c;
}

TEST(Mrd4Data, RowsGrowBeyondTheEstimateAndAreCutToTheCompletedSamples) {
  // Probe 2's four sensors make the estimate data/8 rows, but probe 1's records are 5 bytes.
  const std::vector<std::string> lines = {"mrd4",          "m,probe1,a",  "m,probe2,b",
                                          "s,1,x,u,p,0,1", "s,2,a,u,p,0", "s,2,b,u,p,0",
                                          "s,2,c,u,p,0",   "s,2,d,u,p,0"};
  std::string data;
  // 2345 records of 5 bytes make 11725 data bytes, and the estimate of 11725 div 8 = 1465 rows
  // falls short.
  const int samples = 2345;
  for (int i = 0; i < samples; ++i) data += mrd4_record(1, {static_cast<std::uint16_t>(i)});
  const Ttemp_dir dir;
  const std::string path = put_file(dir, "g.mrd", mrd4_file(lines, data));
  std::string msg;
  Tmrdconf conf;
  init_mrdconf(conf);
  read_mrd_header(path, conf, msg);
  EXPECT_LT(conf.record_count, samples);
  const Tread_result r = read_file(path);
  ASSERT_EQ(r.msg, "");
  ASSERT_EQ(r.data.row_count, samples);
  for (int i = 0; i < samples; ++i) ASSERT_EQ(r.data.columns[0].values[i], i);
  // Probe 2 never sends a record, so its columns stay missing.
  EXPECT_EQ(r.data.columns[1].values[samples - 1], missing_value);
}

TEST(Mrd4Data, FileThatNeverCompletesASampleKeepsTheEstimatedRows) {
  // Two probe-2 sensors, then 100 probe-2 records of 7 bytes: 700 / 4 rows, the last
  // record's words in row 0.
  std::string data;
  for (int i = 0; i < 100; ++i) data += mrd4_record(2, {static_cast<std::uint16_t>(i), 5});
  const Tread_result r =
      read_content(mrd4_file({"mrd4", "m,probe2,ctd", "s,2,a,u,p,0,1", "s,2,b,u,p,0,2"}, data));
  ASSERT_EQ(r.msg, "");
  // No probe-1 record completes a row, so the estimate of 175 stands. Each record overwrites row
  // 0, which leaves the last one: a = 99 and b = 2 × 5 = 10.
  ASSERT_EQ(r.data.row_count, 175);
  EXPECT_EQ(r.data.columns[0].values[0], 99.0);
  EXPECT_EQ(r.data.columns[1].values[0], 10.0);
  for (const Tdatacol& col : r.data.columns)
    EXPECT_EQ(std::count(col.values.begin() + 1, col.values.end(), missing_value), 174);
}

TEST(Mrd4Data, WithoutProbeOneRecordsTheRowsStayAsGiven) {
  const std::vector<std::string> lines = {"mrd4", "m,probe1,a", "m,probe2,b", "s,1,x,u,p,0,1",
                                          "s,2,y,u,p,0,1"};
  const std::string data = mrd4_record(2, {7}) + mrd4_record(2, {8}) + mrd4_record(2, {9});
  const Tread_result r = read_content(mrd4_file(lines, data));
  ASSERT_EQ(r.msg, "");
  // Only at least one row is required; the count stays at the estimate.
  ASSERT_GE(r.data.row_count, 1);
  // The last of the three probe-2 records wins row 0.
  EXPECT_EQ(r.data.columns[1].values[0], 9.0);
  for (int row = 0; row < r.data.row_count; ++row)
    EXPECT_EQ(r.data.columns[0].values[row], missing_value);
}

TEST(Mrd4Data, SkippedByteAfterHeaderAndLeadingTextLine) {
  // The byte after the end-of-header line is skipped even when it would be an address.
  const std::vector<std::string> lines = {"mrd4", "m,probe1,a", "s,1,x,u,p,0,1"};
  // The byte \x01 right after EndOfHeader would be a probe-1 address but is skipped; "comment"
  // then runs to its CR LF.
  std::string file = header_text(lines) + "EndOfHeader\r\n" + "\x01" + "comment\r\n" +
                     mrd4_record(1, {5}) + mrd4_record(1, {6});
  const Tread_result r = read_content(file);
  ASSERT_EQ(r.msg, "");
  EXPECT_EQ(r.data.columns[0].values, (std::vector<double>{5, 6}));
}

TEST(Mrd4Data, TextLineEndsOnlyAtCrLf) {
  const std::vector<std::string> lines = {"mrd4", "m,probe1,a", "s,1,x,u,p,0,1"};
  // Lone CR and LF inside the text do not end it; the record behind them is swallowed.
  const std::string data =
      "note\r" + mrd4_record(1, {5}) + "\n" + mrd4_record(1, {6}) + "x\r\n" + mrd4_record(1, {7});
  const Tread_result r = read_content(mrd4_file(lines, data));
  ASSERT_EQ(r.msg, "");
  EXPECT_EQ(r.data.columns[0].values, (std::vector<double>{7}));
}

TEST(Mrd4Data, FailedConversionKeepsTheCompletedSamples) {
  const std::vector<std::string> lines = {"mrd4", "m,probe1,a", "s,1,p,u,p,0,1", "s,1,t,C,shh,1"};
  // Word 0 in the third record fails sensor t, so only the two completed samples remain and the
  // fourth record is never reached.
  const std::string data = mrd4_record(1, {1, 5}) + mrd4_record(1, {2, 6}) +
                           mrd4_record(1, {3, 0}) + mrd4_record(1, {4, 7});
  const Ttemp_dir dir;
  const std::string path = put_file(dir, "f.mrd", mrd4_file(lines, data));
  const Tread_result r = read_file(path);
  // Version 4 reports a conversion failure with the general reading message, unlike the "reading
  // error" of version 3.
  EXPECT_EQ(r.msg, "input file: " + path + " file not found or file reading error");
  ASSERT_EQ(r.data.row_count, 2);
  EXPECT_EQ(r.data.columns[0].values, (std::vector<double>{1, 2}));
}

TEST(Mrd4Data, ConverterOffsetFromTheHeader) {
  const std::vector<std::string> lines = {"mrd4", "m,probe1,a", "m,converteroffset,32768",
                                          "s,1,x,u,p,0,1"};
  const Tread_result r =
      read_content(mrd4_file(lines, mrd4_record(1, {0}) + mrd4_record(1, {65535})));
  ASSERT_EQ(r.msg, "");
  // Value = word − offset: 0 − 32768 and 65535 − 32768.
  EXPECT_EQ(r.data.columns[0].values, (std::vector<double>{-32768, 32767}));
}

// ---------------------------------------------------------------- only some columns

// Reading only some columns must give exactly the whole read's columns of those names (letter
// case ignored), in file order, with the same rows, message and header; the other sensors'
// words are still converted, so a failing word in one of them fails the file as before.
TEST(MrdOnlyColumns, ListedSensorsEqualTheWholeReadAndTheOthersAreStillChecked) {
  // cond uses shh with c0 = 1, so a zero word in a probe-2 record makes it fail.
  const std::vector<std::string> v4_lines = {"MRD4",
                                             "m,probe1,fast",
                                             "m,probe2,slow",
                                             "s,2,temp,degC,p,0,1",
                                             "s,1,press,dbar,p,0,0.5",
                                             "s,1,sh1,V,p,-100,1",
                                             "s,2,cond,C,shh,1"};
  const std::string v4_data = mrd4_record(2, {10, 20}) + mrd4_record(1, {100, 200}) +
                              mrd4_record(1, {102, 202}) + mrd4_record(2, {11, 21}) +
                              mrd4_record(1, {104, 204});
  const std::string v4_cut = mrd4_record(1, {106, 206}).substr(0, 4);
  const std::vector<std::string> v3_sensors = {mrd3_sensor(1, "T", "p", "a", "u"),
                                               mrd3_sensor(2, "T", "shh", "t", "C", "1,0,0,0,0,0"),
                                               mrd3_sensor(3, "T", "p", "b", "u")};
  struct Tcase {
    const char* what;
    std::string content;
    std::vector<std::string> only;
    std::vector<std::string> names;  // expected columns
  };
  // Listed names match ignoring case, and names without a sensor, such as "x" or "none", are
  // ignored. The result keeps file order, not the order of the list.
  const std::vector<Tcase> cases = {
      {"v4", mrd4_file(v4_lines, v4_data + v4_cut), {"PRESS", "temp", "x"}, {"temp", "press"}},
      {"v4 failing word in a left-out sensor",
       mrd4_file(v4_lines, v4_data + mrd4_record(2, {1, 0}) + mrd4_record(1, {1, 2})),
       {"sh1"},
       {"sh1"}},
      {"v4 no column listed", mrd4_file(v4_lines, v4_data), {"none"}, {}},
      {"v3",
       mrd3_file(
           v3_lines(v3_sensors, "_no"),
           mrd3_record(7, {5, 10, 1}) + mrd3_record(7, {6, 11, 2}) + mrd3_record(7, {7, 12, 3})),
       {"b", "A"},
       {"a", "b"}},
      {"v3 failing word in a left-out sensor",
       mrd3_file(
           v3_lines(v3_sensors, "_no"),
           mrd3_record(7, {5, 10, 1}) + mrd3_record(7, {6, 0, 2}) + mrd3_record(7, {7, 1, 3})),
       {"a"},
       {"a"}},
      {"v3 no column listed",
       mrd3_file(v3_lines(v3_sensors, "_no"),
                 mrd3_record(7, {5, 10, 1}) + mrd3_record(7, {6, 11, 2})),
       {},
       {}},
  };
  for (const Tcase& c : cases) {
    const Ttemp_dir dir;
    const std::string path = put_file(dir, "cast.mrd", c.content);
    // The whole read of the same file is the reference for each partial read.
    const Tread_result whole = read_file(path);
    Tread_result part;
    init_opddata(part.data);
    read_mrd(path, part.data, part.msg, &c.only);
    // Only the cases named as failing expect a message from the whole read.
    EXPECT_EQ(whole.msg.empty(), std::string(c.what).find("failing") == std::string::npos)
        << c.what;
    EXPECT_EQ(part.msg, whole.msg) << c.what;
    EXPECT_EQ(part.data.names, c.names) << c.what;
    EXPECT_EQ(part.data.row_count, whole.data.row_count) << c.what;
    EXPECT_EQ(part.data.info_lines, whole.data.info_lines) << c.what;
    EXPECT_EQ(part.data.starttime, whole.data.starttime) << c.what;
    for (std::size_t k = 0; k < part.data.names.size(); ++k) {
      // find_column locates the same column in the whole read, so units and values can be
      // compared.
      const int col = find_column(whole.data, part.data.names[k]);
      ASSERT_GE(col, 0) << c.what;
      EXPECT_EQ(part.data.units[k], whole.data.units[static_cast<std::size_t>(col)]) << c.what;
      EXPECT_EQ(part.data.columns[k].values,
                whole.data.columns[static_cast<std::size_t>(col)].values)
          << c.what << " " << part.data.names[k];
    }
  }
}

// ---------------------------------------------------------------- calibration

TEST(ConvertRaw, FormulasOfEveryCode) {
  using C = Tcalibration;
  struct Tcase {
    Tcalibration code;
    std::array<double, 6> coef;
    std::int32_t offset;
    std::uint16_t word;
    double value;
  };
  const std::array<double, 6> c123456 = {1, 2, 3, 4, 5, 6};
  // The expected values follow x = word − offset. At x = 2, p sums c0..c4 times the powers of x
  // and subtracts c5 (1 + 4 + 12 + 32 + 80 − 6); nfc is c4 + c5 × (c0 + … + c3 x³); poly takes all
  // six terms. Offset 32768 moves words 0..65535 to −32768..32767.
  const std::vector<Tcase> cases = {
      {C::p, {0, 1, 0, 0, 0, 0}, 0, 1234, 1234},
      {C::p, {0, 1, 0, 0, 0, 10}, 0, 1234, 1224},
      {C::p, c123456, 0, 2, 1 + 4 + 12 + 32 + 80 - 6},
      {C::nfc, c123456, 0, 2, 5 + 6 * (1 + 4 + 12 + 32)},
      {C::poly, c123456, 0, 2, 1 + 4 + 12 + 32 + 80 + 192},
      {C::nlm, c123456, 0, 2, 321},
      {C::nle, c123456, 0, 2, 321},
      {C::rr2, c123456, 0, 2, 321},
      {C::rr4, c123456, 0, 2, 321},
      {C::o2, c123456, 0, 2, 321},
      {C::vo2, c123456, 0, 2, 321},
      {C::poly, c123456, 2, 0, 1 - 4 + 12 - 32 + 80 - 192},  // x = -2
      {C::p, {0, 1, 0, 0, 0, 0}, 32768, 0, -32768},
      {C::p, {0, 1, 0, 0, 0, 0}, 0, 65535, 65535},
      {C::p, {0, 1, 0, 0, 0, 0}, 32768, 65535, 32767},
      {C::poly, {0.5, 0.25, 0, 0, 0, 0}, 0, 3, 1.25},
  };
  for (const Tcase& c : cases) {
    Tsensorconf sensor;
    sensor.caltype = c.code;
    sensor.coef = c.coef;
    EXPECT_EQ(convert_raw(sensor, c.offset, c.word), c.value)
        << "code " << static_cast<int>(c.code) << " word " << c.word;
  }
}

TEST(ConvertRaw, SteinhartHartGivesDegreesCelsius) {
  // A common 10 kOhm NTC thermistor: 25 degC at 10 kOhm with these published coefficients.
  Tsensorconf sensor;
  sensor.caltype = Tcalibration::shh;
  sensor.coef = {1.129148e-3, 2.34125e-4, 0.0, 8.76741e-8, 0.0, 0.0};
  // Word 10000 with offset 0 gives a resistance of 10000, which these coefficients map to 25 degC
  // within 0.01.
  EXPECT_NEAR(convert_raw(sensor, 0, 10000), 25.0, 0.01);
  // Independent evaluation of the same formula.
  const double l = std::log(5000.0);
  // The same formula written out: 1 / (c0 + c1 ln R + c3 ln³ R) − 273.15, leaving out the zero c2
  // and c4.
  const double expected = 1.0 / (1.129148e-3 + 2.34125e-4 * l + 8.76741e-8 * l * l * l) - 273.15;
  EXPECT_NEAR(convert_raw(sensor, 0, 5000), expected, 1e-9);
}

TEST(ConvertRaw, FailuresGiveNaN) {
  struct Tcase {
    const char* what;
    Tcalibration code;
    std::array<double, 6> coef;
    std::int32_t offset;
    std::uint16_t word;
  };
  // The negative argument comes from offset 32768 with word 5, so x = −32763. All-zero
  // coefficients make the denominator zero, and each overflow case puts a huge coefficient on a
  // high power of 65535.
  const std::vector<Tcase> cases = {
      {"ln of zero", Tcalibration::shh, {1e-3, 0, 0, 0, 0, 0}, 0, 0},
      {"ln of a negative", Tcalibration::shh, {1e-3, 0, 0, 0, 0, 0}, 32768, 5},
      {"zero denominator", Tcalibration::shh, {0, 0, 0, 0, 0, 0}, 0, 100},
      {"denominator overflow", Tcalibration::shh, {0, 0, 0, 0, 0, 1e305}, 0, 65535},
      {"polynomial overflow", Tcalibration::poly, {0, 0, 0, 0, 0, 1e300}, 0, 65535},
      {"p overflow", Tcalibration::p, {0, 0, 0, 0, 1e300, 0}, 0, 65535},
      {"nfc overflow", Tcalibration::nfc, {0, 0, 0, 1e300, 0, 1e300}, 0, 65535},
  };
  for (const Tcase& c : cases) {
    Tsensorconf sensor;
    sensor.caltype = c.code;
    sensor.coef = c.coef;
    EXPECT_TRUE(std::isnan(convert_raw(sensor, c.offset, c.word))) << c.what;
  }
}

// ---------------------------------------------------------------- long casts

// Long casts take their values from per-sensor tables; they must match the direct
// conversion word for word, and a failing word must stop the reading at the same place.
TEST(MrdLongCast, ValuesEqualTheDirectConversion) {
  // 70000 samples pass the 65,536 mark from which tables are used, and the failing row 68000 lies
  // past that mark too.
  const int samples = 70000;
  const int failing_row = 68000;
  Tsensorconf press;
  press.caltype = Tcalibration::p;
  press.coef = {-5, 0.002, 1e-9, 0, 0, 0.5};
  Tsensorconf temp;
  temp.caltype = Tcalibration::shh;
  temp.coef = {1.129148e-3, 2.34125e-4, 0, 8.76741e-8, 0, 0};
  // Words run from 1 to 65535 and are never 0, so the shh logarithm fails only where the test
  // plants a 0.
  auto word = [](int i, int k) {
    return static_cast<std::uint16_t>(1 + (i * 7919 + k * 104729) % 65535);
  };
  for (bool fail : {false, true}) {
    const std::vector<std::string> lines = {
        "MRD4", "m,probe1,a", "s,1,press,dbar,p,-5,0.002,1e-9,0,0,0.5",
        "s,1,temp,degC,shh,1.129148e-3,2.34125e-4,0,8.76741e-8"};
    std::string v4;
    std::string v3;
    for (int i = 0; i < samples; ++i) {
      const std::uint16_t t = fail && i == failing_row ? 0 : word(i, 1);
      v4 += mrd4_record(1, {word(i, 0), t});
      v3 += mrd3_record(7, {word(i, 0), t});
    }
    // This extra sample is dropped, which leaves exactly 70000 rows when nothing fails.
    v3 += mrd3_record(7, {1, 1});  // the last sample is dropped
    // raw_no gives offset 0, matching version 4, whose values are compared with convert_raw at
    // offset 0.
    const std::vector<std::string> v3_header = {
        "raw_no", "x", "x", "1,T,1,p,press,dbar,-5,0.002,1e-9,0,0,0.5",
        "2,T,1,shh,temp,degC,1.129148e-3,2.34125e-4,0,8.76741e-8,0,0"};
    for (const int version : {4, 3}) {
      const std::string content = version == 4 ? mrd4_file(lines, v4) : mrd3_file(v3_header, v3);
      const Tread_result r = read_content(content);
      EXPECT_EQ(r.msg.empty(), !fail) << version;
      // One column read alone equals it read whole, and the other's failing word still fails
      // the file (press converts for every word and is then not decoded at all).
      for (const char* name : {"press", "TEMP"}) {
        const Ttemp_dir dir;
        // "TEMP" in upper case checks that the listed names ignore case.
        const std::vector<std::string> only = {name};
        Tread_result part;
        init_opddata(part.data);
        read_mrd(put_file(dir, "cast.mrd", content), part.data, part.msg, &only);
        EXPECT_EQ(part.msg.empty(), !fail) << version << name;
        ASSERT_EQ(part.data.row_count, r.data.row_count) << version << name;
        ASSERT_EQ(part.data.col_count, 1) << version << name;
        EXPECT_EQ(part.data.columns[0].values,
                  r.data.columns[static_cast<std::size_t>(find_column(r.data, name))].values)
            << version << name;
      }
      // A failure keeps the completed samples (version 4) or all counted rows (version 3).
      const int rows = !fail ? samples : version == 4 ? failing_row : samples + 1;
      ASSERT_EQ(r.data.row_count, rows) << version;
      const int checked = fail ? failing_row : samples;
      for (int i = 0; i < checked; ++i) {
        ASSERT_EQ(r.data.columns[0].values[i], convert_raw(press, 0, word(i, 0))) << i;
        ASSERT_EQ(r.data.columns[1].values[i], convert_raw(temp, 0, word(i, 1))) << i;
      }
      // In the failing row, press was stored before temp's word failed, and the next row was never
      // reached.
      if (fail && version == 3) {
        EXPECT_EQ(r.data.columns[0].values[failing_row],
                  convert_raw(press, 0, word(failing_row, 0)));
        EXPECT_EQ(r.data.columns[1].values[failing_row], missing_value);
        EXPECT_EQ(r.data.columns[0].values[failing_row + 1], missing_value);
      }
    }
  }
}

// From 65,536 samples on the values come from tables of every raw word. A calibration that
// overflows only for words the file never holds must neither fail the file nor leave a
// floating-point fault behind: the file reads the same with and without tables.
TEST(MrdLongCast, FailingTableEntriesOfAbsentWordsLeaveNoTrace) {
  // c4 = 1e300: words 0 to 10 convert, words from a few hundred on overflow.
  Tsensorconf steep;
  steep.caltype = Tcalibration::p;
  // Coefficient c4 = 1e300 on x⁴ overflows for large words but stays finite for the words 0 to 10
  // that the file holds.
  steep.coef = {0, 1, 0, 0, 1e300, 0};
  auto word = [](int i) { return static_cast<std::uint16_t>(i % 11); };
  struct Case {
    int version;
    int samples;  // version 4 builds tables from an estimated 65,536 rows, 26,215 records
  };
  // 60000 and 20000 samples stay below the table threshold, while 70000 is above it for both
  // versions.
  const Case cases[] = {{3, 60000}, {3, 70000}, {4, 20000}, {4, 70000}};
  for (const Case& c : cases) {
    std::string data;
    for (int i = 0; i < c.samples; ++i)
      data += c.version == 4 ? mrd4_record(1, {word(i)}) : mrd3_record(7, {word(i)});
    if (c.version == 3) data += mrd3_record(7, {0});  // the last sample is dropped
    const std::string file =
        c.version == 4 ? mrd4_file({"MRD4", "m,probe1,a", "s,1,x,u,p,0,1,0,0,1e300"}, data)
                       : mrd3_file({"raw_no", "x", "x", "1,T,1,p,x,u,0,1,0,0,1e300,0"}, data);
    // The flags are cleared so that only the read can raise them.
    std::feclearexcept(FE_ALL_EXCEPT);
    const Tread_result r = read_content(file);
    EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0) << c.samples;
    ASSERT_EQ(r.msg, "") << c.samples;
    ASSERT_EQ(r.data.row_count, c.samples);
    for (int i = 0; i < c.samples; ++i)
      ASSERT_EQ(r.data.columns[0].values[i], convert_raw(steep, 0, word(i))) << i;
  }
  std::feclearexcept(FE_ALL_EXCEPT);
  // Word 1000, which the file never holds, does overflow and raise the flag, so the clean state
  // above is not for lack of failing words.
  EXPECT_TRUE(std::isnan(convert_raw(steep, 0, 1000)));
  EXPECT_NE(std::fetestexcept(FE_OVERFLOW), 0) << "the absent words do fail";
  // Cleared again so no flag leaks into later tests.
  std::feclearexcept(FE_ALL_EXCEPT);
}

// ---------------------------------------------------------------- hostile input

TEST(MrdHostile, EveryTruncationOfAValidFileReadsOrFailsCleanly) {
  // Probe 2's shh sensor gets word 100, so every complete probe-2 record converts without failing.
  std::vector<std::string> v4_lines = {"MRD4", "m,probe1,a", "m,probe2,b", "s,1,x,u,p,0,1",
                                       "s,2,y,u,shh,1e-3,1e-4"};
  std::string v4_data;
  // Each round writes a probe-2 record, a probe-1 record and a text line, so cuts fall in every
  // kind of data.
  for (int i = 0; i < 6; ++i)
    v4_data += mrd4_record(2, {100}) + mrd4_record(1, {static_cast<std::uint16_t>(i)}) + "t\r\n";
  std::string v3_data;
  for (int i = 0; i < 6; ++i) v3_data += mrd3_record(7, {1, 2}) + mrd3_record(8, {3});
  for (const std::string& full :
       {mrd4_file(v4_lines, v4_data), mrd3_file(v3_lines(ordinary_sensors(9)), v3_data)}) {
    const Ttemp_dir dir;
    // Every prefix, from the empty file to the whole one, is written to its own file.
    for (std::size_t length = 0; length <= full.size(); ++length) {
      const std::string path =
          put_file(dir, std::to_string(length) + ".mrd", full.substr(0, length));
      const Tread_result r = read_file(path);
      // A failure must carry the common prefix with this path.
      if (!r.msg.empty()) {
        EXPECT_EQ(r.msg.rfind("input file: " + path + " ", 0), 0u) << length;
        continue;
      }
      // A success must give every column exactly row_count values.
      for (const Tdatacol& col : r.data.columns)
        EXPECT_EQ(col.values.size(), static_cast<std::size_t>(r.data.row_count));
    }
  }
}

TEST(MrdHostile, LongHeaderWithoutEndIsReportedNotLoaded) {
  // A large file of header-like text without the end marker: the scan reads it once.
  std::string text = "MRD4 garbage\r\n";
  while (text.size() < (8u << 20)) text += "EndOfHeade\rEndOfHeader\nm,probe1,x\r\n";
  const Ttemp_dir dir;
  // The 8 MiB of text repeat "EndOfHeade\r" and "EndOfHeader\n", which come close to the marker
  // but never form EndOfHeader followed by CR LF.
  const std::string path = put_file(dir, "g.mrd", text);
  const Tread_result r = read_file(path);
  EXPECT_EQ(r.msg,
            "input file: " + path + " not found (not an MRD file: no \"EndOfHeader\" line)");
}
