/*
 * Reads, holds and writes the per-user settings store as REGEDIT4 text. reg_load checks the path
 * with reg_refusal, reads the file and hands it to reg_parse, which fills a deque of keys and
 * their values in first-seen order. reg_save checks the path again, moves an unparsable file aside
 * and writes the text from reg_format. Between the two, callers reach keys through reg_open_key or
 * reg_find_key and values through the read and write functions, all matching names with same_text.
 * The refused and unreadable flags set at load decide what the next save does.
 */
#include "app/registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "dataset/text_rules.h"
#include "files/file_io.h"

namespace {

// Every key line must name this hive. It is stripped from the key path when parsing and written in
// front of each path when formatting.
constexpr std::string_view hive = "HKEY_CURRENT_USER";

// Key paths compare without regard to letter case and with '/' taken as '\'.
std::string normal_key_path(std::string_view path) {
  // Letter case is kept as given; only separators and the backslashes at both ends change, so
  // "/software/x/" becomes "software\x" and a lone "\" becomes the empty path of the hive's own
  // key.
  std::string out;
  out.reserve(path.size());
  for (char c : path) out.push_back(c == '/' ? '\\' : c);
  while (!out.empty() && out.back() == '\\') out.pop_back();
  while (!out.empty() && out.front() == '\\') out.erase(out.begin());
  return out;
}

Treg_value* find_value(Treg_key& key, std::string_view name) {
  for (Treg_value& v : key.values) {
    if (same_text(v.name, name)) return &v;
  }
  return nullptr;
}

const Treg_value* find_value(const Treg_key& key, std::string_view name) {
  for (const Treg_value& v : key.values) {
    if (same_text(v.name, name)) return &v;
  }
  return nullptr;
}

// Returns the value of that name, appended when missing, with every data field emptied so that a
// write of one type leaves no data of an earlier type behind. An existing value keeps its position
// and the spelling of its name.
Treg_value& value_slot(Treg_key& key, std::string_view name) {
  Treg_value* v = find_value(key, name);
  if (v == nullptr) {
    key.values.emplace_back();
    v = &key.values.back();
    v->name = std::string(name);
  }
  v->text.clear();
  v->bytes.clear();
  v->raw.clear();
  v->number = 0;
  return *v;
}

// Escapes exactly the four characters that parse_quoted unescapes, so a written text reads back
// unchanged; for example, a"b is written as "a\"b".
void append_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out.push_back(c);
    }
  }
  out.push_back('"');
}

// Reads a quoted text starting at text[pos] == '"'; pos ends behind the closing quote.
bool parse_quoted(std::string_view text, std::size_t& pos, std::string& out) {
  // Fails on a missing closing quote, on a backslash at the end and on any escape other than the
  // four that append_quoted writes.
  if (pos >= text.size() || text[pos] != '"') return false;
  ++pos;
  out.clear();
  while (pos < text.size()) {
    const char c = text[pos++];
    if (c == '"') return true;
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (pos >= text.size()) return false;
    const char e = text[pos++];
    switch (e) {
      case '\\': out.push_back('\\'); break;
      case '"': out.push_back('"'); break;
      case 'r': out.push_back('\r'); break;
      case 'n': out.push_back('\n'); break;
      default: return false;
    }
  }
  return false;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool parse_dword(std::string_view text, std::uint32_t& number) {
  // Allows at most eight digits, so the value always fits in 32 bits. "1f" and "0000001f" both
  // give 31, while an empty or nine-digit text fails.
  if (text.empty() || text.size() > 8) return false;
  std::uint32_t n = 0;
  for (char c : text) {
    const int d = hex_digit(c);
    if (d < 0) return false;
    n = n * 16 + static_cast<std::uint32_t>(d);
  }
  number = n;
  return true;
}

// Reads comma-separated pairs of hex digits with blanks or tabs around them, so "00, 90 ,40" gives
// 00 90 40. An empty text succeeds with no bytes. A single digit, three digits in a row or a
// trailing comma fails.
bool parse_hex_bytes(std::string_view text, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  text = trim_text(text);
  if (text.empty()) return true;
  std::size_t pos = 0;
  while (true) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    if (pos + 2 > text.size()) return false;
    const int hi = hex_digit(text[pos]);
    const int lo = hex_digit(text[pos + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    pos += 2;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    if (pos == text.size()) return true;
    if (text[pos] != ',') return false;
    ++pos;
  }
}

// The data part of a value line: "text", dword:..., hex:..., or hex(n):... (kept raw).
bool parse_value_data(std::string_view data, Treg_value& value) {
  if (!data.empty() && data.front() == '"') {
    std::size_t pos = 0;
    if (!parse_quoted(data, pos, value.text)) return false;
    if (!trim_text(data.substr(pos)).empty()) return false;
    value.type = Treg_type::string;
    return true;
  }
  // Only the first six characters are lower-cased, which is enough for the longest tag "dword:",
  // so the tags match in any letter case.
  const std::string lower = lower_ascii(data.substr(0, std::min<std::size_t>(data.size(), 6)));
  if (lower.starts_with("dword:")) {
    value.type = Treg_type::dword;
    return parse_dword(trim_text(data.substr(6)), value.number);
  }
  if (lower.starts_with("hex:")) {
    value.type = Treg_type::binary;
    return parse_hex_bytes(data.substr(4), value.bytes);
  }
  // Data of any other hex type is only checked for well-formed bytes. It is then kept whole, tag
  // included, as one line, and reg_format writes it back in that form.
  if (lower.starts_with("hex(")) {
    const std::size_t close = data.find("):");
    if (close == std::string_view::npos) return false;
    std::vector<std::uint8_t> check;
    if (!parse_hex_bytes(data.substr(close + 2), check)) return false;
    value.type = Treg_type::other;
    value.raw = std::string(data);
    return true;
  }
  return false;
}

std::string line_message(std::size_t line_number, std::string_view why) {
  return "line " + std::to_string(line_number) + ": " + std::string(why);
}

}  // namespace

// Uses XDG_CONFIG_HOME when it is set and not empty, otherwise $HOME/.config, and ./.config when
// HOME is unset.
std::string default_store_path() {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && *xdg != '\0') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr ? home : ".") + "/.config";
  }
  return base + "/nerith/user.reg";
}

