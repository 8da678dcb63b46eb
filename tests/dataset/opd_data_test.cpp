/*
 * Exercises the dataset operations from opd_data.h: cutting rows, inserting, deleting and
 * reordering columns, switching a column between numbers and text, clearing, freeing, appending
 * rows and finding columns by name. Most tests build a dataset with init_opddata, append_lines and
 * insert_column, apply one operation, and then check both the result and the shape rules through
 * expect_invariants. numbered_dataset gives cells whose values show which original row they came
 * from, so any cut or shift can be traced. Rows are added before columns, so each new column is
 * created with row_count cells and can be written by index.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/opd_data.h"

namespace {

// Every column has exactly row_count cells and the three lists agree with col_count.
void expect_invariants(const Topddata& data) {
  // A failed ASSERT returns only from this helper, so the calling test keeps running but the
  // per-column checks below are skipped.
  ASSERT_EQ(static_cast<std::size_t>(data.col_count), data.columns.size());
  ASSERT_EQ(data.names.size(), data.columns.size());
  ASSERT_EQ(data.units.size(), data.columns.size());
  for (const Tdatacol& col : data.columns) {
    // A column keeps its cells in only one of its two lists, chosen by its kind, and the other
    // list must stay empty.
    if (col.kind == column_text) {
      EXPECT_EQ(col.texts.size(), static_cast<std::size_t>(data.row_count));
      EXPECT_TRUE(col.values.empty());
    } else {
      EXPECT_EQ(col.values.size(), static_cast<std::size_t>(data.row_count));
      EXPECT_TRUE(col.texts.empty());
    }
  }
}

// A dataset with `rows` rows: numeric column "a" holding the row index, text column "t"
// holding "r<index>".
Topddata numbered_dataset(int rows) {
  Topddata data;
  init_opddata(data);
  // Rows come first so each column below is created with `rows` cells; the loop then writes by
  // index without resizing.
  append_lines(data, rows);
  insert_column(data, 0, "a", column_numeric, "m");
  insert_column(data, 1, "t", column_text, "");
  for (int i = 0; i < rows; ++i) {
    // Row i holds i and "ri", so after a cut the first kept value names the first kept original
    // row.
    data.columns[0].values[i] = i;
    data.columns[1].texts[i] = "r" + std::to_string(i);
  }
  return data;
}

TEST(OpdData, MissingValueHasItsBitPattern) {
  std::uint64_t bits;
  std::memcpy(&bits, &missing_value, sizeof bits);
  EXPECT_EQ(bits, 0xC197D783FC000000ULL);
  EXPECT_EQ(missing_text, "###");
  EXPECT_FALSE(is_valid(missing_value));
  EXPECT_TRUE(is_valid(-99999999.000001));
}

TEST(OpdData, KeepLinesCutsToTheRequestedRange) {
  struct Case {
    int first, last;
    int rows_left;
    int first_value;  // value of the first kept row, -1 when unchanged
  };
  // Ranges are inclusive and are taken against the 20 rows 0..19. For example, {5, 9} keeps rows 5
  // to 9, which is 5 rows starting at value 5. {5, 1000} is cut to a last row of 19, which leaves
  // 15 rows.
  const Case cases[] = {
      {5, 1000, 15, 5},  // runs past the end: cut to the last row
      {5, 9, 5, 5},      //
      {19, 19, 1, 19},   // the former last row alone
      {0, 19, 20, 0},    //
      {0, -1, 20, -1},   // empty range: unchanged
      {3, 2, 20, -1},    // empty range: unchanged
      {-1, 4, 20, -1},   // negative first: unchanged
      {20, 25, 20, -1},  // starts past the end: unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("keep_lines(" + std::to_string(c.first) + ", " + std::to_string(c.last) + ")");
    Topddata data = numbered_dataset(20);
    keep_lines(data, c.first, c.last);
    expect_invariants(data);
    ASSERT_EQ(data.row_count, c.rows_left);
    // When the range changes nothing, row i must still hold i, so the expected start is 0.
    const int start = c.first_value < 0 ? 0 : c.first_value;
    for (int i = 0; i < c.rows_left; ++i) {
      EXPECT_EQ(data.columns[0].values[i], start + i);
      EXPECT_EQ(data.columns[1].texts[i], "r" + std::to_string(start + i));
    }
  }
}

TEST(OpdData, KeepLinesShortensATextListThatWasAlreadyShort) {
  Topddata data = numbered_dataset(20);
  // This deliberately breaks the invariant. keep_lines cuts the numeric list to 10 but leaves the
  // 3-entry list at 3, so it never pads a short list back up to row_count.
  data.columns[1].texts.resize(3);
  keep_lines(data, 0, 9);
  EXPECT_EQ(data.row_count, 10);
  EXPECT_EQ(data.columns[0].values.size(), 10u);
  EXPECT_EQ(data.columns[1].texts.size(), 3u);
}

TEST(OpdData, InsertColumnPlacesNameUnitAndCells) {
  Topddata data;
  init_opddata(data);
  append_lines(data, 4);
  insert_column(data, 0, "press", column_numeric, "dbar");
  insert_column(data, 7, "temp", column_numeric, "degC");  // beyond the end: appended
  insert_column(data, 2, "label", column_text, "");        // == col_count: appended
  insert_column(data, 0, "first", column_numeric, "s");    // before everything
  insert_column(data, 2, "mid", column_text, "x");
  expect_invariants(data);
  // Each index counts against the list as it stands at that call. For example, "mid" at 2 lands
  // after "first" and "press" and pushes "temp" and "label" along.
  EXPECT_EQ(data.names, (std::vector<std::string>{"first", "press", "mid", "temp", "label"}));
  EXPECT_EQ(data.units, (std::vector<std::string>{"s", "dbar", "x", "degC", ""}));
  for (const Tdatacol& col : data.columns) {
    if (col.kind == column_text) {
      for (const std::string& t : col.texts) EXPECT_EQ(t, missing_text);
    } else {
      for (double v : col.values) EXPECT_EQ(v, missing_value);
    }
  }
  // Only the two columns inserted as column_text hold texts, and they hold missing_text. The
  // numeric ones hold missing_value.
  EXPECT_EQ(data.columns[2].kind, column_text);
  EXPECT_EQ(data.columns[4].kind, column_text);

  // A computed column goes in at the same places, with its values as they are.
  insert_column(data, 1, "vel", "m/s", {1.5, -2.0, 0.0, missing_value});
  // column_storage gives an empty vector with room for at least 4 values. It is filled by
  // push_back and moved into the new column.
  std::vector<double> time = column_storage(4);
  EXPECT_GE(time.capacity(), 4u);
  EXPECT_TRUE(time.empty());
  for (double t : {0.0, 0.5, 1.0, 1.5}) time.push_back(t);
  // Index 9 is past col_count 6, so the column is appended as the last one.
  insert_column(data, 9, "Time", "s", std::move(time));
  expect_invariants(data);
  EXPECT_EQ(data.names,
            (std::vector<std::string>{"first", "vel", "press", "mid", "temp", "label", "Time"}));
  EXPECT_EQ(data.units[1], "m/s");
  EXPECT_EQ(data.columns[1].kind, column_numeric);
  EXPECT_EQ(data.columns[1].values, (std::vector<double>{1.5, -2.0, 0.0, missing_value}));
  EXPECT_EQ(data.columns[6].values, (std::vector<double>{0.0, 0.5, 1.0, 1.5}));
}

// insert_columns_reversed works on a reversed column list but must give what successive
// insert_column calls give on the normal order. Each position counts against the list after the
// earlier insertions. The return value counts the positions at or past col_count at that moment.
// For example, with 5 columns, positions 2, 3, 7, 9 insert twice (making 7 columns), then 7 equals
// col_count and 9 exceeds 8, so 2 are appended.
TEST(OpdData, ReversedInsertionMatchesSuccessiveInsertColumnCalls) {
  struct Case {
    const char* what;
    int existing;  // columns "c0".."c<n-1>" before the insertion
    std::vector<std::size_t> positions;
    std::size_t appended;
  };
  // The list starts with the two columns "a" and "t".
  const std::vector<Case> cases = {
      {"after the first two", 0, {2, 3, 4}, 3},
      {"before the first columns", 5, {0, 1}, 0},
      {"spread through the list", 6, {1, 3, 4, 8}, 0},
      {"some inserted, the rest appended", 3, {2, 3, 7, 9}, 2},
      {"one left of the end, then appended", 2, {2, 5}, 1},
      {"nothing", 4, {}, 0},
  };
  for (const Case& c : cases) {
    Topddata expected = numbered_dataset(3);  // "a" and "t", with their cells
    for (int k = 0; k < c.existing; ++k)
      insert_column(expected, expected.col_count, "c" + std::to_string(k), column_numeric,
                    "u" + std::to_string(k));
    // Copying before the extra insertions lets both datasets start from the same columns and
    // cells.
    Topddata reversed = expected;
    reverse_columns(reversed);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < c.positions.size(); ++i) names.push_back("n" + std::to_string(i));
    // The views point into `names`, which stays alive for the whole iteration.
    const std::vector<std::string_view> views(names.begin(), names.end());
    EXPECT_EQ(insert_columns_reversed(reversed, c.positions, views), c.appended) << c.what;
    // Reversing again restores the normal order so it can be compared column by column with
    // `expected`.
    reverse_columns(reversed);
    for (std::size_t i = 0; i < c.positions.size(); ++i)
      insert_column(expected, static_cast<int>(c.positions[i]), names[i], column_numeric, "");
    expect_invariants(reversed);
    EXPECT_EQ(reversed.names, expected.names) << c.what;
    EXPECT_EQ(reversed.units, expected.units) << c.what;
    ASSERT_EQ(reversed.columns.size(), expected.columns.size()) << c.what;
    for (std::size_t k = 0; k < expected.columns.size(); ++k) {
      EXPECT_EQ(reversed.columns[k].kind, expected.columns[k].kind) << c.what << " " << k;
      EXPECT_EQ(reversed.columns[k].values, expected.columns[k].values) << c.what << " " << k;
      EXPECT_EQ(reversed.columns[k].texts, expected.columns[k].texts) << c.what << " " << k;
    }
  }
}

TEST(OpdData, DeleteColumnIgnoresIndexesOutOfRange) {
  Topddata data = numbered_dataset(3);
  // Both -1 and col_count are outside 0..col_count-1, so neither removes anything.
  delete_column(data, -1);
  delete_column(data, data.col_count);
  EXPECT_EQ(data.col_count, 2);
  delete_column(data, 0);
  expect_invariants(data);
  EXPECT_EQ(data.names, std::vector<std::string>{"t"});
  EXPECT_EQ(data.units, std::vector<std::string>{""});
  EXPECT_EQ(data.columns[0].texts[2], "r2");
}

// Conversion follows parse_number. Leading spaces are allowed, but trailing spaces, a decimal
// comma, the missing text and empty cells all give missing_value.
TEST(OpdData, TextColumnToNumericFollowsTheNumberRule) {
  const std::vector<std::pair<std::string, double>> cells = {
      {" 12.5", 12.5},        {"12.5 ", missing_value},
      {"1,5", missing_value}, {" ### ", missing_value},
      {"###", missing_value}, {"1e3", 1000.0},
      {"-.5", -0.5},          {"", missing_value},
      {"abc", missing_value}, {"+7", 7.0},
  };
  Topddata data;
  init_opddata(data);
  // The text list is then cut to the cells, so the conversion must fill the two rows past it with
  // missing_value.
  append_lines(data, static_cast<int>(cells.size()) + 2);  // two rows beyond the text list
  insert_column(data, 0, "c", column_text, "");
  data.columns[0].texts.resize(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) data.columns[0].texts[i] = cells[i].first;
  toggle_column_kind(data, 0);
  expect_invariants(data);
  ASSERT_EQ(data.columns[0].kind, column_numeric);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    SCOPED_TRACE("\"" + cells[i].first + "\"");
    EXPECT_EQ(data.columns[0].values[i], cells[i].second);
  }
  EXPECT_EQ(data.columns[0].values[cells.size()], missing_value);
  EXPECT_EQ(data.columns[0].values[cells.size() + 1], missing_value);
}

TEST(OpdData, NumericColumnToTextAndBack) {
  Topddata data;
  init_opddata(data);
  append_lines(data, 4);
  insert_column(data, 0, "v", column_numeric, "");
  data.columns[0].values = {1.5, missing_value, -0.00123, 0.0};
  // Numbers become exponent text with 12 significant digits, and missing_value becomes "###".
  // These values survive that form, so converting back gives them exactly.
  toggle_column_kind(data, 0);
  expect_invariants(data);
  EXPECT_EQ(data.columns[0].texts,
            (std::vector<std::string>{"1.50000000000E+0", "###", "-1.23000000000E-3",
                                      "0.00000000000E+0"}));
  toggle_column_kind(data, 0);
  expect_invariants(data);
  EXPECT_EQ(data.columns[0].values, (std::vector<double>{1.5, missing_value, -0.00123, 0.0}));
  // Index 1 equals col_count and -1 is negative; both are ignored.
  toggle_column_kind(data, 1);  // out of range: nothing
  toggle_column_kind(data, -1);
  EXPECT_EQ(data.columns[0].kind, column_numeric);
}

TEST(OpdData, ClearKeepsShipAndCruiseInitLeavesThemAsTheyAre) {
  Topddata data = numbered_dataset(5);
  data.ship = "Poseidon";
  data.cruise = "P400";
  data.starttime = 40000.5;
  data.latitude = 54.3;
  data.depth = 80;
  data.info_lines = {"header"};
  // clear resets the header numbers to missing_value and empties the lines and columns but keeps
  // ship and cruise.
  clear_opddata(data);
  expect_invariants(data);
  EXPECT_EQ(data.ship, "Poseidon");
  EXPECT_EQ(data.cruise, "P400");
  EXPECT_EQ(data.starttime, missing_value);
  EXPECT_EQ(data.latitude, missing_value);
  EXPECT_EQ(data.longitude, missing_value);
  EXPECT_EQ(data.depth, missing_value);
  EXPECT_TRUE(data.info_lines.empty());
  EXPECT_EQ(data.col_count, 0);
  EXPECT_EQ(data.row_count, 0);

  // A freshly initialised dataset has empty ship and cruise texts.
  Topddata fresh;
  init_opddata(fresh);
  EXPECT_TRUE(fresh.ship.empty());
  EXPECT_TRUE(fresh.cruise.empty());
  EXPECT_EQ(fresh.starttime, missing_value);
}

TEST(OpdData, FreeReleasesListsButNotHeaderValues) {
  Topddata data = numbered_dataset(5);
  data.starttime = 1.25;
  free_opddata(data);
  EXPECT_TRUE(data.columns.empty());
  EXPECT_TRUE(data.names.empty());
  // A capacity of 0 shows the column list's memory is released, not just emptied. The header
  // values stay as they were.
  EXPECT_EQ(data.columns.capacity(), 0u);
  EXPECT_EQ(data.starttime, 1.25);
}

TEST(OpdData, AppendLinesAddsMissingCells) {
  Topddata data = numbered_dataset(2);
  // New rows get missing_value in numeric columns and missing_text in text columns, while existing
  // cells keep their place.
  append_lines(data, 3);
  expect_invariants(data);
  EXPECT_EQ(data.row_count, 5);
  EXPECT_EQ(data.columns[0].values[1], 1.0);
  EXPECT_EQ(data.columns[0].values[4], missing_value);
  EXPECT_EQ(data.columns[1].texts[1], "r1");
  EXPECT_EQ(data.columns[1].texts[4], missing_text);
  // Appending zero rows changes nothing.
  append_lines(data, 0);
  EXPECT_EQ(data.row_count, 5);
}

TEST(OpdData, FindColumnIgnoresLetterCaseAndTakesTheFirstMatch) {
  Topddata data;
  init_opddata(data);
  for (const char* name : {"Press", "temp", "TEMP", "\xC4rger", "Shear1"})
    insert_column(data, data.col_count, name, column_numeric, "");
  struct Case {
    const char* name;
    int index;
  };
  // Matching ignores case, for high bytes too. "Temp" finds index 1, not the later "TEMP". A
  // prefix, a trailing space or an empty name gives -1.
  const Case cases[] = {{"press", 0},  {"PRESS", 0},    {"Temp", 1}, {"\xE4RGER", 3},
                        {"shear", -1}, {"shear1 ", -1}, {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(find_column(data, c.name), c.index) << c.name;
}

}  // namespace
