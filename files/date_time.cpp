#include "files/date_time.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "dataset/text_rules.h"

namespace {

// Date and time parts are 16-bit unsigned integers: a converted value keeps its low 16 bits.
using Tpart = std::uint16_t;

bool read_part(std::string_view field, Tpart& part) {
  long long v = 0;
  if (!parse_integer(field, v)) return false;
  part = static_cast<Tpart>(v);
  return true;
}

Tpart part_or(std::string_view field, Tpart fallback) {
  Tpart part = fallback;
  read_part(field, part);
  return part;
}

// Days from 1970-01-01 to the given Gregorian date (valid dates only).
long long days_from_civil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Gregorian date of a day count since 1970-01-01.
void civil_from_days(long long z, int& year, int& month, int& day) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (month <= 2));
}

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// One decimal part of "h:m[:s]": digits only, at most five of them.
bool read_clock_part(std::string_view text, int& value) {
  if (text.empty() || text.size() > 5) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// "hours:minutes" or "hours:minutes:seconds" forming a valid time of day.
bool read_time_of_day(std::string_view text, double& time) {
  int parts[3] = {0, 0, 0};
  int count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = text.find(':', start);
    const std::string_view piece =
        text.substr(start, colon == std::string_view::npos ? colon : colon - start);
    if (count == 3 || !read_clock_part(piece, parts[count])) return false;
    ++count;
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return count >= 2 && encode_time(parts[0], parts[1], parts[2], time);
}

// Month of an upper-case three-letter name in raw-data headers; any other name is January.
int mrd_month(const std::string& name) {
  static const std::pair<const char*, int> names[] = {
      {"FEB", 2},  {"MAR", 3},  {"MRZ", 3},  {"M\xC4R", 3}, {"APR", 4}, {"MAY", 5},
      {"MAI", 5},  {"JUN", 6},  {"JUL", 7},  {"AUG", 8},    {"SEP", 9}, {"OCT", 10},
      {"OKT", 10}, {"NOV", 11}, {"DEC", 12}, {"DEZ", 12}};
  for (const auto& [text, month] : names)
    if (name == text) return month;
  return 1;
}

// Month names looked for inside lower-case TOB date fields, in the order they are tested.
const std::pair<const char*, int> tob_months[] = {
    {"jan", 1},  {"feb", 2},  {"m\xE4r", 3}, {"mar", 3}, {"apr", 4}, {"mai", 5},
    {"may", 5},  {"jun", 6},  {"jul", 7},    {"aug", 8}, {"sep", 9}, {"okt", 10},
    {"oct", 10}, {"nov", 11}, {"dez", 12},   {"dec", 12}};

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

[[noreturn]] void fail(const char* what, std::string_view text) {
  throw Tdate_conversion_error(std::string("invalid ") + what + " in \"" + std::string(text) +
                               "\"");
}

}  // namespace

bool encode_date(int year, int month, int day, double& date) {
  static const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const int length = month_days[month - 1] + (month == 2 && is_leap_year(year) ? 1 : 0);
  if (day > length) return false;
  date = static_cast<double>(
      days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
      days_from_civil(1899, 12, 30));
  return true;
}

bool encode_time(int hours, int minutes, int seconds, double& time) {
  if (hours < 0 || hours >= 24 || minutes < 0 || minutes >= 60 || seconds < 0 || seconds >= 60)
    return false;
  time = (hours * 3600000.0 + minutes * 60000.0 + seconds * 1000.0) / 86400000.0;
  return true;
}