// `keys` is cleared first, so after a failure it holds the keys parsed before the bad line;
// reg_load clears it again.
bool reg_parse(std::string_view text, std::deque<Treg_key>& keys, std::string& msg) {
  keys.clear();
  // Lines end at LF; a CR before it belongs to the line break.
  std::vector<std::string_view> lines;
  // A final LF adds no empty line. The CR dropped before each LF lets CR LF and LF files parse
  // alike.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  std::size_t i = 0;
  while (i < lines.size() && trim_text(lines[i]).empty()) ++i;
  // The header must be the first non-blank line and must equal REGEDIT4 after trimming; this
  // comparison is case-sensitive.
  if (i == lines.size() || trim_text(lines[i]) != "REGEDIT4") {
    msg = "the file does not begin with REGEDIT4";
    return false;
  }
  // Keys and values are found again through their lower-case names, so that a store of any
  // size parses in linear time.
  std::unordered_map<std::string, Treg_key*> key_of;
  std::unordered_map<std::string, std::size_t> value_of;  // "<key index>\\<value name>"
  Treg_key* key = nullptr;
  std::string key_index;
  for (++i; i < lines.size(); ++i) {
    const std::size_t line_number = i + 1;
    std::string_view line = trim_text(lines[i]);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      if (line.back() != ']') {
        msg = line_message(line_number, "key line without closing bracket");
        return false;
      }
      const std::string_view full = line.substr(1, line.size() - 2);
      std::string_view rest;
      // The hive alone gives the empty path. A backslash must follow the hive name, so a name such
      // as HKEY_CURRENT_USERX is rejected.
      if (full.size() == hive.size() && same_text(full, hive)) {
        rest = {};
      } else if (full.size() > hive.size() && same_text(full.substr(0, hive.size()), hive) &&
                 full[hive.size()] == '\\') {
        rest = full.substr(hive.size() + 1);
      } else {
        msg = line_message(line_number, "key outside HKEY_CURRENT_USER");
        return false;
      }
      const std::string path = normal_key_path(rest);
      // A later section whose path differs only in letter case merges into the first section's
      // key, which keeps the first spelling.
      Treg_key*& known = key_of[lower_ascii(path)];
      if (known == nullptr) {
        keys.push_back(Treg_key{path, {}});
        known = &keys.back();
      }
      key = known;
      // The key's address is its id in value_of. push_back on a deque never moves existing keys,
      // so the address stays fixed for the whole parse.
      key_index = std::to_string(reinterpret_cast<std::uintptr_t>(key)) + '\\';
      continue;
    }
    if (key == nullptr) {
      msg = line_message(line_number, "value before the first key");
      return false;
    }
    Treg_value value;
    std::size_t pos = 0;
    // '@' stands for the unnamed default value, whose name stays empty. Blanks may stand before
    // the '='.
    if (line.front() == '@') {
      pos = 1;
    } else if (!parse_quoted(line, pos, value.name)) {
      msg = line_message(line_number, "bad value name");
      return false;
    }
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size() || line[pos] != '=') {
      msg = line_message(line_number, "missing '=' after the value name");
      return false;
    }
    std::string data(trim_text(line.substr(pos + 1)));
    // Hex data may go on over several lines, each but the last ending in '\'.
    if (lower_ascii(data.substr(0, 3)) == "hex") {
      while (!data.empty() && data.back() == '\\' && i + 1 < lines.size()) {
        data.pop_back();
        data += trim_text(lines[++i]);
      }
    }
    if (!parse_value_data(data, value)) {
      msg = line_message(line_number, "bad value data");
      return false;
    }
    // A repeated value name within one key overwrites the earlier value in place, so the last one
    // wins and the first one's position is kept.
    const auto [slot, added] =
        value_of.emplace(key_index + lower_ascii(value.name), key->values.size());
    if (added) {
      key->values.push_back(std::move(value));
    } else {
      key->values[slot->second] = std::move(value);
    }
  }
  return true;
}

