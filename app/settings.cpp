#include "app/settings.h"

#include <unistd.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <variant>

#include "app/registry.h"
#include "dataset/text_rules.h"
#include "files/data_file.h"

namespace {

constexpr std::string_view settings_key = "software\\nerith\\quenor";
constexpr std::string_view help_key = "software\\nerith";
constexpr std::string_view help_value = "VaredoveRozuZevozo";
constexpr std::string_view author_credit = "author: Quenor developers";

using Tmember = std::variant<std::string Tsettings::*, int Tsettings::*, bool Tsettings::*,
                             double Tsettings::*>;

struct Tfield {
  std::string_view section;
  std::string_view name;
  Tmember member;
  // The default as set_setting reads it, written as the window's "Reset all parameters" shows
  // it in the setting's control.
  std::string_view default_text;
  // What that reset shows instead, where it differs from the default.
  std::string_view window_reset_text = {};
};

// Every stored setting with its default, in store order: the one table behind
// default_settings and the window's reset.
const Tfield fields[] = {
    {"env", "work_path", &Tsettings::work_path, ""},
    {"env", "save_path", &Tsettings::save_path, ""},
    {"env", "config_path", &Tsettings::config_path,
     ""},  // default_settings: the program's directory
    {"env", "inp_type", &Tsettings::inp_type, "1"},
    {"layout", "Top", &Tsettings::top, "50"},
    {"layout", "Left", &Tsettings::left, "50"},
    {"layout", "Height", &Tsettings::height, "720"},
    {"layout", "Width", &Tsettings::width, "590"},
    {"output", "out_type", &Tsettings::out_type, "1"},
    {"output", "out_shear", &Tsettings::out_shear, "0"},
    {"output", "out_pinfo", &Tsettings::out_pinfo, "1"},
    {"output", "keywords", &Tsettings::keywords, ""},
    {"output", "license", &Tsettings::license, ""},
    {"output", "institution", &Tsettings::institution, ""},
    {"output", "creator_name", &Tsettings::creator_name, ""},
    {"output", "creator_email", &Tsettings::creator_email, ""},
    {"output", "project", &Tsettings::project, ""},
    {"par", "sname_press", &Tsettings::sname_press, "press"},
    {"par", "sname_shear", &Tsettings::sname_shear, "she1"},
    {"par", "sname_temp", &Tsettings::sname_temp, "temp"},
    {"par", "sname_cond", &Tsettings::sname_cond, "cond"},
    {"par", "sname_acc", &Tsettings::sname_acc, "acc"},
    {"par", "sname_vel", &Tsettings::sname_vel, ""},
    {"par", "sname_pass", &Tsettings::sname_pass, ""},
    {"par", "shear_sensi", &Tsettings::shear_sensi, "0.003"},
    {"par", "sname_alig", &Tsettings::sname_alig, ""},
    {"par", "press_alig", &Tsettings::press_alig, ""},
    // The window's reset has always shown 1025.0 (sea water near the surface) while a first
    // start uses 1024; both are kept as they are, on purpose.
    {"par", "density", &Tsettings::density, "1024", "1025.0"},
    {"par", "sfrequency", &Tsettings::sfrequency, "1024"},
    {"par", "press_min", &Tsettings::press_min, "5.0"},
    {"par", "press_max", &Tsettings::press_max, "300.0"},
    {"par", "press_step", &Tsettings::press_step, "0.5"},
    {"par", "wave_min", &Tsettings::wave_min, "2"},
    {"par", "wave_max", &Tsettings::wave_max, "30"},
    {"par", "vert_mode", &Tsettings::vert_mode, "0"},
    {"par", "minspeed", &Tsettings::minspeed, "0.3"},
    {"par", "eps_method", &Tsettings::eps_method, "0"},
    {"par", "fft_len", &Tsettings::fft_len, "1024"},
    {"par", "diss_len", &Tsettings::diss_len, "4096"},
    {"par", "probe_k0", &Tsettings::probe_k0, "50"},
    {"par", "shear_noise", &Tsettings::shear_noise, "0"},
    {"par", "f_aa", &Tsettings::f_aa, "0"},
    {"par", "goodman", &Tsettings::goodman, "1"},
    {"par", "isr_unbiased", &Tsettings::isr_unbiased, "1"},
    {"par", "shear_despike", &Tsettings::shear_despike, "1"},
    {"par", "profiles", &Tsettings::profiles, "0"},
    {"par", "profile_min", &Tsettings::profile_min, "10.0"},
    {"output", "out_atomix", &Tsettings::out_atomix, "0"},
    {"atomix", "title", &Tsettings::title, ""},
    {"atomix", "authors", &Tsettings::authors, ""},
    {"atomix", "summary", &Tsettings::summary, ""},
    {"atomix", "platform_type", &Tsettings::platform_type, ""},
    {"atomix", "source", &Tsettings::source, ""},
    {"atomix", "principal_investigator", &Tsettings::principal_investigator, ""},
    {"atomix", "cruise", &Tsettings::cruise, ""},
    {"atomix", "vessel", &Tsettings::vessel, ""},
    {"atomix", "station_name", &Tsettings::station_name, ""},
    {"atomix", "references", &Tsettings::references, ""},
    {"atomix", "acknowledgement", &Tsettings::acknowledgement, ""},
};

// The ATOMIX result's required attributes that only the user can state.
constexpr std::string_view atomix_required[] = {"title", "authors", "summary", "platform_type",
                                                "source"};

// The values a setting can take at all, whatever the others are; a value outside them is
// refused where it is typed. Settings not listed take any value of their type.
struct Tdomain {
  std::string_view name;
  bool (*accepts)(double value);
  const char* wanted;  // nullptr: the known output types
};

const Tdomain domains[] = {
    {"inp_type", [](double v) { return v >= 1 && v <= 3; }, "1, 2 or 3"},
    {"Height", [](double v) { return v > 0; }, "greater than 0"},
    {"Width", [](double v) { return v > 0; }, "greater than 0"},
    {"out_type",
     [](double v) { return find_output_format(output_type(static_cast<int>(v))) != nullptr; },
     nullptr},
    {"density", [](double v) { return v > 0; }, "greater than 0"},
    {"sfrequency", [](double v) { return v > 0; }, "greater than 0"},
    {"press_step", [](double v) { return v > 0; }, "greater than 0"},
    {"wave_min", [](double v) { return v > 0; }, "greater than 0"},
    {"wave_max", [](double v) { return v > 0; }, "greater than 0"},
    {"vert_mode", [](double v) { return v >= 0 && v <= 2; }, "0, 1 or 2"},
    {"minspeed", [](double v) { return v >= 0; }, "0 or greater"},
    {"eps_method", [](double v) { return v == 0 || v == 1; }, "0 or 1"},
    {"probe_k0", [](double v) { return v == 0 || (v >= 10 && v <= 1000); },
     "0 (no correction) or 10 to 1000 (cpm)"},
    {"shear_noise", [](double v) { return v >= 0 && v <= 10; },
     "0 (estimated) or above 0 up to 10 (1/s rms)"},
    {"f_aa", [](double v) { return v >= 0; }, "0 (none declared) or greater (Hz)"},
    {"goodman", [](double v) { return v == 0 || v == 1; }, "0 or 1"},
    {"isr_unbiased", [](double v) { return v == 0 || v == 1; }, "0 or 1"},
    {"shear_despike", [](double v) { return v == 0 || v == 1; }, "0 or 1"},
    {"out_atomix", [](double v) { return v == 0 || v == 1; }, "0 or 1"},
    {"profiles", [](double v) { return v == 0 || v == 1; }, "0 or 1"},
    {"profile_min", [](double v) { return v >= 0; }, "0 or greater"},
};

// False with `msg` set when the setting has a domain and `value` lies outside it.
bool check_domain(std::string_view name, std::string_view text, double value, std::string& msg) {
  for (const Tdomain& d : domains) {
    if (d.name != name || d.accepts(value)) continue;
    msg = "setting " + std::string(name) + ": " + std::string(text) + " is not " +
          (d.wanted != nullptr ? std::string(d.wanted)
                               : "one of the output types " + output_format_list());
    return false;
  }
  return true;
}

std::string key_path(std::string_view section) {
  return std::string(settings_key) + "\\" + std::string(section);
}

const Tfield* find_field(std::string_view name) {
  for (const Tfield& f : fields) {
    if (same_text(f.name, name)) return &f;
  }
  return nullptr;
}

// Doubles are stored as the 8 bytes of the IEEE 754 value, least significant byte first.
std::vector<std::uint8_t> double_bytes(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  std::vector<std::uint8_t> bytes(8);
  for (int i = 0; i < 8; ++i)
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
  return bytes;
}

bool bytes_double(const std::vector<std::uint8_t>& bytes, double& value) {
  if (bytes.size() != 8) return false;
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes[static_cast<std::size_t>(i)];
  value = std::bit_cast<double>(bits);
  return true;
}

// A plain decimal integer ("3", "-12"): no blanks, no '+', no hexadecimal forms.
bool int_from_text(std::string_view text, int& value) {
  int n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  value = n;
  return true;
}

// An integer is a 32-bit number value, or a string holding an integer.
bool load_integer(const Treg_key& key, std::string_view name, int& value) {
  std::uint32_t number = 0;
  if (reg_read_dword(key, name, number)) {
    value = static_cast<std::int32_t>(number);
    return true;
  }
  std::string text;
  return reg_read_string(key, name, text) && int_from_text(text, value);
}

std::string shortest_text(double value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

void load_field(const Treg_key& key, const Tfield& f, Tsettings& s) {
  if (auto m = std::get_if<std::string Tsettings::*>(&f.member)) {
    // A list setting an earlier version stored as one number keeps that number.
    std::vector<std::uint8_t> bytes;
    double v = 0.0;
    if (!reg_read_string(key, f.name, s.**m) && reg_read_binary(key, f.name, bytes) &&
        bytes_double(bytes, v) && std::isfinite(v))
      s.** m = shortest_text(v);
  } else if (auto m = std::get_if<int Tsettings::*>(&f.member)) {
    load_integer(key, f.name, s.**m);
  } else if (auto m = std::get_if<bool Tsettings::*>(&f.member)) {
    int n = 0;
    if (load_integer(key, f.name, n)) s.** m = n != 0;
  } else if (auto m = std::get_if<double Tsettings::*>(&f.member)) {
    std::vector<std::uint8_t> bytes;
    double v = 0.0;
    // A value that is no finite number is of no use to any setting: it counts as absent.
    if (reg_read_binary(key, f.name, bytes) && bytes_double(bytes, v) && std::isfinite(v))
      s.** m = v;
  }
}

void store_field(Treg_key& key, const Tfield& f, const Tsettings& s) {
  if (auto m = std::get_if<std::string Tsettings::*>(&f.member)) {
    reg_write_string(key, f.name, s.**m);
  } else if (auto m = std::get_if<int Tsettings::*>(&f.member)) {
    if (reg_value_type(key, f.name) == Treg_type::string) {
      reg_write_string(key, f.name, std::to_string(s.**m));
    } else {
      reg_write_dword(key, f.name, static_cast<std::uint32_t>(s.**m));
    }
  } else if (auto m = std::get_if<bool Tsettings::*>(&f.member)) {
    reg_write_string(key, f.name, s.**m ? "1" : "0");
  } else if (auto m = std::get_if<double Tsettings::*>(&f.member)) {
    reg_write_binary(key, f.name, double_bytes(s.**m));
  }
}


}  // namespace

std::vector<std::string> atomix_required_settings() {
  return {std::begin(atomix_required), std::end(atomix_required)};
}

std::vector<std::string> atomix_missing_settings(const Tsettings& settings) {
  std::vector<std::string> missing;
  for (std::string_view name : atomix_required) {
    std::string value;
    get_setting(settings, name, value);
    if (trim_text(value).empty()) missing.emplace_back(name);
  }
  return missing;
}

bool is_email_address(std::string_view text) {
  if (text.empty()) return true;
  const std::size_t at = text.find('@');
  if (at == 0 || at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos)
    return false;
  const std::size_t dot = text.find('.', at);
  if (dot == std::string_view::npos || dot == at + 1 || dot + 1 == text.size()) return false;
  for (char c : text) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == ',' || c == '<' || c == '>')
      return false;
  }
  return true;
}

