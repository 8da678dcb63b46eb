/*
 * Tests the text rules that datasets are read and written with. These cover splitting and joining
 * comma-separated fields with quotes, splitting lines, strict parsing of decimal numbers and of
 * decimal or hex integers, the exponent, general and fixed number forms, trimming and
 * case-insensitive comparison. Most tests run a table of cases under SCOPED_TRACE, using show() so
 * control and high bytes appear as hex escapes. Randomised tests use fixed seeds so failures
 * repeat, and they check the formatters against the C library's snprintf and strtod.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dataset/opd_data.h"
#include "dataset/text_rules.h"

namespace {

using Texts = std::vector<std::string>;

std::string show(const std::string& text) {
  std::string out;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Bytes below 32 and from 127 upward are written as \xHH. buf holds those four characters plus
    // the terminating NUL.
    if (u < 32 || u >= 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      out += buf;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

TEST(CommaText, SplitFollowsTheCommaRules) {
  struct Case {
    std::string text;
    Texts fields;
  };
  // The table sets the rules. Spaces separate fields like commas, and a comma with spaces around
  // it is still one break. Two commas make an empty field. A trailing comma adds nothing, but a
  // leading one adds an empty first field. Quotes group text, a doubled quote inside them is one
  // quote, and an unclosed quote runs to the end. Control bytes separate fields, and a NUL ends
  // the text.
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"a,b,c", {"a", "b", "c"}},
      {"a b  c", {"a", "b", "c"}},
      {"  a , b ,c  ", {"a", "b", "c"}},
      {"a,,b", {"a", "", "b"}},
      {"a , , b", {"a", "", "b"}},
      {"a,\t,b", {"a", "", "b"}},
      {"a,b,", {"a", "b"}},
      {"a,b, ", {"a", "b"}},
      {",a", {"", "a"}},
      {",", {""}},
      {"\"x y\",z", {"x y", "z"}},
      {"\"a,b\" c", {"a,b", "c"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"\"", {""}},
      {"\"\",\"\"", {"", ""}},
      {"\"ab\"cd", {"ab", "cd"}},
      {"\"open end", {"open end"}},
      {std::string("a\x01"
                   "b\x1F"
                   "c"),
       {"a", "b", "c"}},
      {std::string("a b\0c d", 7), {"a", "b"}},
      {"; Datasets", {";", "Datasets"}},
      {"\xE4"
       "r,\xB0"
       "C",
       {"\xE4"
        "r",
        "\xB0"
        "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.text));
    EXPECT_EQ(split_comma_text(c.text), c.fields);
  }
}

TEST(CommaText, SplitIntoReusedFieldsNeverShrinksTheList) {
  Texts fields;
  // The list is reused: a shorter split overwrites the first entries but keeps the old size, so
  // callers must use the returned count, not fields.size().
  EXPECT_EQ(split_comma_fields("1 2 3 4 5", fields), 5u);
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(split_comma_fields("x,\"y z\"", fields), 2u);
  EXPECT_EQ(fields.size(), 5u);
  EXPECT_EQ(fields[0], "x");
  EXPECT_EQ(fields[1], "y z");
  EXPECT_EQ(split_comma_fields("", fields), 0u);
}

TEST(CommaText, JoinQuotesWhereNeeded) {
  struct Case {
    Texts entries;
    std::string text;
  };
  // An entry is quoted when it contains a space, tab, comma, quote or control byte, and inner
  // quotes are doubled. High bytes and 0x7F stay bare.
  const Case cases[] = {
      {{}, ""},
      {{"a"}, "a"},
      {{"a", "b"}, "a,b"},
      {{"a b"}, "\"a b\""},
      {{"x,y", "z"}, "\"x,y\",z"},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"", "a"}, ",a"},
      {{"tab\there"}, "\"tab\there\""},
      {{"\x01"}, "\"\x01\""},
      {{"\xE4", "\x7F"}, "\xE4,\x7F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.text));
    EXPECT_EQ(join_comma_text(c.entries), c.text);
  }
}

// Any list whose last entry is not empty survives a join and a split unchanged (an empty
// last entry becomes a trailing comma, which adds nothing).
TEST(CommaText, JoinThenSplitRoundTrips) {
  std::mt19937 rng(7);
  // The alphabet mixes plain letters with every character the split and join rules treat
  // specially, including high bytes.
  const std::string alphabet = std::string("ab,\" \t\x01;[]\xE4\xB0") + "xyz";
  std::uniform_int_distribution<int> length(0, 6), count(1, 6);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (int round = 0; round < 2000; ++round) {
    Texts entries(static_cast<std::size_t>(count(rng)));
    for (std::string& e : entries) {
      const int n = length(rng);
      for (int i = 0; i < n; ++i) e.push_back(alphabet[pick(rng)]);
    }
    // An empty last entry would join to a trailing comma, which split drops, so it is replaced to
    // keep the round trip exact.
    if (entries.back().empty()) entries.back() = "z";
    const std::string joined = join_comma_text(entries);
    ASSERT_EQ(split_comma_text(joined), entries) << show(joined);
  }
}

TEST(LineSplit, BreaksAtCrLfCrAndLfAndStopsAtNul) {
  struct Case {
    std::string text;
    Texts lines;
  };
  // CR LF is one break, and a lone CR or LF is one break each. A final break adds no empty line.
  // "a\r\r\nb" is CR then CR LF, which gives one empty line. A NUL ends the text.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\r\n", {"a"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {" x \r\n\ty", {" x ", "\ty"}},
      {std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
      {std::string("\0a", 2), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.text));
    EXPECT_EQ(split_lines(c.text), c.lines);
    Texts visited;
    // for_each_line must visit exactly the lines split_lines returns.
    for_each_line(c.text, [&](std::string_view line) { visited.emplace_back(line); });
    EXPECT_EQ(visited, c.lines);
  }
}

TEST(NumberText, AcceptsOnlyTheDecimalForm) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // Only leading spaces are allowed, not tabs. Then come an optional sign and digits with an
  // optional point, and at least one digit is required. An exponent needs digits too, and nothing
  // may follow. Overflow such as 1e400 is refused, while underflow such as 1e-400 reads as 0.
  const Case cases[] = {
      {"0", true, 0.0},
      {"12.5", true, 12.5},
      {" 12.5", true, 12.5},
      {"   -3", true, -3.0},
      {"+1", true, 1.0},
      {"1.", true, 1.0},
      {".5", true, 0.5},
      {"-.5", true, -0.5},
      {"1e3", true, 1000.0},
      {"1E-3", true, 0.001},
      {"1.5e+10", true, 1.5e10},
      {"00012", true, 12.0},
      {"1e-400", true, 0.0},
      {"-99999999", true, missing_value},
      {"", false, 0},
      {" ", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {".", false, 0},
      {"-.", false, 0},
      {"e5", false, 0},
      {"1e", false, 0},
      {"1e+", false, 0},
      {"12.5 ", false, 0},
      {"1,5", false, 0},
      {"\t1", false, 0},
      {"1.2.3", false, 0},
      {"--1", false, 0},
      {"+-1", false, 0},
      {"1e400", false, 0},
      {"0x10", false, 0},
      {"inf", false, 0},
      {"nan", false, 0},
      {"1d3", false, 0},
      {"1 2", false, 0},
  };
  for (const Case& c : cases) {
    // The -42 sentinel shows a failed parse leaves the output untouched.
    double v = -42.0;
    EXPECT_EQ(parse_number(c.text, v), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(v, c.value) << '"' << c.text << '"';
    } else {
      EXPECT_EQ(v, -42.0) << "value changed on failure: \"" << c.text << '"';
    }
  }
}

TEST(NumberText, SubnormalValuesKeepTheirValue) {
  double v = 0;
  // The smallest subnormal must come back exactly, not flushed to zero.
  ASSERT_TRUE(parse_number("4.9e-324", v));
  EXPECT_EQ(v, std::numeric_limits<double>::denorm_min());
}

TEST(NumberText, ReadsBackWhatTheExponentFormWrites) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-300, 300);
  for (int i = 0; i < 5000; ++i) {
    const double v = mantissa(rng) * std::pow(10.0, exponent(rng));
    double back = 0;
    const std::string text = format_exponent(v);
    ASSERT_TRUE(parse_number(text, back)) << text;
    // Twelve significant digits with a leading digit of 1 to 9 are off by at most half a unit in
    // the 12th digit, which is at most 5e-12 relative.
    EXPECT_NEAR(back, v, std::fabs(v) * 5e-12) << text;
  }
}

TEST(IntegerText, AcceptsDecimalAndHexadecimal) {
  struct Case {
    const char* text;
    bool ok;
    long long value;
  };
  // Hex takes a '$', 'x', 'X' or "0x" prefix after the sign, never a sign after the prefix. Values
  // must fit a 32-bit signed int, so 2147483648 is refused while -2147483648 is accepted.
  const Case cases[] = {
      {"0", true, 0},
      {"42", true, 42},
      {" 42", true, 42},
      {"05", true, 5},
      {"-7", true, -7},
      {"+7", true, 7},
      {"$1F", true, 31},
      {"x1f", true, 31},
      {"X10", true, 16},
      {"0x10", true, 16},
      {"-$10", true, -16},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483648LL},
      {"", false, 0},
      {" ", false, 0},
      {"-", false, 0},
      {"--5", false, 0},
      {"+-5", false, 0},
      {"-+5", false, 0},
      {"5 ", false, 0},
      {"1.0", false, 0},
      {"$", false, 0},
      {"x", false, 0},
      {"$-1", false, 0},
      {"x+1", false, 0},
      {"2147483648", false, 0},
      {"1e3", false, 0},
      {"abc", false, 0},
      {"0x", false, 0},
      {"12:30", false, 0},
  };
  for (const Case& c : cases) {
    long long v = -42;
    EXPECT_EQ(parse_integer(c.text, v), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(v, c.value) << '"' << c.text << '"';
    }
  }
}

TEST(ExponentForm, WritesTwelveSignificantDigits) {
  struct Case {
    double value;
    const char* text;
  };
  // One digit, a point, eleven decimals and an unpadded signed exponent. Negative zero loses its
  // sign. Rounding 9.9999999999996 to 12 digits gives 10.0000000000, which carries into the
  // exponent as 1.00000000000E+1.
  const Case cases[] = {
      {0.0, "0.00000000000E+0"},
      {-0.0, "0.00000000000E+0"},
      {1.5, "1.50000000000E+0"},
      {-0.00123, "-1.23000000000E-3"},
      {1024.0, "1.02400000000E+3"},
      {1013.25, "1.01325000000E+3"},
      {-0.5, "-5.00000000000E-1"},
      {1.5e-10, "1.50000000000E-10"},
      {missing_value, "-9.99999990000E+7"},
      {0.1, "1.00000000000E-1"},
      {123456789012345.0, "1.23456789012E+14"},
      {9.9999999999996, "1.00000000000E+1"},  // rounding carries into the exponent
      {-9.9999999999996e-7, "-1.00000000000E-6"},
      // The double nearest to 9.999999999995 is 9.99999999999499955..., below the half.
      {9.999999999995, "9.99999999999E+0"},
      {1e300, "1.00000000000E+300"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841E-324"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_exponent(c.value), c.text);
    std::string out = "x";
    // append_exponent adds to the end of existing text instead of replacing it.
    append_exponent(out, c.value);
    EXPECT_EQ(out, std::string("x") + c.text);
  }
}

// The C library's "%.11E" rounds exactly too; it differs only in writing at least two
// exponent digits, which are dropped here.
std::string c_library_exponent(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.11E", v);
  std::string text(buf);
  const std::size_t e = text.find('E');
  // For example, "1.50000000000E+05" has e = 13, so digits starts at 15. The loop skips one '0'
  // and stops at '5', and erasing that one character gives "E+5". A lone "0" exponent digit is
  // kept because the loop stops before the last character.
  std::size_t digits = e + 2;
  while (digits + 1 < text.size() && text[digits] == '0') ++digits;
  text.erase(e + 2, digits - (e + 2));
  return text;
}

TEST(ExponentForm, AgreesWithTheCLibraryForRandomBitPatterns) {
  std::mt19937_64 rng(3);
  int checked = 0;
  while (checked < 20000) {
    double v;
    const std::uint64_t bits = rng();
    std::memcpy(&v, &bits, sizeof v);
    // Non-finite values and zeros are left to the table above; negative zero, for one, loses its
    // sign in format_exponent but keeps it in the C library.
    if (!std::isfinite(v) || v == 0.0) continue;
    ASSERT_EQ(format_exponent(v), c_library_exponent(v));
    ++checked;
  }
}

// Values of everyday magnitudes, and decimals whose 13th digit is a 5 (near the rounding
// tie), against the C library's exactly rounded "%.11E".
TEST(ExponentForm, AgreesWithTheCLibraryForOrdinaryMagnitudesAndNearTies) {
  std::mt19937_64 rng(13);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-30, 45), digit(0, 9), sign(0, 1);
  std::vector<double> values = {
      100000000000.5, 100000000001.5, 999999999999.5, 0.1234567890125, 1e-16, 1e38, 1e39};
  for (int i = 0; i < 100000; ++i) {
    const double v = mantissa(rng) * std::pow(10.0, exponent(rng));
    values.push_back(sign(rng) ? -v : v);
    // This builds a decimal whose 13th significant digit is 5, sometimes followed by one more
    // digit, so the nearest double lies just around a rounding tie. The leading digit 1..9 keeps
    // the form normalised.
    std::string text = std::to_string(1 + digit(rng) % 9) + ".";
    for (int d = 0; d < 11; ++d) text.push_back(static_cast<char>('0' + digit(rng)));
    text += "5";
    if (i % 2) text += std::to_string(digit(rng));
    text += "e" + std::to_string(exponent(rng));
    values.push_back(std::strtod(text.c_str(), nullptr));
  }
  for (double v : values) {
    ASSERT_EQ(format_exponent(v), c_library_exponent(v));
  }
}

TEST(GeneralForm, ShortestTextUpToFifteenDigits) {
  struct Case {
    double value;
    const char* text;
  };
  // This is the shortest text of up to 15 significant digits. Moderate magnitudes are written as
  // plain decimals, while 1e15 and 1.5e-10 switch to an E form without a plus sign or padding.
  const Case cases[] = {
      {2.7, "2.7"},
      {5.0, "5"},
      {0.5, "0.5"},
      {-2.5, "-2.5"},
      {0.0, "0"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3.0, "0.333333333333333"},
      {0.0001, "0.0001"},
      {1.5e-10, "1.5E-10"},
      {1e15, "1E15"},
      {123456789012345.0, "123456789012345"},
      {-1234567890123456789.0, "-1.23456789012346E18"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_general(c.value), c.text);
}

// Reads back as the C library's 15-digit form does, whatever the magnitude.
TEST(GeneralForm, KeepsFifteenDigitsOfRandomValues) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-30, 30);
  for (int i = 0; i < 5000; ++i) {
    const double v = mantissa(rng) * std::pow(10.0, exponent(rng));
    char buf[64];
    // "%.15g" is the reference; the test compares the values read back, not the texts, since the
    // two forms may be spelled differently.
    std::snprintf(buf, sizeof buf, "%.15g", v);
    double back = 0;
    const std::string text = format_general(v);
    ASSERT_TRUE(parse_number(text, back)) << text;
    EXPECT_EQ(back, std::strtod(buf, nullptr)) << text << " vs " << buf;
  }
}

TEST(FixedForm, WritesExactlyTheDecimalsAsked) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  // Exactly `decimals` digits follow the point, with none and no point when decimals is 0. A
  // negative value that rounds to zero keeps its minus sign.
  const Case cases[] = {
      {0.5, 3, "0.500"},
      {1024.0, 1, "1024.0"},
      {0.5, 2, "0.50"},
      {30.0, 0, "30"},
      {-0.5, 3, "-0.500"},
      {-1.26, 1, "-1.3"},
      {1e20, 0, "100000000000000000000"},
      {2.5e-5, 6, "0.000025"},
      // A negative value that rounds to zero keeps its sign; negative zero has none.
      {-0.001, 2, "-0.00"},
      {-0.04, 1, "-0.0"},
      {-0.0004, 3, "-0.000"},
      {-0.4, 0, "-0"},
      {-0.0, 3, "0.000"},
      {0.0004, 3, "0.000"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_fixed(c.value, c.decimals), c.text);
}

TEST(TextHelpers, TrimAndLetterCase) {
  // Trimming removes spaces and control bytes, NUL included, from both ends.
  EXPECT_EQ(trim_text("\t a b \r\n"), "a b");
  EXPECT_EQ(trim_text(std::string("\0x\x1F", 3)), "x");
  EXPECT_EQ(trim_text("   "), "");
  // same_text folds letter case for high bytes as well as ASCII.
  EXPECT_TRUE(
      same_text("\xC4"
                "BC",
                "\xE4"
                "bc"));
  EXPECT_TRUE(
      same_text("\x8A"
                "\x8C"
                "\x8E"
                "\x9F",
                "\x9A"
                "\x9C"
                "\x9E"
                "\xFF"));
  EXPECT_FALSE(same_text("\xD7", "\xF7"));  // multiplication and division signs
  EXPECT_FALSE(same_text("ab", "abc"));
  // The _ascii forms change only ASCII letters, while lower_text also folds the high byte.
  EXPECT_EQ(lower_ascii("M\xC4R Jan"), "m\xC4r jan");
  EXPECT_EQ(upper_ascii("m\xE4r jan"), "M\xE4R JAN");
  EXPECT_EQ(lower_text("M\xC4R"), "m\xE4r");
  // find_name compares without case and returns the first match, so "B" at 1 wins over "b" at 2.
  // An empty list gives -1.
  EXPECT_EQ(find_name({"a", "B", "b"}, "b"), 1);
  EXPECT_EQ(find_name({}, "b"), -1);
}

}  // namespace