// Keys and values are written in store order. A dword is always eight lower-case hex digits, so 31
// gives dword:0000001f, and each binary byte is two digits, so the output parses back into the
// same store.
std::string reg_format(const Tregistry& reg) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "REGEDIT4\r\n";
  for (const Treg_key& key : reg.keys) {
    out += "\r\n[";
    out += hive;
    if (!key.path.empty()) {
      out += '\\';
      out += key.path;
    }
    out += "]\r\n";
    for (const Treg_value& v : key.values) {
      if (v.name.empty()) {
        out += '@';
      } else {
        append_quoted(out, v.name);
      }
      out += '=';
      switch (v.type) {
        case Treg_type::string: append_quoted(out, v.text); break;
        case Treg_type::dword:
          out += "dword:";
          for (int shift = 28; shift >= 0; shift -= 4) out += digits[(v.number >> shift) & 0xf];
          break;
        case Treg_type::binary:
          out += "hex:";
          for (std::size_t b = 0; b < v.bytes.size(); ++b) {
            if (b > 0) out += ',';
            out += digits[v.bytes[b] >> 4];
            out += digits[v.bytes[b] & 0xf];
          }
          break;
        case Treg_type::other: out += v.raw; break;
        // A value of type none is written as an empty quoted text and is therefore read back as an
        // empty string value.
        case Treg_type::none: out += "\"\""; break;
      }
      out += "\r\n";
    }
  }
  return out;
}

// An empty reason from unreadable_reason means the path is usable. A reason that begins with "is "
// is used as it stands; any other reason goes in parentheses after "cannot be read".
std::string reg_refusal(const std::string& file_path) {
  const std::string reason = unreadable_reason(file_path);
  if (reason.empty()) return {};
  return "settings store \"" + file_path + "\" " +
         (reason.starts_with("is ") ? reason : "cannot be read (" + reason + ")") +
         "; it was left untouched";
}

bool reg_load(Tregistry& reg, const std::string& file_path, std::string& warning) {
  reg.file_path = file_path;
  reg.keys.clear();
  reg.unreadable = false;
  reg.refused = false;
  // The refusal is checked first, so a refused path is never read.
  warning = reg_refusal(file_path);
  if (!warning.empty()) {
    reg.refused = true;
    return false;
  }
  std::string content;
  std::error_code ec;
  // A missing file, or one whose existence cannot be checked, gives an empty store and no warning.
  if (!std::filesystem::exists(file_path, ec)) return true;
  std::string why;
  // A store holds a few dozen values; anything far larger is no store and is not read.
  constexpr std::uintmax_t largest_store = 16u << 20;
  const std::uintmax_t size = std::filesystem::file_size(file_path, ec);
  if (!ec && size > largest_store) {
    why = "it is larger than 16 MiB";
  } else if (!read_whole_file(file_path, content)) {
    why = "it cannot be read";
  } else if (!reg_parse(content, reg.keys, why)) {
    // A partial parse is discarded, so an unreadable store behaves as an empty one.
    reg.keys.clear();
  } else {
    return true;
  }
  reg.unreadable = true;
  warning = "settings store \"" + file_path + "\" is unreadable (" + why +
            "); defaults are used, and the file is kept as \"" + file_path +
            ".bad\" when the settings are next stored";
  return false;
}

