// Datasets as byte records: a round trip keeps every part, down to the bits of each number,
// and a record cut anywhere or with a count larger than its bytes is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "dataset/byte_record.h"

namespace {

Topddata sample() {
  Topddata d;
  init_opddata(d);
  d.starttime = 45365.25;
  d.latitude = -54.125;
  d.ship = "Poseidon \xe4";
  d.info_lines = {"## first", "", "m,latitude,54.5"};
  append_lines(d, 3);
  insert_column(d, 0, "press", "dbar",
                std::vector<double>{5.5, -0.0, std::numeric_limits<double>::denorm_min()});
  insert_column(d, 1, "label", column_text, "");
  d.columns[1].texts = {"a", "", "###"};
  insert_column(d, 2, "eps", "W/kg", std::vector<double>{missing_value, 1e-300, 2.0});
  return d;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  // An empty vector's data() may be null, which memcmp must not be given.
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

TEST(byte_record, dataset_round_trip_and_cut_records) {
  const Topddata d = sample();
  Tbyte_writer out;
  write_opddata(out, d);
  out.text("after");
  Tbyte_reader in{out.bytes};
  Topddata back;
  init_opddata(back);
  ASSERT_TRUE(read_opddata(in, back));
  EXPECT_EQ(in.text(), "after");
  EXPECT_TRUE(in.ok && in.rest.empty());
  EXPECT_EQ(back.starttime, d.starttime);
  EXPECT_EQ(back.latitude, d.latitude);
  EXPECT_EQ(back.longitude, missing_value);
  EXPECT_EQ(back.ship, d.ship);
  EXPECT_EQ(back.cruise, "");
  EXPECT_EQ(back.info_lines, d.info_lines);
  EXPECT_EQ(back.names, d.names);
  EXPECT_EQ(back.units, d.units);
  EXPECT_EQ(back.col_count, 3);
  EXPECT_EQ(back.row_count, 3);
  ASSERT_EQ(back.columns.size(), 3u);
  for (std::size_t c = 0; c < 3; ++c) {
    EXPECT_EQ(back.columns[c].kind, d.columns[c].kind) << c;
    EXPECT_EQ(back.columns[c].texts, d.columns[c].texts) << c;
    EXPECT_TRUE(same_bits(back.columns[c].values, d.columns[c].values)) << c;
  }
  // Every cut short of the whole dataset is refused.
  Tbyte_writer whole;
  write_opddata(whole, d);
  for (std::size_t length = 0; length < whole.bytes.size(); ++length) {
    Tbyte_reader cut{std::string_view(whole.bytes).substr(0, length)};
    Topddata partial;
    init_opddata(partial);
    EXPECT_FALSE(read_opddata(cut, partial)) << length << " of " << whole.bytes.size();
  }
}

TEST(byte_record, counts_beyond_the_bytes_left_are_refused) {
  Tbyte_writer out;
  out.number(std::numeric_limits<std::uint64_t>::max());
  out.number(1);
  Tbyte_reader texts{out.bytes};
  EXPECT_EQ(texts.text(), "");
  EXPECT_FALSE(texts.ok);
  Tbyte_reader items{out.bytes};
  EXPECT_EQ(items.count(1), 0u);
  EXPECT_FALSE(items.ok);
  EXPECT_EQ(items.number(), 0u);  // nothing more once refused
  Tbyte_reader fits{out.bytes};
  fits.rest.remove_prefix(8);
  EXPECT_EQ(fits.count(0), 1u);
  EXPECT_TRUE(fits.ok);
}

}  // namespace