std::string executable_directory() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return "";
  const std::string path(buf, static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void default_settings(Tsettings& s) {
  std::string msg;
  for (const Tfield& f : fields) set_setting(s, f.name, f.default_text, msg);
  s.config_path = executable_directory();
}

std::string_view window_reset_text(std::string_view name) {
  const Tfield* f = find_field(name);
  if (f == nullptr) return {};
  return f->window_reset_text.empty() ? f->default_text : f->window_reset_text;
}

bool load_settings(Tsettings& settings, const std::string& store_path, std::string& warning) {
  warning.clear();
  default_settings(settings);
  Tregistry reg;
  reg_load(reg, store_path, warning);
  for (const Tfield& f : fields) {
    const Treg_key* key = reg_find_key(reg, key_path(f.section));
    if (key != nullptr) load_field(*key, f, settings);
  }
  return !reg.refused;
}

bool store_settings(const Tsettings& settings, const std::string& store_path, std::string& msg) {
  Tregistry reg;
  std::string warning;
  reg_load(reg, store_path, warning);
  Treg_key& main_key = reg_open_key(reg, settings_key);
  reg_write_string(main_key, "", author_credit);
  reg_write_string(main_key, "Version", settings.program_version);
  reg_write_string(main_key, "Date", settings.program_date);
  for (const Tfield& f : fields) store_field(reg_open_key(reg, key_path(f.section)), f, settings);
  return reg_save(reg, msg);
}

std::string help_path(const std::string& store_path) {
  Tregistry reg;
  std::string warning;
  reg_load(reg, store_path, warning);
  std::string path;
  const Treg_key* key = reg_find_key(reg, help_key);
  if (key != nullptr) reg_read_string(*key, help_value, path);
  return path;
}

bool record_help_path(const std::string& help_file, const std::string& store_path,
                      std::string& msg) {
  Tregistry reg;
  std::string warning;
  reg_load(reg, store_path, warning);
  reg_write_string(reg_open_key(reg, help_key), help_value, help_file);
  return reg_save(reg, msg);
}

std::vector<std::string> setting_names() {
  std::vector<std::string> names;
  for (const Tfield& f : fields) names.emplace_back(f.name);
  return names;
}

std::vector<std::string> processing_setting_names() {
  std::vector<std::string> names;
  for (const Tfield& f : fields) {
    if (f.section != "env" && f.section != "layout") names.emplace_back(f.name);
  }
  return names;
}

bool get_setting(const Tsettings& s, std::string_view name, std::string& value) {
  const Tfield* f = find_field(name);
  if (f == nullptr) return false;
  if (auto m = std::get_if<std::string Tsettings::*>(&f->member)) {
    value = s.**m;
  } else if (auto m = std::get_if<int Tsettings::*>(&f->member)) {
    value = std::to_string(s.**m);
  } else if (auto m = std::get_if<bool Tsettings::*>(&f->member)) {
    value = s.**m ? "1" : "0";
  } else if (auto m = std::get_if<double Tsettings::*>(&f->member)) {
    value = shortest_text(s.**m);
  }
  return true;
}

bool set_setting(Tsettings& s, std::string_view name, std::string_view value, std::string& msg) {
  const Tfield* f = find_field(name);
  if (f == nullptr) {
    msg = "unknown setting \"" + std::string(name) + "\"";
    return false;
  }
  const std::string bad =
      "setting " + std::string(f->name) + ": \"" + std::string(value) + "\" is not ";
  if (auto m = std::get_if<std::string Tsettings::*>(&f->member)) {
    if (f->name == "creator_email" && !is_email_address(value)) {
      msg = bad + "an e-mail address (name@host.domain) or empty";
      return false;
    }
    // Per-probe number lists: every entry a number of the setting's domain.
    if (f->name == "probe_k0" || f->name == "shear_noise") {
      for (const std::string& entry : split_comma_text(value)) {
        double v = 0.0;
        if (!parse_number(entry, v) || !std::isfinite(v)) {
          msg = bad + "a number or a comma list of numbers, one per shear sensor";
          return false;
        }
        if (!check_domain(f->name, entry, v, msg)) return false;
      }
    }
    s.** m = std::string(value);
  } else if (auto m = std::get_if<int Tsettings::*>(&f->member)) {
    int n = 0;
    if (!int_from_text(value, n)) {
      msg = bad + "an integer";
      return false;
    }
    if (!check_domain(f->name, value, n, msg)) return false;
    s.** m = n;
  } else if (auto m = std::get_if<bool Tsettings::*>(&f->member)) {
    int n = 0;
    if (!int_from_text(value, n)) {
      msg = bad + "0 or 1";
      return false;
    }
    s.** m = n != 0;
  } else if (auto m = std::get_if<double Tsettings::*>(&f->member)) {
    double v = 0.0;
    if (!parse_number(value, v) || !std::isfinite(v)) {
      msg = bad + "a number";
      return false;
    }
    if (!check_domain(f->name, value, v, msg)) return false;
    s.** m = v;
  }
  return true;
}
