/*
 * Tests the calendar and date-time parsers against references built apart from the code under
 * test. Dates are day counts with day 0 at the epoch used in day_count, and times are fractions of
 * a day added to them, so day_count and clock_time can build expected values. encode_date is
 * checked on fixed points and on random triples against std::chrono. The rest covers
 * parse_mrd_date_time (value plus error code), parse_tob_date_time (value or
 * Tdate_conversion_error), and format_iso_date_time (rounding and round trip).
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "files/date_time.h"

namespace {

// Independent day count: the standard library's calendar.
double day_count(int y, int m, int d) {
  using namespace std::chrono;
  const sys_days date{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}};
  // Day 0 of the count, which encode_date must map to 0.0.
  const sys_days epoch{year{1899} / December / day{30}};
  return static_cast<double>((date - epoch).count());
}

// Fraction of a day: 12:00:00 gives 43200 / 86400 = 0.5.
double clock_time(int h, int m, int s) { return (h * 3600 + m * 60 + s) / 86400.0; }

TEST(EncodeDate, MatchesTheCalendar) {
  double date = 0;
  ASSERT_TRUE(encode_date(1899, 12, 30, date));
  EXPECT_EQ(date, 0.0);
  ASSERT_TRUE(encode_date(2003, 5, 12, date));
  EXPECT_EQ(date, 37753.0);
  ASSERT_TRUE(encode_date(1, 1, 1, date));
  EXPECT_EQ(date, -693593.0);
  ASSERT_TRUE(encode_date(9999, 12, 31, date));
  EXPECT_EQ(date, 2958465.0);

  std::mt19937 rng(1);
  // Days are drawn up to 31 for every month, so invalid dates such as April 31 also appear;
  // encode_date must refuse exactly the dates chrono rejects.
  std::uniform_int_distribution<int> year(1, 9999), month(1, 12), day(1, 31);
  for (int i = 0; i < 20000; ++i) {
    const int y = year(rng), m = month(rng), d = day(rng);
    const bool valid = std::chrono::year_month_day{std::chrono::year{y} / m / d}.ok();
    double got = -1;
    ASSERT_EQ(encode_date(y, m, d, got), valid) << y << '-' << m << '-' << d;
    if (valid) {
      ASSERT_EQ(got, day_count(y, m, d)) << y << '-' << m << '-' << d;
    }
  }
}

TEST(EncodeDate, RejectsInvalidDates) {
  const int cases[][3] = {{0, 1, 1},     {10000, 1, 1}, {2003, 0, 1},  {2003, 13, 1}, {2003, 1, 0},
                          {2003, 2, 29}, {1900, 2, 29}, {2003, 4, 31}, {2003, 1, 32}};
  for (const auto& c : cases) {
    double date = 0;
    EXPECT_FALSE(encode_date(c[0], c[1], c[2], date)) << c[0] << '-' << c[1] << '-' << c[2];
  }
  // 1900 is refused above as a century year, while 2000 (divisible by 400) and 2004 are leap
  // years.
  double date = 0;
  EXPECT_TRUE(encode_date(2000, 2, 29, date));
  EXPECT_TRUE(encode_date(2004, 2, 29, date));
}

TEST(EncodeTime, AcceptsOnlyAValidTimeOfDay) {
  double time = -1;
  ASSERT_TRUE(encode_time(12, 0, 0, time));
  EXPECT_EQ(time, 0.5);
  ASSERT_TRUE(encode_time(23, 59, 59, time));
  EXPECT_DOUBLE_EQ(time, clock_time(23, 59, 59));
  // Each field must stay in its clock range: hours 0–23, minutes and seconds 0–59.
  EXPECT_FALSE(encode_time(24, 0, 0, time));
  EXPECT_FALSE(encode_time(0, 60, 0, time));
  EXPECT_FALSE(encode_time(0, 0, 60, time));
  EXPECT_FALSE(encode_time(-1, 0, 0, time));
}

TEST(MrdDateTime, ReadsDayMonthYearAndTime) {
  struct Case {
    const char* text;
    int error;
    double value;
  };
  const double may12 = day_count(2003, 5, 12);
  // Error codes as the cases show them: 0 for success, 1 for empty or blank text, 2 when the date
  // fails (time kept), 3 when the time fails or is missing (date kept). Two-digit years 99 and 70
  // go to the 1900s, 69 to the 2000s.
  const Case cases[] = {
      {"Date 12.05.2003 14:33:12", 0, may12 + clock_time(14, 33, 12)},
      {"12-May-03 2:33:12 pm", 0, may12 + clock_time(14, 33, 12)},
      {"12.05.2003 12:15 pm", 0, may12 + clock_time(12, 15, 0)},
      {"12.05.2003 12:15 am", 0, may12 + clock_time(0, 15, 0)},
      {"12.05.2003 1:02:03 AM", 0, may12 + clock_time(1, 2, 3)},
      {"2003.05.12 14:33", 0, may12 + clock_time(14, 33, 0)},
      {"Start: 12 Mrz 99 08:00", 0, day_count(1999, 3, 12) + clock_time(8, 0, 0)},
      {"12 M\xC4R 69 08:00", 0, day_count(2069, 3, 12) + clock_time(8, 0, 0)},
      {"12 okt 70 08:00", 0, day_count(1970, 10, 12) + clock_time(8, 0, 0)},
      {"12 Dez 03 08:00", 0, day_count(2003, 12, 12) + clock_time(8, 0, 0)},
      {"12 Xyz 03 08:00", 0,
       day_count(2003, 1, 12) + clock_time(8, 0, 0)},  // unknown name: January
      {"12 Ma 03 08:00", 0, day_count(2003, 1, 12) + clock_time(8, 0, 0)},
      {"$C 5 2003 10:00", 0, may12 + clock_time(10, 0, 0)},                   // hexadecimal day
      {"ab 05 2003 10:00", 0, day_count(2003, 5, 1) + clock_time(10, 0, 0)},  // day not a number: 1
      {"12.05.2003", 3, 0.0},          // no time, and only three fields: no date either
      {"12.05.2003 25:00", 3, may12},  // time fails, date kept
      {"12.05.2003 14:33:12:00", 3, may12},
      {"12.13.2003 14:33", 2, clock_time(14, 33, 0)},  // date fails, time kept
      {"12 0 2003 10:00", 2, clock_time(10, 0, 0)},    // month 0 stays 0
      {"31.02.2003 noon", 2, 0.0},                     // both fail: 2 wins
      {"", 1, 0.0},
      {"  \t ", 1, 0.0},
      {"pm", 3, 0.0},
  };
  for (const Case& c : cases) {
    int error = -1;
    const double value = parse_mrd_date_time(c.text, error);
    EXPECT_EQ(error, c.error) << c.text;
    // Compared to within 1e-9 day, about 86 microseconds.
    EXPECT_NEAR(value, c.value, 1e-9) << c.text;
  }
}

TEST(TobDateTime, ReadsTheUsualForms) {
  struct Case {
    const char* text;
    double value;
  };
  const double may12 = day_count(2003, 5, 12);
  // Two-digit years are never expanded, and an "am" or "pm" inside any word shifts the hour, so
  // 14:33 in the Amrum line becomes 2:33.
  const Case cases[] = {
      {"12.05.2003 14:33:12", may12 + clock_time(14, 33, 12)},
      {"05/12/2003", may12},
      {"2003-05-12", may12},
      {"12 may 2003 14:33", may12 + clock_time(14, 33, 0)},
      {"12. Mai 2003", may12},
      {"12 M\xE4rz 2003", day_count(2003, 3, 12)},
      {"2003 12 MAY", may12},  // day > 31: swapped with the year
      {"Station Amrum 12.05.2003 14:33", may12 + clock_time(2, 33, 0)},  // "am" inside a word
      {"12.05.2003 2:33 pm", may12 + clock_time(14, 33, 0)},
      {"12.05.2003 12:30 am", may12 + clock_time(0, 30, 0)},
      {"12.05.2003 1:2:3", may12 + clock_time(1, 2, 3)},
      {"Time: 12.05.2003 14:33", may12 + clock_time(14, 33, 0)},  // the label is a time field too
      {"12.05.2003 :", may12},
      {"2003-05/12", may12},              // "-" decides after "/"
      {"12.05-2003", may12},              // "-" decides after ".", then day and year are swapped
      {"12.05.03", day_count(3, 5, 12)},  // no two-digit year expansion
      {"date,12,may,2003", may12},
  };
  for (const Case& c : cases) {
    double value = -1;
    EXPECT_NO_THROW(value = parse_tob_date_time(c.text)) << c.text;
    EXPECT_NEAR(value, c.value, 1e-9) << c.text;
  }
}

TEST(TobDateTime, FailsWithADateOrTimeConversionError) {
  struct Case {
    const char* text;
    const char* kind;
  };
  // The message must contain "invalid date" or "invalid time" and the whole input text.
  const Case cases[] = {
      {"no digits here", "date"},
      {"", "date"},
      {"1.2.3.4", "date"},          // four numbers
      {"12 05 2003", "date"},       // three numbers without a separator
      {"2003", "date"},             // one number
      {"12 M\xC4RZ 2003", "date"},  // the capital is not folded: no month
      {"31.02.2003", "date"},
      {"12.05.2003 25:61", "time"},
      {"12.05.2003 14:33 99:00", "time"},  // every time field must be valid
      {"12:60", "time"},
  };
  for (const Case& c : cases) {
    try {
      parse_tob_date_time(c.text);
      ADD_FAILURE() << "no error for \"" << c.text << '"';
    } catch (const Tdate_conversion_error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(std::string("invalid ") + c.kind), std::string::npos) << what;
      EXPECT_NE(what.find(c.text), std::string::npos) << what;
    }
  }
}

TEST(IsoDateTime, RoundsToTheSecondAndRoundTrips) {
  // Values are rounded to the nearest second.
  EXPECT_EQ(format_iso_date_time(37753.0 + clock_time(14, 33, 12)), "2003-05-12T14:33:12");
  EXPECT_EQ(format_iso_date_time(0.0), "1899-12-30T00:00:00");
  // -0.75 is one day back plus 0.25 day, hence 06:00 on the day before day 0.
  EXPECT_EQ(format_iso_date_time(-0.75), "1899-12-29T06:00:00");
  // 0.2 s before midnight rounds up into the next day.
  EXPECT_EQ(format_iso_date_time(37753.0 + (86400 - 0.2) / 86400), "2003-05-13T00:00:00");
  EXPECT_EQ(format_iso_date_time(2958465.5), "9999-12-31T12:00:00");
  // Beyond the last day of year 9999 the value prints as a plain number, and NaN prints as NAN.
  EXPECT_EQ(format_iso_date_time(3e6), "3000000");
  EXPECT_EQ(format_iso_date_time(NAN), "NAN");

  std::mt19937 rng(2);
  // Days stop at 28, so every draw is a valid date; seconds reuse the minute distribution, 0–59.
  std::uniform_int_distribution<int> year(1900, 2100), month(1, 12), day(1, 28), hour(0, 23),
      minute(0, 59);
  for (int i = 0; i < 2000; ++i) {
    const int y = year(rng), mo = month(rng), d = day(rng), h = hour(rng), mi = minute(rng),
              s = minute(rng);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%04d-%02d-%02dT%02d:%02d:%02d", y, mo, d, h, mi, s);
    double date = 0, time = 0;
    ASSERT_TRUE(encode_date(y, mo, d, date));
    ASSERT_TRUE(encode_time(h, mi, s, time));
    ASSERT_EQ(format_iso_date_time(date + time), expected);
  }
}

}  // namespace
