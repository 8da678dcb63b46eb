#include "dataset/text_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

bool is_blank(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

// Reads one comma-text entry starting at pos into `out`; returns the position after it.
std::size_t read_entry(std::string_view text, std::size_t pos, std::string& out) {
  const std::size_t n = text.size();
  out.clear();
  if (text[pos] == '"') {
    ++pos;
    while (pos < n && text[pos] != '\0') {
      if (text[pos] == '"') {
        if (pos + 1 < n && text[pos + 1] == '"') {
          out.push_back('"');
          pos += 2;
          continue;
        }
        ++pos;
        break;
      }
      out.push_back(text[pos++]);
    }
    return pos;
  }
  const std::size_t start = pos;
  while (pos < n && static_cast<unsigned char>(text[pos]) > 32 && text[pos] != ',') ++pos;
  out.assign(text.data() + start, pos - start);
  return pos;
}

bool needs_quotes(const std::string& entry) {
  for (char c : entry)
    if (is_blank(c) || c == ',' || c == '"') return true;
  return false;
}

// Formats `value` with `digits` significant digits into its decimal digits (trailing zeros
// removed) and decimal exponent; value must be finite and not zero.
void significant_digits(double value, int digits, std::string& mantissa, int& exponent) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific,
                           digits - 1);
  std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e = text.find('e');
  mantissa.clear();
  for (char c : text.substr(0, e))
    if (c != '.') mantissa.push_back(c);
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
  exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
}

}  // namespace

std::size_t split_comma_fields(std::string_view text, std::vector<std::string>& fields) {
  std::size_t count = 0;
  const std::size_t n = text.size();
  std::size_t pos = 0;
  while (pos < n && is_blank(text[pos])) ++pos;
  while (pos < n && text[pos] != '\0') {
    if (count == fields.size()) fields.emplace_back();
    pos = read_entry(text, pos, fields[count++]);
    while (pos < n && is_blank(text[pos])) ++pos;
    if (pos < n && text[pos] == ',') {
      ++pos;
      while (pos < n && is_blank(text[pos])) ++pos;
    }
  }
  return count;
}

std::vector<std::string> split_comma_text(std::string_view text) {
  std::vector<std::string> fields;
  fields.resize(split_comma_fields(text, fields));
  return fields;
}

std::string join_comma_text(const std::vector<std::string>& entries) {
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out.push_back(',');
    const std::string& e = entries[i];
    if (!needs_quotes(e)) {
      out += e;
      continue;
    }
    out.push_back('"');
    for (char c : e) {
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out.push_back('"');
  }
  return out;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  for_each_line(text, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

bool parse_number(std::string_view text, double& value) {
  std::size_t pos = 0;
  const std::size_t n = text.size();
  while (pos < n && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < n && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  const std::size_t number_start = pos;
  std::size_t digits = 0;
  while (pos < n && text[pos] >= '0' && text[pos] <= '9') ++pos, ++digits;
  if (pos < n && text[pos] == '.') {
    ++pos;
    while (pos < n && text[pos] >= '0' && text[pos] <= '9') ++pos, ++digits;
  }
  if (digits == 0) return false;
  if (pos < n && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < n && (text[pos] == '+' || text[pos] == '-')) ++pos;
    std::size_t exp_digits = 0;
    while (pos < n && text[pos] >= '0' && text[pos] <= '9') ++pos, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  if (pos != n) return false;
  double v = 0.0;
  const char* first = text.data() + number_start;
  auto res = std::from_chars(first, text.data() + n, v, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Underflow reads as 0 like any tiny decimal; overflow has no double and fails.
    const std::string_view rest(first, n - number_start);
    const std::size_t e = rest.find_first_of("eE");
    if (e == std::string_view::npos || rest[e + 1] != '-') return false;
    v = 0.0;
  } else if (res.ec != std::errc() || res.ptr != text.data() + n) {
    return false;
  }
  value = negative ? -v : v;
  return true;
}

bool parse_integer(std::string_view text, long long& value) {
  std::size_t pos = 0;
  const std::size_t n = text.size();
  while (pos < n && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < n && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  int base = 10;
  if (pos < n && (text[pos] == '$' || text[pos] == 'x' || text[pos] == 'X')) {
    base = 16;
    ++pos;
  } else if (pos + 1 < n && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    base = 16;
    pos += 2;
  }
  // from_chars would take a second sign; only digits may follow the sign and prefix.
  if (pos >= n || text[pos] == '-' || text[pos] == '+') return false;
  long long v = 0;
  auto res = std::from_chars(text.data() + pos, text.data() + n, v, base);
  if (res.ec != std::errc() || res.ptr != text.data() + n) return false;
  if (negative) v = -v;
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  value = v;
  return true;
}

void append_exponent(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NAN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-INF" : "INF";
    return;
  }
  if (value == 0.0) value = 0.0;  // no "-0"
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 11);
  const char* e = buf;
  while (*e != 'e') ++e;
  out.append(buf, static_cast<std::size_t>(e - buf));
  out.push_back('E');
  const char* p = e + 1;
  out.push_back(*p++);  // to_chars always writes the exponent's sign
  while (p + 1 < res.ptr && *p == '0') ++p;
  out.append(p, static_cast<std::size_t>(res.ptr - p));
}

std::string format_exponent(double value) {
  std::string out;
  append_exponent(out, value);
  return out;
}

std::string format_general(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0.0) return "0";
  std::string digits;
  int exponent = 0;
  significant_digits(value, 15, digits, exponent);
  std::string out = value < 0 ? "-" : "";
  if (exponent >= 15 || exponent < -5) {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1, std::string::npos);
    }
    out.push_back('E');
    out += std::to_string(exponent);
    return out;
  }
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
    return out;
  }
  const std::size_t int_digits = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= int_digits) {
    out += digits;
    out.append(int_digits - digits.size(), '0');
  } else {
    out.append(digits, 0, int_digits);
    out.push_back('.');
    out.append(digits, int_digits, std::string::npos);
  }
  return out;
}

std::string format_fixed(double value, int decimals) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  decimals = std::clamp(decimals, 0, 40);
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  std::string out(buf, static_cast<std::size_t>(res.ptr - buf));
  // A value that rounds to zero is written without a sign ("-0.00" would read as negative).
  if (out[0] == '-' && out.find_first_of("123456789") == std::string::npos) out.erase(0, 1);
  return out;
}

std::string_view trim_text(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  return text.substr(b, e - b);
}

char lower_char(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) return static_cast<char>(u + 32);
  // Windows-1252 capitals outside the Latin-1 block: S, OE and Z with caron or ligature, Y diaeresis.
  if (u == 0x8A || u == 0x8C || u == 0x8E) return static_cast<char>(u + 0x10);
  if (u == 0x9F) return static_cast<char>(0xFF);
  return c;
}

std::string lower_text(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower_char(c);
  return out;
}

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower_char(a[i]) != lower_char(b[i])) return false;
  return true;
}

int find_name(const std::vector<std::string>& names, std::string_view name) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (same_text(names[i], name)) return static_cast<int>(i);
  return -1;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}