double parse_mrd_date_time(std::string_view text, int& error) {
  error = 0;
  std::string copy(text);
  for (char& c : copy)
    if (c == '.' || c == '-') c = ' ';
  std::vector<std::string> fields = split_comma_text(trim_text(copy));
  if (fields.empty()) {
    error = 1;
    return 0.0;
  }

  bool am = false, pm = false;
  if (lower_ascii(fields.back()) == "am") {
    am = true;
    fields.pop_back();
  }
  if (!fields.empty() && lower_ascii(fields.back()) == "pm") {
    pm = true;
    fields.pop_back();
  }
  double time = 0.0;
  if (fields.empty() || !read_time_of_day(fields.back(), time)) {
    time = 0.0;
    error = 3;
  } else if (pm && time < 0.5) {
    time += 0.5;
  } else if (am && time >= 0.5) {
    time -= 0.5;
  }

  double date = 0.0;
  const std::size_t n = fields.size();
  if (n >= 4) {
    // The three fields in front of the time: day, month, year.
    Tpart day = part_or(fields[n - 4], 1);
    Tpart month = part_or(fields[n - 3], 0);
    Tpart year = part_or(fields[n - 2], 1);
    if (month == 0) {
      const std::string name = fields[n - 3].substr(0, 3);
      if (name.size() >= 2) month = static_cast<Tpart>(mrd_month(upper_ascii(name)));
    }
    if (day > 31) std::swap(day, year);
    if (year < 100) year = static_cast<Tpart>(year + (year < 70 ? 2000 : 1900));
    if (!encode_date(year, month, day, date)) {
      error = 2;
      date = 0.0;
    }
  }
  return time + date;
}

double parse_tob_date_time(std::string_view text) {
  const std::string lower = lower_ascii(text);
  const bool pm = contains(lower, "pm");
  const bool am = contains(lower, "am");
  std::vector<std::string> fields = split_comma_text(lower);

  // Every field holding ":" is a time; the last one counts.
  double time = 0.0;
  std::size_t time_field = fields.size();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!contains(fields[i], ":")) continue;
    std::string copy = fields[i];
    for (char& c : copy)
      if (c == ':') c = ' ';
    const std::vector<std::string> parts = split_comma_text(copy);
    Tpart hms[3] = {0, 0, 0};
    for (std::size_t k = 0; k < 3 && k < parts.size(); ++k) read_part(parts[k], hms[k]);
    if (pm && hms[0] < 12) hms[0] = static_cast<Tpart>(hms[0] + 12);
    if (am && hms[0] > 11) hms[0] = static_cast<Tpart>(hms[0] - 12);
    if (!encode_time(hms[0], hms[1], hms[2], time)) fail("time", text);
    time_field = i;
  }
  if (time_field < fields.size())
    fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(time_field));

  // The date's separators become field separators; which of them occurred picks the order.
  std::string joined = join_comma_text(fields);
  bool dot = false, slash = false, dash = false;
  for (char& c : joined) {
    if (c == '.')
      dot = true;
    else if (c == '/')
      slash = true;
    else if (c == '-')
      dash = true;
    else
      continue;
    c = ',';
  }
  fields = split_comma_text(joined);

  // Numbers from the last field on: A is the last, B the one before, C the one before B.
  Tpart numbers[3] = {0, 0, 0};
  int count = 0;
  std::vector<std::string> words;
  for (std::size_t i = fields.size(); i-- > 0;) {
    Tpart v = 0;
    if (read_part(fields[i], v)) {
      if (count < 3) numbers[count] = v;
      ++count;
    } else {
      words.push_back(fields[i]);
    }
  }
  const Tpart a = numbers[0], b = numbers[1], c = numbers[2];

  int month = 0;
  for (std::size_t i = words.size(); i-- > 0;)  // words were collected last field first
    for (const auto& [name, number] : tob_months)
      if (contains(words[i], name)) month = number;

  int year = 0, day = 0;
  if (count == 3) {
    if (dot) year = a, month = b, day = c;
    if (slash) year = a, month = c, day = b;
    if (dash) year = c, month = b, day = a;
  } else if (count == 2) {
    year = a;
    day = b;
  }
  if (day > 31) std::swap(day, year);
  double date = 0.0;
  if (!encode_date(year, month, day, date)) fail("date", text);
  return date + time;
}

std::string format_iso_date_time(double value) {
  // 0001-01-01 and the end of 9999-12-31 as day counts.
  if (!(value >= -693593.0 && value < 2958466.0)) return format_general(value);
  const long long total_seconds = std::llround(value * 86400.0);
  long long days = total_seconds / 86400;
  long long seconds = total_seconds % 86400;
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  int year, month, day;
  civil_from_days(days + days_from_civil(1899, 12, 30), year, month, day);
  if (year > 9999) return format_general(value);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02lld:%02lld:%02lld", year, month, day,
                seconds / 3600, seconds / 60 % 60, seconds % 60);
  return buf;
}
