// The per-user store: a small text file in the REGEDIT4 export form that stands in for the
// platform registry. Keys are paths below HKEY_CURRENT_USER ("software\nerith\quenor\par");
// values are strings, 32-bit numbers or binary blocks. Key and value names are matched
// without regard to letter case, as the registry does.
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\software\nerith\quenor\par]
//   "sname_press"="press"
//   "vert_mode"=dword:00000000
//   "density"=hex:00,00,00,00,00,00,90,40
//   @="unnamed default value"
//
// Values of types this store does not use (hex(2): and the like) and keys it never opens are
// kept exactly as they were read.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

enum class Treg_type { none, string, dword, binary, other };

struct Treg_value {
  std::string name;  // empty: the key's unnamed default value ("@")
  Treg_type type = Treg_type::none;
  std::string text;                 // string value
  std::uint32_t number = 0;         // dword value
  std::vector<std::uint8_t> bytes;  // binary value
  std::string raw;                  // other: the data part exactly as read, after the '='
};

struct Treg_key {
  std::string path;  // below HKEY_CURRENT_USER, e.g. "software\nerith\quenor"
  std::vector<Treg_value> values;
};

struct Tregistry {
  std::string file_path;
  std::deque<Treg_key> keys;  // a deque: references to keys stay valid as keys are added
  // The file existed but could not be parsed: its content is ignored, and the next save
  // first keeps it as file_path + ".bad".
  bool unreadable = false;
  // The path names something that is no readable regular file (a directory, a FIFO, a file
  // without read permission): nothing was read, and nothing is ever written there.
  bool refused = false;
};

// ${XDG_CONFIG_HOME:-$HOME/.config}/nerith/user.reg
std::string default_store_path();

// Why the store at `file_path` cannot be used: it is a directory, a FIFO or device, or a file
// that cannot be read ("settings store \"<path>\" <reason>; it was left untouched"). Empty
// for a readable regular file and for a path where nothing exists.
std::string reg_refusal(const std::string& file_path);

// Reads the store at `file_path` into `reg`. A missing file gives an empty store silently.
// A file that cannot be parsed gives an empty store with reg.unreadable set and a warning
// text for the caller to show; a path reg_refusal refuses gives an empty store with
// reg.refused set and the refusal as the warning. The result is false in those two cases.
bool reg_load(Tregistry& reg, const std::string& file_path, std::string& warning);
// Writes the whole store through a temporary file and a rename; a store reached through a
// symbolic link is written where the link points, so the link stays. Only the per-user store
// (default_store_path) gets its directory created when missing, as on a first start; any
// other store must lie in an existing directory. A refused store is never written. When the
// loaded file was unreadable it is first renamed to file_path + ".bad". On failure `msg`
// holds the reason and the result is false.
bool reg_save(Tregistry& reg, std::string& msg);

// The key at `path`, created (empty) when missing. `path` may use '\' or '/' separators.
Treg_key& reg_open_key(Tregistry& reg, std::string_view path);
// The key at `path`, or nullptr when missing.
const Treg_key* reg_find_key(const Tregistry& reg, std::string_view path);

Treg_type reg_value_type(const Treg_key& key, std::string_view name);
// Each read returns false when the value is absent or of another type.
bool reg_read_string(const Treg_key& key, std::string_view name, std::string& text);
bool reg_read_dword(const Treg_key& key, std::string_view name, std::uint32_t& number);
bool reg_read_binary(const Treg_key& key, std::string_view name, std::vector<std::uint8_t>& bytes);
// Each write replaces a value of that name (whatever its type) or appends a new one.
void reg_write_string(Treg_key& key, std::string_view name, std::string_view text);
void reg_write_dword(Treg_key& key, std::string_view name, std::uint32_t number);
void reg_write_binary(Treg_key& key, std::string_view name, const std::vector<std::uint8_t>& bytes);

// The text form of a whole store, and its parser (used by reg_load/reg_save). Lines end in
// CR LF when written; CR LF and LF are accepted when parsing. parse fails with a message
// naming the first bad line.
std::string reg_format(const Tregistry& reg);
bool reg_parse(std::string_view text, std::deque<Treg_key>& keys, std::string& msg);