// A store refused at load is never written, even if the path has since become usable. The message
// repeats the current refusal or, when there is none now, says that the store was refused.
bool reg_save(Tregistry& reg, std::string& msg) {
  msg = reg.refused ? reg_refusal(reg.file_path) : std::string();
  if (reg.refused) {
    if (msg.empty()) msg = "settings store \"" + reg.file_path + "\" was refused when loaded";
    return false;
  }
  std::error_code ec;
  std::filesystem::path target(reg.file_path);
  // A link is followed, so the store is written where it points and the link stays.
  if (std::filesystem::is_symlink(target, ec)) {
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, ec);
    if (!ec) target = resolved;
  }
  // Something that appeared at the path since loading is not replaced either.
  msg = reg_refusal(target.string());
  if (!msg.empty()) return false;
  const std::filesystem::path directory =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  if (!std::filesystem::is_directory(directory, ec)) {
    // Only the default store may have its directory created. The error code from
    // create_directories is not examined here.
    if (reg.file_path == default_store_path()) {
      std::filesystem::create_directories(directory, ec);
    } else {
      msg = "settings store \"" + reg.file_path + "\" was not written: the directory \"" +
            directory.string() + "\" does not exist";
      return false;
    }
  }
  // The unparsable file is moved aside before the write. If the rename fails, nothing is written
  // and unreadable stays set, so the next save tries again.
  if (reg.unreadable && std::filesystem::exists(target, ec)) {
    const std::string bad = target.string() + ".bad";
    if (std::rename(target.c_str(), bad.c_str()) != 0) {
      msg = "settings store \"" + reg.file_path + "\" could not be kept as \"" + bad + "\"";
      return false;
    }
  }
  reg.unreadable = false;
  // The writers' helper needs a directory part; a bare file name means the current directory.
  std::string path = target.string();
  if (path.find('/') == std::string::npos) path = "./" + path;
  // save_result_file reports failure only through msg, which the refusal check above left empty.
  save_result_file(path, reg_format(reg), msg);
  return msg.empty();
}

// Searches linearly and matches the normalized path with same_text. A new key is appended, and
// because the keys are a deque, references to earlier keys stay valid.
Treg_key& reg_open_key(Tregistry& reg, std::string_view path) {
  const std::string normal = normal_key_path(path);
  for (Treg_key& k : reg.keys) {
    if (same_text(k.path, normal)) return k;
  }
  reg.keys.push_back(Treg_key{normal, {}});
  return reg.keys.back();
}

const Treg_key* reg_find_key(const Tregistry& reg, std::string_view path) {
  const std::string normal = normal_key_path(path);
  for (const Treg_key& k : reg.keys) {
    if (same_text(k.path, normal)) return &k;
  }
  return nullptr;
}

Treg_type reg_value_type(const Treg_key& key, std::string_view name) {
  const Treg_value* v = find_value(key, name);
  return v == nullptr ? Treg_type::none : v->type;
}

bool reg_read_string(const Treg_key& key, std::string_view name, std::string& text) {
  const Treg_value* v = find_value(key, name);
  if (v == nullptr || v->type != Treg_type::string) return false;
  text = v->text;
  return true;
}

bool reg_read_dword(const Treg_key& key, std::string_view name, std::uint32_t& number) {
  const Treg_value* v = find_value(key, name);
  if (v == nullptr || v->type != Treg_type::dword) return false;
  number = v->number;
  return true;
}

bool reg_read_binary(const Treg_key& key, std::string_view name, std::vector<std::uint8_t>& bytes) {
  const Treg_value* v = find_value(key, name);
  if (v == nullptr || v->type != Treg_type::binary) return false;
  bytes = v->bytes;
  return true;
}

void reg_write_string(Treg_key& key, std::string_view name, std::string_view text) {
  Treg_value& v = value_slot(key, name);
  v.type = Treg_type::string;
  v.text = std::string(text);
}

void reg_write_dword(Treg_key& key, std::string_view name, std::uint32_t number) {
  Treg_value& v = value_slot(key, name);
  v.type = Treg_type::dword;
  v.number = number;
}

void reg_write_binary(Treg_key& key, std::string_view name,
                      const std::vector<std::uint8_t>& bytes) {
  Treg_value& v = value_slot(key, name);
  v.type = Treg_type::binary;
  v.bytes = bytes;
}
